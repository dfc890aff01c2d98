// The configuration document once deciphered: its JSON read into the three records.

#include "common/config/config-loader.h"
#include "common/config/config-records.h"

#include "fuzz-support.h"

#include <QJsonDocument>
#include <QJsonObject>

// Parses each input as JSON and reads it into fresh records; no result is checked, so surviving
// the bytes is the test.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytesOf(data, size));
    AppCoreData core;
    GameConfig game;
    GameAuditConfig audit;
    // Malformed JSON or a top-level array gives an empty object here, so parseConfigDocument still
    // runs.
    qCommon::parseConfigDocument(document.object(), &core, &game, &audit);
    return 0;
}

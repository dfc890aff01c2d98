// The patch-list answer (the game information document) and the difference description
// that names the package for the installed version.

#include "game/gameupdate-object.h"

#include "fuzz-support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // One document serves both readers: the game information's members and the
    // description's ("diff", "latest") do not overlap.
    const QJsonDocument document = QJsonDocument::fromJson(fuzz::bytesOf(data, size));
    const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    APKVersionInfo info = APKVersionInfo::fromJson(value);
    info.fillApkInfo(value);
    info.reset();
    return 0;
}

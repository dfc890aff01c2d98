// The pre-download record's JSON text (the deciphered content of pre-patch.db) and the
// sums and lists made from it.

#include "game/game-pre-download.h"

#include "fuzz-support.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const PreDownload::PrelocalInfo record = PreDownload::PrelocalInfo::fromJson(QString::fromUtf8(fuzz::bytesOf(data, size)));
    (void)record.remainingKb();
    (void)record.nextDownloadUrl();
    (void)record.unfinishedZipPaths();
    (void)record.unfinishedMd5List();
    const qint64 downloaded = record.downloadedBytes();
    const qint64 total = record.totalBytes();
    (void)downloaded;
    (void)total;
    // The record's own text reads back as the same record.
    const QString text = record.toJson();
    if (PreDownload::PrelocalInfo::fromJson(text).toJson() != text)
        __builtin_trap();
    return 0;
}

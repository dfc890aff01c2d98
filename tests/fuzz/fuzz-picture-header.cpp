// The picture check: the real size of a PNG, a JPEG or an ICO's entries, read from the
// headers of content from outside. Whatever the bytes, the check ends, reads only within
// them, and what it accepts has a size and at most the entries it allows.

#include "common/picture-check.h"

#include "fuzz-support.h"

#include <QBuffer>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes = fuzz::bytesOf(data, size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    qCommon::PictureFacts facts;
    QString reason;
    const qCommon::PictureFormats all =
        qCommon::PictureFormat::Png | qCommon::PictureFormat::Jpeg | qCommon::PictureFormat::Ico;
    if (qCommon::readPictureFacts(&buffer, bytes.size(), all, &facts, &reason)) {
        if (facts.size.isEmpty() || facts.images < 1 || facts.images > qCommon::kMaxIconEntries
            || facts.pixels < qint64(facts.size.width()) * facts.size.height())
            __builtin_trap();
    } else if (reason.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}

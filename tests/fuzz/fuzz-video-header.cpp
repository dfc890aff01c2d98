// The video check: an MP4's or AVI's streams, codecs and sizes, read from the container
// headers of content from outside. Whatever the bytes, the check ends, reads only within
// them, and what it accepts has a video stream in a codec, and a size.

#include "common/video-check.h"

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
    qCommon::VideoFacts facts;
    QString reason;
    if (qCommon::readVideoFacts(&buffer, bytes.size(), &facts, &reason)) {
        if (facts.size.isEmpty() || facts.videoStreams < 1 || facts.videoStreams > qCommon::kMaxVideoTracks
            || facts.codec.isEmpty())
            __builtin_trap();
    } else if (reason.isEmpty()) {
        __builtin_trap();
    }
    return 0;
}

#pragma once

// What a video taken from outside will make the media backend do, read from its container's
// own headers before the backend sees it. The backend plays whatever it recognises (a
// picture served as a video goes to a picture decoder, whose header may claim any size), so
// only the containers the page plays are accepted, recognised by their first bytes whatever
// the file is called: MP4 (ISO base media) and AVI. Every video stream must use one of the
// video codecs listed in video-check.cpp (picture codecs such as Motion JPEG or PNG frames,
// whose decoders trust each frame's own header, are not among them), and its coded size
// comes from the container's sample description (MP4 "stsd", AVI "strf"), together with the
// presented size (MP4 "tkhd", AVI "avih"). Headers are read through a buffer, with bounded
// counts of boxes, chunks and tracks and a bounded depth; nothing is decoded.

#include <QByteArray>
#include <QSize>
#include <QString>

class QIODevice;

namespace qCommon {

enum class VideoContainer { Mp4, Avi };

struct VideoFacts
{
    VideoContainer container = VideoContainer::Mp4;
    // The largest size any of its video streams is coded at or presented at.
    QSize size;
    int videoStreams = 0;
    // The codec of the first video stream ("avc1", "H264", "I420", ...).
    QByteArray codec;
};

// Boxes (MP4) or chunks (AVI) read in all before a file is refused, and its streams.
constexpr int kMaxVideoBoxes = 16384;
constexpr int kMaxVideoTracks = 16;
// The movie's metadata (MP4 "udta" and "meta" boxes): tags may carry pictures (cover art)
// that the backend hands on decoded; real ones of a background video are a few bytes.
constexpr qint64 kMaxVideoMetadataBytes = 64 * 1024;

// Reads the facts of the video in `device` (random access; read from its start, `size`
// bytes long). False, with the reason, when the content is not one of the containers,
// holds no video stream, a stream in a codec not accepted, or is cut short or malformed.
bool readVideoFacts(QIODevice *device, qint64 size, VideoFacts *facts, QString *reason);

// The bound of a video taken from outside, checked before the backend sees it: a regular
// file (not a link) of at most `maxBytes`, in one of the containers, whose every video
// stream is at most `maxPixels` pixels as coded and as presented. `reason` receives why a
// file was refused; `size` the largest size.
bool videoWithinBounds(const QString &path, qint64 maxBytes, qint64 maxPixels, QString *reason = nullptr,
                       QSize *size = nullptr);

} // namespace qCommon

#include "common/video-check.h"

#include "common/content-file.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace qCommon {

namespace {

// What is read from the file at once; headers are read from this window, which moves only
// when a box or chunk lies outside it.
constexpr int kWindowBytes = 16 * 1024;
// The sample descriptions of one MP4 track: real files have one.
constexpr int kMaxSampleEntries = 4;
// How deep MP4 boxes may nest below the top (movie, track, media, information, sample
// table, description, entry, and a box of the entry's own, in a real file).
constexpr int kMaxBoxDepth = 10;
// The MP4 boxes made of boxes, as a demuxer walks into them (by recursion): their nesting is
// bounded wherever they are.
const char *const kMp4Containers[] = {"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf", "udta", "meta",
                                      "ilst", "mvex", "moof", "traf", "mfra", "tref", "sinf", "schi", "wave",
                                      "gmhd", "rmra", "rmda", "tapt", "clip", "matt", "cmov", "mdra"};

// The video codecs the page plays. Picture codecs (Motion JPEG, PNG, TIFF and the like) are
// not among them: their decoders take each frame's own header for its size.
const char *const kMp4VideoCodecs[] = {"avc1", "avc3", "hvc1", "hev1", "vp08", "vp09", "av01"};
// AVI: uncompressed YUV, H.264 and MPEG-4 visual under their common tags (an uncompressed
// RGB stream has no tag, 0).
const char *const kAviVideoCodecs[] = {"I420", "IYUV", "YV12", "NV12", "YUY2", "UYVY", "H264", "h264", "X264",
                                       "x264", "avc1", "AVC1", "XVID", "xvid", "DIVX", "divx", "DX50", "FMP4"};

bool refuse(QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return false;
}

constexpr quint32 tag(const char (&name)[5])
{
    return quint32(uchar(name[0])) << 24 | quint32(uchar(name[1])) << 16 | quint32(uchar(name[2])) << 8
           | quint32(uchar(name[3]));
}

// A four-character code as a log line may show it.
QString tagText(quint32 code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? QChar::fromLatin1(c) : QChar(u'?');
    }
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QByteArray tagBytes(quint32 code)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(code, bytes.data());
    return bytes;
}

template <std::size_t N>
bool listed(quint32 code, const char *const (&names)[N])
{
    const QByteArray bytes = tagBytes(code);
    return std::any_of(std::begin(names), std::end(names), [&bytes](const char *name) { return bytes == name; });
}

// The file through a window of kWindowBytes: a read inside the window costs no system call.
class Window
{
public:
    Window(QIODevice *device, qint64 size) : m_device(device), m_size(size) { m_buffer.resize(kWindowBytes); }

    qint64 size() const { return m_size; }

    // `count` bytes at `at` (count at most kWindowBytes); null when they are not all in the
    // file or cannot be read.
    const uchar *bytes(qint64 at, int count)
    {
        if (at < 0 || count < 0 || count > kWindowBytes || at > m_size - count)
            return nullptr;
        if (at < m_start || at + count > m_start + m_filled) {
            const qint64 length = qMin<qint64>(kWindowBytes, m_size - at);
            m_filled = 0;
            if (!m_device->seek(at) || m_device->read(m_buffer.data(), length) != length)
                return nullptr;
            m_start = at;
            m_filled = length;
        }
        return reinterpret_cast<const uchar *>(m_buffer.constData()) + (at - m_start);
    }

private:
    QIODevice *m_device;
    qint64 m_size;
    QByteArray m_buffer;
    qint64 m_start = 0;
    qint64 m_filled = 0;
};

// Keeps the largest size seen, by pixels.
void keepLargest(VideoFacts *facts, qint64 width, qint64 height)
{
    const QSize &kept = facts->size;
    if (!kept.isValid() || width * height > qint64(kept.width()) * kept.height())
        facts->size = QSize(int(qMin<qint64>(width, 0x7fffffff)), int(qMin<qint64>(height, 0x7fffffff)));
}

// ---- MP4 (ISO base media) ----

struct Box
{
    quint32 type = 0;
    qint64 start = 0;
    qint64 body = 0;  // where its content starts, after its size, type and any extended size
    qint64 end = 0;
};

class Mp4Reader
{
public:
    Mp4Reader(Window &window, VideoFacts *facts, QString *reason) : m_window(window), m_facts(facts), m_reason(reason)
    {
    }

    bool read()
    {
        Box first;
        if (!box(0, m_window.size(), false, &first) || first.type != tag("ftyp"))
            return refuse(m_reason, QStringLiteral("MP4 without its file type first"));
        bool movie = false;
        // Every box at the top: a second movie header would replace the first one.
        const bool walked = children(0, m_window.size(), true, [&](const Box &top) {
            if (!walkTree(top, 0))
                return false;
            if (top.type == tag("moov")) {
                if (movie)
                    return refuse(m_reason, QStringLiteral("MP4 with a second movie header"));
                movie = true;
                return readMovie(top);
            }
            if (top.type == tag("udta") || top.type == tag("meta"))
                return boundMetadata(top);
            return true;
        });
        if (!walked)
            return false;
        if (!movie)
            return refuse(m_reason, QStringLiteral("MP4 without a movie header"));
        if (m_facts->videoStreams == 0)
            return refuse(m_reason, QStringLiteral("MP4 without a video track"));
        return true;
    }

private:
    // The box at `at` inside a parent ending at `end`. A size of 0 runs to the end of the
    // file and is taken only at the top (`lastAllowed`).
    bool box(qint64 at, qint64 end, bool lastAllowed, Box *out)
    {
        if (++m_boxes > kMaxVideoBoxes)
            return refuse(m_reason, QStringLiteral("MP4 of more than %1 boxes").arg(kMaxVideoBoxes));
        const uchar *head = at <= end - 8 ? m_window.bytes(at, 8) : nullptr;
        if (!head)
            return refuse(m_reason, QStringLiteral("MP4 box at %1 cut short").arg(at));
        out->start = at;
        out->type = qFromBigEndian<quint32>(head + 4);
        const quint32 size = qFromBigEndian<quint32>(head);
        qint64 length = size;
        out->body = at + 8;
        if (size == 1) {
            const uchar *large = at <= end - 16 ? m_window.bytes(at + 8, 8) : nullptr;
            if (!large)
                return refuse(m_reason, QStringLiteral("MP4 box %1 cut short").arg(tagText(out->type)));
            const quint64 wide = qFromBigEndian<quint64>(large);
            length = wide > quint64(end - at) ? end - at + 1 : qint64(wide);
            out->body = at + 16;
        } else if (size == 0) {
            if (!lastAllowed)
                return refuse(m_reason, QStringLiteral("MP4 box %1 without a size inside another").arg(tagText(out->type)));
            length = end - at;
        }
        if (length < out->body - at)
            return refuse(m_reason, QStringLiteral("MP4 box %1 of a size below its own header").arg(tagText(out->type)));
        if (length > end - at)
            return refuse(m_reason, QStringLiteral("MP4 box %1 runs past its end").arg(tagText(out->type)));
        if (out->type == tag("uuid")) {
            out->body += 16;
            if (out->body > at + length)
                return refuse(m_reason, QStringLiteral("MP4 box 'uuid' cut short"));
        }
        out->end = at + length;
        return true;
    }

    // Calls `each` on every box from `at` to `end`, in order; false as soon as one is.
    template <typename Each>
    bool children(qint64 at, qint64 end, bool top, Each each)
    {
        while (at < end) {
            Box child;
            if (!box(at, end, top, &child) || !each(child))
                return false;
            at = child.end;
        }
        return true;
    }

    // Walks into every box made of boxes, `depth` levels below the top: none nests deeper
    // than kMaxBoxDepth, and none is a compressed movie header.
    bool walkTree(const Box &parent, int depth)
    {
        if (parent.type == tag("cmov"))
            return refuse(m_reason, QStringLiteral("MP4 with a compressed movie header"));
        if (!listed(parent.type, kMp4Containers))
            return true;
        if (depth >= kMaxBoxDepth)
            return refuse(m_reason, QStringLiteral("MP4 boxes nested deeper than %1").arg(kMaxBoxDepth));
        qint64 at = parent.body;
        if (parent.type == tag("meta")) {
            // A full box in MP4 (version and flags first), a plain one in QuickTime.
            const uchar *flags = parent.end - at >= 4 ? m_window.bytes(at, 4) : nullptr;
            if (flags && qFromBigEndian<quint32>(flags) == 0)
                at += 4;
        }
        return children(at, parent.end, false, [&](const Box &child) { return walkTree(child, depth + 1); });
    }

    bool boundMetadata(const Box &metadata)
    {
        if (metadata.end - metadata.start > kMaxVideoMetadataBytes)
            return refuse(m_reason, QStringLiteral("MP4 metadata %1 of %2 bytes (at most %3)")
                                        .arg(tagText(metadata.type))
                                        .arg(metadata.end - metadata.start)
                                        .arg(kMaxVideoMetadataBytes));
        return true;
    }

    bool readMovie(const Box &movie)
    {
        int tracks = 0;
        return children(movie.body, movie.end, false, [&](const Box &child) {
            if (child.type == tag("udta") || child.type == tag("meta"))
                return boundMetadata(child);
            if (child.type != tag("trak"))
                return true;
            if (++tracks > kMaxVideoTracks)
                return refuse(m_reason, QStringLiteral("MP4 of more than %1 tracks").arg(kMaxVideoTracks));
            return readTrack(child);
        });
    }

    // One box of `type` among a box's children; a second one is refused.
    bool single(const Box &child, quint32 type, Box *found)
    {
        if (child.type != type)
            return true;
        if (found->type == type)
            return refuse(m_reason, QStringLiteral("MP4 with two %1 boxes in one track").arg(tagText(type)));
        *found = child;
        return true;
    }

    bool readTrack(const Box &track)
    {
        Box header, media, handler, info, table, descriptions;
        const auto pick = [&](const Box &parent, quint32 type, Box *found) {
            return children(parent.body, parent.end, false,
                            [&](const Box &child) { return single(child, type, found); });
        };
        if (!children(track.body, track.end, false, [&](const Box &child) {
                return single(child, tag("tkhd"), &header) && single(child, tag("mdia"), &media);
            }))
            return false;
        if (header.type == 0 || media.type == 0)
            return refuse(m_reason, QStringLiteral("MP4 track without its header or media"));
        if (!children(media.body, media.end, false, [&](const Box &child) {
                return single(child, tag("hdlr"), &handler) && single(child, tag("minf"), &info);
            }))
            return false;
        if (handler.type == 0 || info.type == 0)
            return refuse(m_reason, QStringLiteral("MP4 track without its handler or media information"));
        const uchar *kind = handler.end - handler.body >= 12 ? m_window.bytes(handler.body + 8, 4) : nullptr;
        if (!kind)
            return refuse(m_reason, QStringLiteral("MP4 track handler cut short"));
        const quint32 handlerType = qFromBigEndian<quint32>(kind);
        if (handlerType == tag("soun"))
            return true;
        if (handlerType != tag("vide"))
            return refuse(m_reason, QStringLiteral("MP4 track of kind %1 (only video and sound are played)")
                                        .arg(tagText(handlerType)));
        ++m_facts->videoStreams;
        if (!readPresentedSize(header))
            return false;
        if (!pick(info, tag("stbl"), &table))
            return false;
        if (table.type == 0)
            return refuse(m_reason, QStringLiteral("MP4 video track without its sample table"));
        if (!pick(table, tag("stsd"), &descriptions))
            return false;
        if (descriptions.type == 0)
            return refuse(m_reason, QStringLiteral("MP4 video track without its sample description"));
        return readVisualEntries(descriptions);
    }

    // The track header's width and height (16.16 fixed point) after its version's fields.
    bool readPresentedSize(const Box &header)
    {
        const uchar *version = m_window.bytes(header.body, 1);
        if (!version)
            return refuse(m_reason, QStringLiteral("MP4 track header cut short"));
        const qint64 at = header.body + (version[0] == 1 ? 88 : 76);
        const uchar *size = at <= header.end - 8 ? m_window.bytes(at, 8) : nullptr;
        if (!size)
            return refuse(m_reason, QStringLiteral("MP4 track header cut short"));
        keepLargest(m_facts, qint64((quint64(qFromBigEndian<quint32>(size)) + 0xFFFF) >> 16),
                    qint64((quint64(qFromBigEndian<quint32>(size + 4)) + 0xFFFF) >> 16));
        return true;
    }

    // Each sample description of a video track: a codec the page plays, and the size the
    // decoder is set up for.
    bool readVisualEntries(const Box &descriptions)
    {
        const uchar *head = descriptions.end - descriptions.body >= 8 ? m_window.bytes(descriptions.body, 8) : nullptr;
        if (!head)
            return refuse(m_reason, QStringLiteral("MP4 sample description cut short"));
        const quint32 count = qFromBigEndian<quint32>(head + 4);
        if (count == 0 || count > kMaxSampleEntries)
            return refuse(m_reason, QStringLiteral("MP4 track of %1 sample descriptions (at most %2)")
                                        .arg(count)
                                        .arg(kMaxSampleEntries));
        quint32 found = 0;
        const bool walked = children(descriptions.body + 8, descriptions.end, false, [&](const Box &entry) {
            if (++found > count)
                return refuse(m_reason, QStringLiteral("MP4 sample description holds more entries than it counts"));
            if (!listed(entry.type, kMp4VideoCodecs))
                return refuse(m_reason, QStringLiteral("MP4 video in codec %1, not one played here").arg(tagText(entry.type)));
            // Six reserved bytes, the data reference, sixteen bytes of version and
            // reserved fields, then width and height.
            const uchar *size = entry.end - entry.start >= 86 ? m_window.bytes(entry.start + 32, 4) : nullptr;
            if (!size)
                return refuse(m_reason, QStringLiteral("MP4 visual sample entry cut short"));
            const int width = qFromBigEndian<quint16>(size);
            const int height = qFromBigEndian<quint16>(size + 2);
            if (width == 0 || height == 0)
                return refuse(m_reason, QStringLiteral("MP4 video coded at %1x%2").arg(width).arg(height));
            keepLargest(m_facts, width, height);
            if (m_facts->codec.isEmpty())
                m_facts->codec = tagBytes(entry.type);
            return true;
        });
        if (!walked)
            return false;
        if (found != count)
            return refuse(m_reason, QStringLiteral("MP4 sample description holds fewer entries than it counts"));
        return true;
    }

    Window &m_window;
    VideoFacts *m_facts;
    QString *m_reason;
    int m_boxes = 0;
};

// ---- AVI (RIFF) ----

struct Chunk
{
    quint32 id = 0;
    quint32 list = 0;  // a LIST's type
    qint64 data = 0;   // after the size (and a LIST's type)
    qint64 end = 0;    // of the data
    qint64 next = 0;   // where the next chunk starts (after a pad byte)
};

class AviReader
{
public:
    AviReader(Window &window, VideoFacts *facts, QString *reason) : m_window(window), m_facts(facts), m_reason(reason)
    {
    }

    bool read()
    {
        const uchar *head = m_window.bytes(0, 12);
        const qint64 riffEnd = 8 + qint64(qFromLittleEndian<quint32>(head + 4));
        if (riffEnd > m_window.size())
            return refuse(m_reason, QStringLiteral("AVI cut short: %1 of %2 bytes").arg(m_window.size()).arg(riffEnd));
        Chunk headers;
        if (!chunk(12, riffEnd, &headers))
            return false;
        if (headers.id != tag("LIST") || headers.list != tag("hdrl"))
            return refuse(m_reason, QStringLiteral("AVI without its header list first"));
        bool mainHeader = false;
        int streams = 0;
        const bool walked = children(headers.data, headers.end, [&](const Chunk &child) {
            if (child.id == tag("avih")) {
                const uchar *main = child.end - child.data >= 40 ? m_window.bytes(child.data + 32, 8) : nullptr;
                if (!main || mainHeader)
                    return refuse(m_reason, QStringLiteral("AVI main header cut short or repeated"));
                mainHeader = true;
                keepLargest(m_facts, qFromLittleEndian<quint32>(main), qFromLittleEndian<quint32>(main + 4));
                return true;
            }
            if (child.id != tag("LIST") || child.list != tag("strl"))
                return true;
            if (++streams > kMaxVideoTracks)
                return refuse(m_reason, QStringLiteral("AVI of more than %1 streams").arg(kMaxVideoTracks));
            return readStream(child);
        });
        if (!walked)
            return false;
        if (!mainHeader)
            return refuse(m_reason, QStringLiteral("AVI without its main header"));
        if (m_facts->videoStreams == 0)
            return refuse(m_reason, QStringLiteral("AVI without a video stream"));
        return true;
    }

private:
    bool chunk(qint64 at, qint64 end, Chunk *out)
    {
        if (++m_chunks > kMaxVideoBoxes)
            return refuse(m_reason, QStringLiteral("AVI of more than %1 chunks").arg(kMaxVideoBoxes));
        const uchar *head = at <= end - 8 ? m_window.bytes(at, 8) : nullptr;
        if (!head)
            return refuse(m_reason, QStringLiteral("AVI chunk at %1 cut short").arg(at));
        out->id = qFromBigEndian<quint32>(head);
        const qint64 size = qFromLittleEndian<quint32>(head + 4);
        out->data = at + 8;
        out->end = out->data + size;
        if (out->end > end)
            return refuse(m_reason, QStringLiteral("AVI chunk %1 runs past its end").arg(tagText(out->id)));
        out->next = qMin(end, out->end + (size & 1));
        if (out->id == tag("LIST") || out->id == tag("RIFF")) {
            const uchar *type = size >= 4 ? m_window.bytes(out->data, 4) : nullptr;
            if (!type)
                return refuse(m_reason, QStringLiteral("AVI list cut short"));
            out->list = qFromBigEndian<quint32>(type);
            out->data += 4;
        }
        return true;
    }

    template <typename Each>
    bool children(qint64 at, qint64 end, Each each)
    {
        while (at < end) {
            Chunk child;
            if (!chunk(at, end, &child) || !each(child))
                return false;
            at = child.next;
        }
        return true;
    }

    // A stream's header says its kind and its format what a video stream is coded in.
    bool readStream(const Chunk &list)
    {
        Chunk header, format;
        const bool walked = children(list.data, list.end, [&](const Chunk &child) {
            Chunk *found = child.id == tag("strh") ? &header : child.id == tag("strf") ? &format : nullptr;
            if (!found)
                return true;
            if (found->id != 0)
                return refuse(m_reason, QStringLiteral("AVI stream with two %1 chunks").arg(tagText(child.id)));
            *found = child;
            return true;
        });
        if (!walked)
            return false;
        const uchar *kind = header.id != 0 && header.end - header.data >= 8 ? m_window.bytes(header.data, 4) : nullptr;
        if (!kind || format.id == 0)
            return refuse(m_reason, QStringLiteral("AVI stream without its header or format"));
        const quint32 type = qFromBigEndian<quint32>(kind);
        if (type == tag("auds"))
            return true;
        if (type != tag("vids"))
            return refuse(m_reason, QStringLiteral("AVI stream of kind %1 (only video and sound are played)").arg(tagText(type)));
        ++m_facts->videoStreams;
        // BITMAPINFOHEADER: its size, width, height (negative: top-down), planes, bit
        // count, compression.
        const uchar *bitmap = format.end - format.data >= 40 ? m_window.bytes(format.data, 20) : nullptr;
        if (!bitmap)
            return refuse(m_reason, QStringLiteral("AVI video format cut short"));
        const qint64 width = qint32(qFromLittleEndian<quint32>(bitmap + 4));
        const qint64 height = qAbs(qint64(qint32(qFromLittleEndian<quint32>(bitmap + 8))));
        const quint32 compression = qFromBigEndian<quint32>(bitmap + 16);
        if (compression != 0 && !listed(compression, kAviVideoCodecs))
            return refuse(m_reason, QStringLiteral("AVI video in codec %1, not one played here").arg(tagText(compression)));
        if (width <= 0 || height == 0)
            return refuse(m_reason, QStringLiteral("AVI video coded at %1x%2").arg(width).arg(height));
        keepLargest(m_facts, width, height);
        if (m_facts->codec.isEmpty())
            m_facts->codec = compression == 0 ? QByteArrayLiteral("RGB") : tagBytes(compression);
        return true;
    }

    Window &m_window;
    VideoFacts *m_facts;
    QString *m_reason;
    int m_chunks = 0;
};

} // namespace

bool readVideoFacts(QIODevice *device, qint64 size, VideoFacts *facts, QString *reason)
{
    Window window(device, size);
    *facts = VideoFacts();
    const uchar *start = window.bytes(0, 12);
    if (!start)
        return refuse(reason, QStringLiteral("too short for a video"));
    if (std::memcmp(start + 4, "ftyp", 4) == 0) {
        facts->container = VideoContainer::Mp4;
        return Mp4Reader(window, facts, reason).read();
    }
    if (std::memcmp(start, "RIFF", 4) == 0 && std::memcmp(start + 8, "AVI ", 4) == 0) {
        facts->container = VideoContainer::Avi;
        return AviReader(window, facts, reason).read();
    }
    return refuse(reason, QStringLiteral("not a video of the containers played here (MP4, AVI)"));
}

bool videoWithinBounds(const QString &path, qint64 maxBytes, qint64 maxPixels, QString *reason, QSize *size)
{
    if (size)
        *size = QSize();
    QFile file;
    qint64 bytes = 0;
    if (!openContentFile(path, maxBytes, &file, &bytes, reason))
        return false;
    VideoFacts facts;
    if (!readVideoFacts(&file, bytes, &facts, reason))
        return false;
    if (qint64(facts.size.width()) * facts.size.height() > maxPixels)
        return refuse(reason, QStringLiteral("video of %1x%2 pixels exceeds the limit of %3 pixels")
                                  .arg(facts.size.width())
                                  .arg(facts.size.height())
                                  .arg(maxPixels));
    if (size)
        *size = facts.size;
    return true;
}

} // namespace qCommon

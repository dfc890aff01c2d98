#include "common/picture-check.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qCommon {

namespace {

const char kPngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
// The reader of an ICO's bitmap entries makes nothing larger (and gives up on larger ones).
constexpr int kMaxBitmapEntrySide = 256;
// What the check reads at once.
constexpr int kBlockBytes = 64 * 1024;

bool refuse(QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return false;
}

template <typename T>
T bigEndian(const QByteArray &bytes, int at)
{
    return qFromBigEndian<T>(bytes.constData() + at);
}

template <typename T>
T littleEndian(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

// Reads a device of `size` bytes through a buffer of its own: walking a picture's bytes
// costs a read of the device per block, not per byte.
class Bytes
{
public:
    Bytes(QIODevice *device, qint64 size) : m_device(device), m_size(size) {}

    qint64 size() const { return m_size; }

    // Exactly `count` bytes at `at`.
    bool read(qint64 at, int count, QByteArray *out)
    {
        if (at < 0 || count < 0 || at > m_size - count)
            return false;
        if (count <= kBlockBytes && (holds(at, count) || load(at)) && holds(at, count)) {
            *out = m_block.mid(int(at - m_blockAt), count);
            return true;
        }
        if (!m_device->seek(at))
            return false;
        *out = m_device->read(count);
        return out->size() == count;
    }

    // The byte at `at`, or -1 beyond the end or when it cannot be read.
    int byteAt(qint64 at)
    {
        if (at < 0 || at >= m_size)
            return -1;
        if (!holds(at, 1) && !load(at))
            return -1;
        return uchar(m_block.at(int(at - m_blockAt)));
    }

    // The first `value` at or after `at`, or -1 when there is none.
    qint64 find(qint64 at, uchar value)
    {
        while (at >= 0 && at < m_size) {
            if (!holds(at, 1) && !load(at))
                return -1;
            const int offset = int(at - m_blockAt);
            const void *found = std::memchr(m_block.constData() + offset, value, size_t(m_block.size() - offset));
            if (found)
                return m_blockAt + (static_cast<const char *>(found) - m_block.constData());
            at = m_blockAt + m_block.size();
        }
        return -1;
    }

private:
    bool holds(qint64 at, int count) const
    {
        return m_blockAt >= 0 && at >= m_blockAt && at + count <= m_blockAt + m_block.size();
    }

    bool load(qint64 at)
    {
        m_blockAt = -1;
        const qint64 count = qMin<qint64>(kBlockBytes, m_size - at);
        if (count <= 0 || !m_device->seek(at))
            return false;
        m_block = m_device->read(count);
        if (m_block.size() != count)
            return false;
        m_blockAt = at;
        return true;
    }

    QIODevice *m_device;
    qint64 m_size;
    QByteArray m_block;
    qint64 m_blockAt = -1;
};

// What a picture keeps: pieces of the file in the order they stand in it, each written as
// it stands or, for a rewritten directory, as `literal` (of the same length).
struct Piece
{
    qint64 from = 0;
    qint64 length = 0;
    QByteArray literal;
};
using Plan = QVector<Piece>;

qint64 planBytes(const Plan &plan)
{
    qint64 bytes = 0;
    for (const Piece &piece : plan)
        bytes += piece.length;
    return bytes;
}

quint32 crc32(quint32 crc, const char *data, qint64 length)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (qint64 i = 0; i < length; ++i)
        crc = table[(crc ^ uchar(data[i])) & 0xff] ^ (crc >> 8);
    return ~crc;
}

bool isPngSignature(const QByteArray &bytes)
{
    return bytes.size() >= 8 && std::memcmp(bytes.constData(), kPngSignature, 8) == 0;
}

bool validPngDepth(int colourType, int depth)
{
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

// A PNG starting at `at` and ending at most at `end`, walked chunk by chunk as its decoder
// does, every CRC checked, to its IEND: its size is its IHDR's, and `plan` receives the
// chunks that draw.
bool readPng(Bytes &bytes, qint64 at, qint64 end, QSize *size, Plan *plan, QString *reason)
{
    QByteArray head;
    if (end - at < 8 + 8 + 13 + 4 || !bytes.read(at, 8 + 8 + 13, &head))
        return refuse(reason, QStringLiteral("PNG cut short before its header"));
    if (!isPngSignature(head) || bigEndian<quint32>(head, 8) != 13 || head.mid(12, 4) != "IHDR")
        return refuse(reason, QStringLiteral("PNG without its header chunk first"));
    const quint32 width = bigEndian<quint32>(head, 16);
    const quint32 height = bigEndian<quint32>(head, 20);
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return refuse(reason, QStringLiteral("PNG header with a size of %1x%2").arg(width).arg(height));
    const int depth = uchar(head.at(24));
    const int colourType = uchar(head.at(25));
    if (!validPngDepth(colourType, depth) || head.at(26) != 0 || head.at(27) != 0 || uchar(head.at(28)) > 1)
        return refuse(reason, QStringLiteral("PNG header of a kind no decoder reads"));
    plan->append({at, 8, {}});

    // What has been seen, for the order the decoder wants.
    bool palette = false;
    bool transparency = false;
    bool imageData = false;
    bool imageDataEnded = false;
    QList<QByteArray> colourChunks;
    qint64 position = at + 8;
    for (int chunk = 0; chunk < kMaxPngChunks; ++chunk) {
        QByteArray header;
        if (end - position < 12 || !bytes.read(position, 8, &header))
            return refuse(reason, QStringLiteral("PNG cut short before its end"));
        const quint32 length = bigEndian<quint32>(header, 0);
        const QByteArray type = header.mid(4, 4);
        for (const char letter : type) {
            if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')))
                return refuse(reason, QStringLiteral("PNG chunk of a type that is no name"));
        }
        if (length > 0x7fffffffu || qint64(length) > end - position - 12)
            return refuse(reason, QStringLiteral("PNG cut short before its end"));
        // The CRC covers the type and the data.
        quint32 crc = crc32(0, type.constData(), 4);
        for (qint64 done = 0; done < length;) {
            QByteArray part;
            const int count = int(qMin<qint64>(kBlockBytes, length - done));
            if (!bytes.read(position + 8 + done, count, &part))
                return refuse(reason, QStringLiteral("PNG cut short before its end"));
            crc = crc32(crc, part.constData(), count);
            done += count;
        }
        QByteArray stored;
        if (!bytes.read(position + 8 + length, 4, &stored))
            return refuse(reason, QStringLiteral("PNG cut short before its end"));
        if (bigEndian<quint32>(stored, 0) != crc)
            return refuse(reason, QStringLiteral("PNG chunk %1 damaged (its CRC does not match)").arg(QString::fromLatin1(type)));
        const Piece whole{position, 12 + qint64(length), {}};
        position += 12 + qint64(length);

        if (imageData && type != "IDAT")
            imageDataEnded = true;
        if (chunk == 0) {
            plan->append(whole);  // IHDR, read above
            continue;
        }
        if (type == "IEND") {
            if (!imageData)
                return refuse(reason, QStringLiteral("PNG without image data"));
            if (length != 0)
                return refuse(reason, QStringLiteral("PNG end chunk with data"));
            plan->append(whole);
            *size = QSize(int(width), int(height));
            return true;
        }
        if (type == "IDAT") {
            if (imageDataEnded)
                return refuse(reason, QStringLiteral("PNG image data in more than one run"));
            if (colourType == 3 && !palette)
                return refuse(reason, QStringLiteral("PNG of a palette without its palette"));
            imageData = true;
            plan->append(whole);
        } else if (type == "PLTE") {
            if (palette || imageData)
                return refuse(reason, QStringLiteral("PNG palette out of its place"));
            if (length == 0 || length % 3 != 0 || length > 3 * 256)
                return refuse(reason, QStringLiteral("PNG palette of %1 bytes").arg(length));
            palette = true;
            // A grey picture's palette is a suggestion the decoder ignores.
            if (colourType == 2 || colourType == 3 || colourType == 6)
                plan->append(whole);
        } else if (type == "tRNS") {
            // Once, before the image data, of the length the colour type gives; the
            // decoder ignores any other.
            const bool fits = (colourType == 0 && length == 2) || (colourType == 2 && length == 6)
                              || (colourType == 3 && palette && length >= 1 && length <= 256);
            if (!transparency && !imageData && fits)
                plan->append(whole);
            transparency = true;
        } else if (type == "gAMA" || type == "cHRM" || type == "sRGB") {
            // Once each, before the palette and the image data, of their fixed length.
            const quint32 fixed = type == "gAMA" ? 4 : type == "cHRM" ? 32 : 1;
            if (length == fixed && !palette && !imageData && !colourChunks.contains(type))
                plan->append(whole);
            colourChunks.append(type);
        } else if (type == "IHDR" || (type.at(0) >= 'A' && type.at(0) <= 'Z')) {
            // A second header, or a chunk the decoder must understand to draw and does not.
            return refuse(reason, QStringLiteral("PNG chunk %1 no decoder here reads").arg(QString::fromLatin1(type)));
        }
        // Anything else (text, profiles, animation, metadata) draws nothing and is dropped.
    }
    return refuse(reason, QStringLiteral("PNG of more than %1 chunks").arg(kMaxPngChunks));
}

// The frame headers the JPEG decoder reads: baseline, extended and progressive, with
// Huffman or arithmetic coding.
bool isFrameHeader(int marker)
{
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

bool isRestart(int marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

// A JPEG walked as its decoder walks it: segment by segment by the lengths they give, each
// scan's coded data to the marker that ends it, to its EOI. Its size is in its frame
// header; anything the decoder would refuse (bytes between segments, a second start, image
// data before the frame header, a marker it does not know) is refused here, and so is a
// run of fill bytes, a count of segments or of scans beyond its bound. `plan` receives the
// segments that draw, without their fill.
bool readJpegSize(Bytes &bytes, QSize *size, Plan *plan, QString *reason)
{
    const QString cut = QStringLiteral("JPEG cut short before its end");
    plan->append({0, 2, {}});
    qint64 at = 2;
    int scans = 0;
    bool frame = false;
    for (int segment = 0; segment < kMaxJpegSegments; ++segment) {
        if (bytes.byteAt(at) != 0xFF)
            return refuse(reason, bytes.byteAt(at) < 0 ? cut : QStringLiteral("JPEG with stray bytes where a segment should start"));
        // Fill bytes: 0xFF before the marker's own.
        qint64 markerAt = at;
        int marker = 0xFF;
        while (marker == 0xFF) {
            marker = bytes.byteAt(markerAt + 1);
            if (marker < 0)
                return refuse(reason, cut);
            if (marker == 0xFF && ++markerAt - at > kMaxJpegFill)
                return refuse(reason, QStringLiteral("JPEG with a run of more than %1 fill bytes").arg(kMaxJpegFill));
        }
        at = markerAt + 2;
        if (marker == 0xD9) {
            if (scans == 0)
                return refuse(reason, QStringLiteral("JPEG without image data"));
            plan->append({markerAt, 2, {}});
            return true;
        }
        if (marker == 0x01 || isRestart(marker))
            continue;  // markers without a segment, which draw nothing here
        if (marker == 0xD8)
            return refuse(reason, QStringLiteral("JPEG with a second start"));
        if (marker == 0x00)
            return refuse(reason, QStringLiteral("JPEG with stray bytes where a segment should start"));
        if (marker == 0xDA && !frame)
            return refuse(reason, QStringLiteral("JPEG without a frame header before its image data"));
        QByteArray piece;
        if (!bytes.read(at, 2, &piece))
            return refuse(reason, cut);
        const int length = bigEndian<quint16>(piece, 0);
        if (length < 2 || at + length > bytes.size())
            return refuse(reason, length < 2 ? QStringLiteral("JPEG segment of a length below its own") : cut);
        if (marker == 0xDA) {
            if (++scans > kMaxJpegScans)
                return refuse(reason, QStringLiteral("JPEG of more than %1 scans").arg(kMaxJpegScans));
            // The coded data runs to the first marker but a restart (0xFF 0x00 is a coded
            // 0xFF), fill bytes before a restart kept as they stand.
            qint64 data = at + length;
            for (;;) {
                const qint64 mark = bytes.find(data, 0xFF);
                if (mark < 0)
                    return refuse(reason, cut);
                qint64 next = mark + 1;
                while (bytes.byteAt(next) == 0xFF) {
                    if (++next - mark > kMaxJpegFill)
                        return refuse(reason, QStringLiteral("JPEG with a run of more than %1 fill bytes").arg(kMaxJpegFill));
                }
                const int after = bytes.byteAt(next);
                if (after < 0)
                    return refuse(reason, cut);
                if (after == 0x00 || isRestart(after)) {
                    data = next + 1;
                    continue;
                }
                plan->append({markerAt, mark - markerAt, {}});
                at = mark;
                break;
            }
            continue;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC) {
            if (!isFrameHeader(marker))
                return refuse(reason, QStringLiteral("JPEG of a coding no decoder here reads"));
            if (frame)
                return refuse(reason, QStringLiteral("JPEG with a second frame header"));
            // Length, precision, height, width.
            if (length < 8 || !bytes.read(at, 7, &piece))
                return refuse(reason, QStringLiteral("JPEG frame header cut short"));
            const int height = bigEndian<quint16>(piece, 3);
            const int width = bigEndian<quint16>(piece, 5);
            if (width == 0 || height == 0)
                return refuse(reason, QStringLiteral("JPEG frame header with a size of %1x%2").arg(width).arg(height));
            *size = QSize(width, height);
            frame = true;
            plan->append({markerAt, 2 + qint64(length), {}});
        } else if (marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDD || marker == 0xE0
                   || marker == 0xEE) {
            // Tables, the restart interval, JFIF's and Adobe's segments: they draw.
            plan->append({markerAt, 2 + qint64(length), {}});
        } else if (!((marker >= 0xE1 && marker <= 0xEF) || marker == 0xFE || marker == 0xDC)) {
            return refuse(reason, QStringLiteral("JPEG marker 0x%1 no decoder here reads").arg(marker, 2, 16, QLatin1Char('0')));
        }
        // Metadata and comments (APPn, COM) and a line count draw nothing and are dropped.
        at += length;
    }
    return refuse(reason, QStringLiteral("JPEG of more than %1 segments").arg(kMaxJpegSegments));
}

// Each entry of an ICO, at the offset its directory gives: an embedded PNG decodes at its
// own header's size, whatever the directory says; a bitmap at the directory's size, or its
// header's where the directory gives 0 (the bitmap's height counts its mask too). The kept
// icon holds its entries one after another after its directory, which is rewritten to say
// where they now stand.
bool readIcoFacts(Bytes &bytes, PictureFacts *facts, Plan *plan, QString *reason)
{
    QByteArray header;
    if (!bytes.read(0, 6, &header) || littleEndian<quint16>(header, 0) != 0 || littleEndian<quint16>(header, 2) != 1)
        return refuse(reason, QStringLiteral("ICO without its header"));
    const int count = littleEndian<quint16>(header, 4);
    if (count == 0 || count > kMaxIconEntries)
        return refuse(reason, QStringLiteral("ICO of %1 entries (at most %2)").arg(count).arg(kMaxIconEntries));
    QByteArray directory;
    const int directoryEnd = 6 + 16 * count;
    if (!bytes.read(6, 16 * count, &directory))
        return refuse(reason, QStringLiteral("ICO directory cut short"));
    facts->images = count;
    facts->pixels = 0;
    struct Entry
    {
        int index;
        qint64 offset;
        qint64 length;
    };
    QVector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        const qint64 length = littleEndian<quint32>(directory, 16 * i + 8);
        const qint64 offset = littleEndian<quint32>(directory, 16 * i + 12);
        if (length < 8 || offset < directoryEnd || offset > bytes.size() - length)
            return refuse(reason, QStringLiteral("ICO entry %1 lies outside the file").arg(i));
        entries.append({i, offset, length});
    }
    // In the order they stand in the file; entries sharing bytes are not an icon's.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.offset < b.offset; });
    for (int i = 1; i < entries.size(); ++i) {
        if (entries.at(i).offset < entries.at(i - 1).offset + entries.at(i - 1).length)
            return refuse(reason, QStringLiteral("ICO entries %1 and %2 overlap").arg(entries.at(i - 1).index).arg(entries.at(i).index));
    }
    Plan kept{{0, directoryEnd, {}}};
    qint64 written = directoryEnd;
    QByteArray rewritten = header + directory;
    for (const Entry &entry : qAsConst(entries)) {
        const int i = entry.index;
        const int listedWidth = uchar(directory.at(16 * i));
        const int listedHeight = uchar(directory.at(16 * i + 1));
        QByteArray start;
        if (!bytes.read(entry.offset, 8, &start))
            return refuse(reason, QStringLiteral("ICO entry %1 cut short").arg(i));
        QSize size;
        Plan entryPlan;
        if (isPngSignature(start)) {
            QString why;
            if (!readPng(bytes, entry.offset, entry.offset + entry.length, &size, &entryPlan, &why))
                return refuse(reason, QStringLiteral("ICO entry %1: %2").arg(i).arg(why));
        } else {
            QByteArray bitmap;
            if (entry.length < 12 || !bytes.read(entry.offset, 12, &bitmap))
                return refuse(reason, QStringLiteral("ICO entry %1 without a bitmap header").arg(i));
            const qint32 headerWidth = qint32(littleEndian<quint32>(bitmap, 4));
            const qint32 headerHeight = qint32(littleEndian<quint32>(bitmap, 8));
            const int width = listedWidth != 0 ? listedWidth : headerWidth;
            const int height = listedHeight != 0 ? listedHeight : headerHeight / 2;
            if (width <= 0 || height <= 0 || width > kMaxBitmapEntrySide || height > kMaxBitmapEntrySide)
                return refuse(reason, QStringLiteral("ICO entry %1: bitmap of %2x%3").arg(i).arg(width).arg(height));
            size = QSize(width, height);
            entryPlan.append({entry.offset, entry.length, {}});
        }
        const qint64 entryBytes = planBytes(entryPlan);
        qToLittleEndian<quint32>(quint32(entryBytes), rewritten.data() + 6 + 16 * i + 8);
        qToLittleEndian<quint32>(quint32(written), rewritten.data() + 6 + 16 * i + 12);
        written += entryBytes;
        kept += entryPlan;
        facts->pixels += qint64(size.width()) * size.height();
        if (qint64(size.width()) * size.height() > qint64(facts->size.width()) * facts->size.height())
            facts->size = size;
    }
    // The directory stays as it stands when nothing moved.
    if (rewritten != header + directory)
        kept.first().literal = rewritten;
    *plan += kept;
    return true;
}

QString formatNames(PictureFormats accepted)
{
    QStringList names;
    if (accepted & PictureFormat::Png)
        names << QStringLiteral("PNG");
    if (accepted & PictureFormat::Jpeg)
        names << QStringLiteral("JPEG");
    if (accepted & PictureFormat::Ico)
        names << QStringLiteral("ICO");
    return names.join(QStringLiteral(", "));
}

bool inspect(QIODevice *device, qint64 size, PictureFormats accepted, PictureFacts *facts, Plan *plan, QString *reason)
{
    Bytes bytes(device, size);
    QByteArray start;
    *facts = PictureFacts();
    plan->clear();
    if (!bytes.read(0, int(qMin<qint64>(8, size)), &start) || start.size() < 4)
        return refuse(reason, QStringLiteral("too short for a picture"));
    if ((accepted & PictureFormat::Png) && isPngSignature(start)) {
        facts->format = PictureFormat::Png;
        if (!readPng(bytes, 0, size, &facts->size, plan, reason))
            return false;
    } else if ((accepted & PictureFormat::Jpeg) && uchar(start.at(0)) == 0xFF && uchar(start.at(1)) == 0xD8
               && uchar(start.at(2)) == 0xFF) {
        facts->format = PictureFormat::Jpeg;
        if (!readJpegSize(bytes, &facts->size, plan, reason))
            return false;
    } else if ((accepted & PictureFormat::Ico) && littleEndian<quint16>(start, 0) == 0 && littleEndian<quint16>(start, 2) == 1) {
        facts->format = PictureFormat::Ico;
        if (!readIcoFacts(bytes, facts, plan, reason))
            return false;
    } else {
        return refuse(reason, QStringLiteral("not a picture of the formats accepted here (%1)").arg(formatNames(accepted)));
    }
    if (facts->format != PictureFormat::Ico) {
        facts->images = 1;
        facts->pixels = qint64(facts->size.width()) * facts->size.height();
    }
    bool rewritten = false;
    for (const Piece &piece : qAsConst(*plan))
        rewritten = rewritten || !piece.literal.isEmpty();
    facts->idleBytes = size - planBytes(*plan);
    // A rewritten directory counts as what does not stand as it should.
    if (rewritten && facts->idleBytes == 0)
        facts->idleBytes = 1;
    return true;
}

bool withinPixels(const PictureFacts &facts, qint64 maxPixels, QString *reason)
{
    if (facts.pixels <= maxPixels)
        return true;
    if (facts.images == 1)
        return refuse(reason, QStringLiteral("picture of %1x%2 pixels exceeds the limit of %3 pixels")
                                  .arg(facts.size.width())
                                  .arg(facts.size.height())
                                  .arg(maxPixels));
    return refuse(reason, QStringLiteral("%1 pictures of %2 pixels together exceed the limit of %3 pixels")
                              .arg(facts.images)
                              .arg(facts.pixels)
                              .arg(maxPixels));
}

// A picture file opened once, never through a link and never waiting on a pipe: what is
// checked (and cut) is that very file, whatever the path names meanwhile.
class PictureFile
{
public:
    PictureFile(const QString &path, bool writable)
    {
        m_fd = ::open(QFile::encodeName(path).constData(),
                      (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = errno == ELOOP ? QStringLiteral("not a regular file")
                                     : QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        struct stat status {};
        if (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            m_error = QStringLiteral("not a regular file");
            return;
        }
        m_size = status.st_size;
    }
    ~PictureFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY(PictureFile)

    bool isOpen(QString *reason) const { return m_error.isEmpty() || refuse(reason, m_error); }
    qint64 size() const { return m_size; }

    bool inspect(PictureFormats accepted, PictureFacts *facts, Plan *plan, QString *reason)
    {
        QFile file;
        if (!file.open(m_fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
            return refuse(reason, QStringLiteral("cannot be read: ") + file.errorString());
        return qCommon::inspect(&file, m_size, accepted, facts, plan, reason);
    }

    // Writes the plan's pieces one after another from the start and ends the file there.
    // Every piece comes from at or after where it goes, so the file is read ahead of what
    // is written over it.
    bool cut(const Plan &plan, QString *reason)
    {
        qint64 to = 0;
        QByteArray block(kBlockBytes, Qt::Uninitialized);
        for (const Piece &piece : plan) {
            if (piece.from < to)
                return refuse(reason, QStringLiteral("picture whose parts cannot be kept in place"));
            if (!piece.literal.isEmpty()) {
                if (!writeAll(piece.literal.constData(), piece.literal.size(), to, reason))
                    return false;
                to += piece.literal.size();
                continue;
            }
            for (qint64 done = 0; done < piece.length;) {
                const int count = int(qMin<qint64>(kBlockBytes, piece.length - done));
                if (::pread(m_fd, block.data(), size_t(count), piece.from + done) != count)
                    return refuse(reason, QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno)));
                if (!writeAll(block.constData(), count, to, reason))
                    return false;
                to += count;
                done += count;
            }
        }
        if (::ftruncate(m_fd, to) != 0)
            return refuse(reason, QStringLiteral("cannot be written: ") + QString::fromLocal8Bit(std::strerror(errno)));
        m_size = to;
        return true;
    }

private:
    bool writeAll(const char *data, qint64 count, qint64 at, QString *reason)
    {
        while (count > 0) {
            const ssize_t written = ::pwrite(m_fd, data, size_t(count), at);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return refuse(reason, QStringLiteral("cannot be written: ") + QString::fromLocal8Bit(std::strerror(errno)));
            data += written;
            at += written;
            count -= written;
        }
        return true;
    }

    int m_fd = -1;
    qint64 m_size = 0;
    QString m_error;
};

bool checkPictureFile(const QString &path, bool cut, PictureFormats accepted, qint64 maxBytes, qint64 maxPixels,
                      QString *reason, QSize *size)
{
    if (size)
        *size = QSize();
    PictureFile file(path, cut);
    if (!file.isOpen(reason))
        return false;
    if (file.size() > maxBytes)
        return refuse(reason, QStringLiteral("file of %1 bytes exceeds the limit of %2").arg(file.size()).arg(maxBytes));
    PictureFacts facts;
    Plan plan;
    if (!file.inspect(accepted, &facts, &plan, reason) || !withinPixels(facts, maxPixels, reason))
        return false;
    if (facts.idleBytes > 0) {
        if (!cut)
            return refuse(reason, QStringLiteral("picture holding %1 bytes that do not draw").arg(facts.idleBytes));
        // What is kept is what the file now holds, checked as it stands.
        if (!file.cut(plan, reason) || !file.inspect(accepted, &facts, &plan, reason) || !withinPixels(facts, maxPixels, reason))
            return false;
        if (facts.idleBytes > 0)
            return refuse(reason, QStringLiteral("picture still holding %1 bytes that do not draw").arg(facts.idleBytes));
    }
    if (size)
        *size = facts.size;
    return true;
}

} // namespace

bool readPictureFacts(QIODevice *device, qint64 size, PictureFormats accepted, PictureFacts *facts, QString *reason)
{
    Plan plan;
    return inspect(device, size, accepted, facts, &plan, reason);
}

QByteArray drawingPartsOf(const QByteArray &picture, PictureFormats accepted, QString *reason)
{
    QByteArray bytes = picture;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    PictureFacts facts;
    Plan plan;
    if (!inspect(&buffer, bytes.size(), accepted, &facts, &plan, reason))
        return QByteArray();
    QByteArray drawing;
    drawing.reserve(int(planBytes(plan)));
    for (const Piece &piece : qAsConst(plan))
        drawing += piece.literal.isEmpty() ? picture.mid(int(piece.from), int(piece.length)) : piece.literal;
    return drawing;
}

bool pictureWithinBounds(const QString &path, PictureFormats accepted, qint64 maxBytes, qint64 maxPixels,
                         QString *reason, QSize *size)
{
    return checkPictureFile(path, false, accepted, maxBytes, maxPixels, reason, size);
}

bool admitPicture(const QString &path, PictureFormats accepted, qint64 maxBytes, qint64 maxPixels, QString *reason,
                  QSize *size)
{
    return checkPictureFile(path, true, accepted, maxBytes, maxPixels, reason, size);
}

} // namespace qCommon

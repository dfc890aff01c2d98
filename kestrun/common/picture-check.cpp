#include "common/picture-check.h"

#include <QFile>
#include <QIODevice>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qCommon {

namespace {

const char kPngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
// A JPEG's frame header comes after a few tables; a file that needs more segments to reach
// it is not one a camera or an editor wrote.
constexpr int kMaxJpegSegments = 1024;
// The reader of an ICO's bitmap entries makes nothing larger (and gives up on larger ones).
constexpr int kMaxBitmapEntrySide = 256;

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

// Reads exactly `count` bytes at `at` of a device of `size` bytes.
class Bytes
{
public:
    Bytes(QIODevice *device, qint64 size) : m_device(device), m_size(size) {}

    qint64 size() const { return m_size; }

    bool read(qint64 at, int count, QByteArray *out) const
    {
        if (at < 0 || count < 0 || at > m_size - count || !m_device->seek(at))
            return false;
        *out = m_device->read(count);
        return out->size() == count;
    }

private:
    QIODevice *m_device;
    qint64 m_size;
};

bool isPngSignature(const QByteArray &bytes)
{
    return bytes.size() >= 8 && std::memcmp(bytes.constData(), kPngSignature, 8) == 0;
}

// A PNG starting at `at` and ending at most at `end`: its first chunk is IHDR, whose width
// and height the decoder allocates for.
bool readPngSize(const Bytes &bytes, qint64 at, qint64 end, QSize *size, QString *reason)
{
    QByteArray head;
    if (end - at < 8 + 8 + 13 || !bytes.read(at, 8 + 8 + 13, &head))
        return refuse(reason, QStringLiteral("PNG cut short before its header"));
    if (!isPngSignature(head) || bigEndian<quint32>(head, 8) != 13 || head.mid(12, 4) != "IHDR")
        return refuse(reason, QStringLiteral("PNG without its header chunk first"));
    const quint32 width = bigEndian<quint32>(head, 16);
    const quint32 height = bigEndian<quint32>(head, 20);
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return refuse(reason, QStringLiteral("PNG header with a size of %1x%2").arg(width).arg(height));
    *size = QSize(int(width), int(height));
    return true;
}

bool isFrameHeader(uchar marker)
{
    // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A JPEG's size is in its frame header, reached segment by segment by the lengths they
// give, exactly as the decoder reads them; anything it would skip over or refuse (bytes
// between segments, a second start, image data before the frame header) is refused here.
bool readJpegSize(const Bytes &bytes, QSize *size, QString *reason)
{
    qint64 at = 2;
    QByteArray piece;
    for (int segment = 0; segment < kMaxJpegSegments; ++segment) {
        if (!bytes.read(at, 1, &piece))
            return refuse(reason, QStringLiteral("JPEG cut short before its frame header"));
        if (uchar(piece.at(0)) != 0xFF)
            return refuse(reason, QStringLiteral("JPEG with stray bytes where a segment should start"));
        uchar marker = 0xFF;
        while (marker == 0xFF) {
            ++at;
            if (!bytes.read(at, 1, &piece))
                return refuse(reason, QStringLiteral("JPEG cut short before its frame header"));
            marker = uchar(piece.at(0));
        }
        ++at;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // markers without a segment
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
            return refuse(reason, QStringLiteral("JPEG without a frame header before its image data"));
        if (!bytes.read(at, 2, &piece))
            return refuse(reason, QStringLiteral("JPEG cut short before its frame header"));
        const int length = bigEndian<quint16>(piece, 0);
        if (length < 2)
            return refuse(reason, QStringLiteral("JPEG segment of a length below its own"));
        if (isFrameHeader(marker)) {
            // Length, precision, height, width.
            if (length < 8 || !bytes.read(at, 7, &piece))
                return refuse(reason, QStringLiteral("JPEG frame header cut short"));
            const int height = bigEndian<quint16>(piece, 3);
            const int width = bigEndian<quint16>(piece, 5);
            if (width == 0 || height == 0)
                return refuse(reason, QStringLiteral("JPEG frame header with a size of %1x%2").arg(width).arg(height));
            *size = QSize(width, height);
            return true;
        }
        at += length;
    }
    return refuse(reason, QStringLiteral("JPEG with more than %1 segments before its frame header").arg(kMaxJpegSegments));
}

// Each entry of an ICO, at the offset its directory gives: an embedded PNG decodes at its
// own header's size, whatever the directory says; a bitmap at the directory's size, or its
// header's where the directory gives 0 (the bitmap's height counts its mask too).
bool readIcoFacts(const Bytes &bytes, PictureFacts *facts, QString *reason)
{
    QByteArray header;
    if (!bytes.read(0, 6, &header) || littleEndian<quint16>(header, 0) != 0 || littleEndian<quint16>(header, 2) != 1)
        return refuse(reason, QStringLiteral("ICO without its header"));
    const int count = littleEndian<quint16>(header, 4);
    if (count == 0 || count > kMaxIconEntries)
        return refuse(reason, QStringLiteral("ICO of %1 entries (at most %2)").arg(count).arg(kMaxIconEntries));
    QByteArray directory;
    if (!bytes.read(6, 16 * count, &directory))
        return refuse(reason, QStringLiteral("ICO directory cut short"));
    facts->images = count;
    facts->pixels = 0;
    for (int i = 0; i < count; ++i) {
        const int entry = 16 * i;
        const int listedWidth = uchar(directory.at(entry));
        const int listedHeight = uchar(directory.at(entry + 1));
        const qint64 length = littleEndian<quint32>(directory, entry + 8);
        const qint64 offset = littleEndian<quint32>(directory, entry + 12);
        if (length < 8 || offset > bytes.size() - length)
            return refuse(reason, QStringLiteral("ICO entry %1 lies outside the file").arg(i));
        QByteArray start;
        if (!bytes.read(offset, 8, &start))
            return refuse(reason, QStringLiteral("ICO entry %1 cut short").arg(i));
        QSize size;
        if (isPngSignature(start)) {
            QString why;
            if (!readPngSize(bytes, offset, offset + length, &size, &why))
                return refuse(reason, QStringLiteral("ICO entry %1: %2").arg(i).arg(why));
        } else {
            QByteArray bitmap;
            if (length < 12 || !bytes.read(offset, 12, &bitmap))
                return refuse(reason, QStringLiteral("ICO entry %1 without a bitmap header").arg(i));
            const qint32 headerWidth = qint32(littleEndian<quint32>(bitmap, 4));
            const qint32 headerHeight = qint32(littleEndian<quint32>(bitmap, 8));
            const int width = listedWidth != 0 ? listedWidth : headerWidth;
            const int height = listedHeight != 0 ? listedHeight : headerHeight / 2;
            if (width <= 0 || height <= 0 || width > kMaxBitmapEntrySide || height > kMaxBitmapEntrySide)
                return refuse(reason, QStringLiteral("ICO entry %1: bitmap of %2x%3").arg(i).arg(width).arg(height));
            size = QSize(width, height);
        }
        facts->pixels += qint64(size.width()) * size.height();
        if (qint64(size.width()) * size.height() > qint64(facts->size.width()) * facts->size.height())
            facts->size = size;
    }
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

} // namespace

bool readPictureFacts(QIODevice *device, qint64 size, PictureFormats accepted, PictureFacts *facts, QString *reason)
{
    const Bytes bytes(device, size);
    QByteArray start;
    if (!bytes.read(0, qMin<qint64>(8, size), &start) || start.size() < 4)
        return refuse(reason, QStringLiteral("too short for a picture"));
    *facts = PictureFacts();
    if ((accepted & PictureFormat::Png) && isPngSignature(start)) {
        facts->format = PictureFormat::Png;
        if (!readPngSize(bytes, 0, size, &facts->size, reason))
            return false;
    } else if ((accepted & PictureFormat::Jpeg) && uchar(start.at(0)) == 0xFF && uchar(start.at(1)) == 0xD8
               && uchar(start.at(2)) == 0xFF) {
        facts->format = PictureFormat::Jpeg;
        if (!readJpegSize(bytes, &facts->size, reason))
            return false;
    } else if ((accepted & PictureFormat::Ico) && littleEndian<quint16>(start, 0) == 0 && littleEndian<quint16>(start, 2) == 1) {
        facts->format = PictureFormat::Ico;
        return readIcoFacts(bytes, facts, reason);
    } else {
        return refuse(reason, QStringLiteral("not a picture of the formats accepted here (%1)").arg(formatNames(accepted)));
    }
    facts->images = 1;
    facts->pixels = qint64(facts->size.width()) * facts->size.height();
    return true;
}

bool pictureWithinBounds(const QString &path, PictureFormats accepted, qint64 maxBytes, qint64 maxPixels,
                         QString *reason, QSize *size)
{
    if (size)
        *size = QSize();
    // Opened once, never through a link and never waiting on a pipe; what is checked and
    // read is that very file, whatever the path names meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            return refuse(reason, QStringLiteral("not a regular file"));
        return refuse(reason, QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno)));
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(reason, QStringLiteral("cannot be read: ") + file.errorString());
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return refuse(reason, QStringLiteral("not a regular file"));
    const qint64 bytes = status.st_size;
    if (bytes > maxBytes)
        return refuse(reason, QStringLiteral("file of %1 bytes exceeds the limit of %2").arg(bytes).arg(maxBytes));
    PictureFacts facts;
    if (!readPictureFacts(&file, bytes, accepted, &facts, reason))
        return false;
    if (facts.pixels > maxPixels) {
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
    if (size)
        *size = facts.size;
    return true;
}

} // namespace qCommon

/*
 * Assembles small MP4, AVI and PNG files in memory as byte arrays. The helpers at the top turn
 * numbers and codes into bytes; box and chunk put a type and a size around a body, and the larger
 * builders nest those results from the inside out, so each length is taken from content that is
 * already complete. MP4 and PNG numbers are big-endian, AVI numbers little-endian. No state is
 * kept between calls.
 */
#include "video-fixtures.h"

#include <QtEndian>

#include <zlib.h>

namespace videos {

namespace {

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray be16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// "" becomes four zero bytes.
QByteArray fourcc(const char *code)
{
    QByteArray bytes(4, '\0');
    // Shorter codes keep trailing zeros and longer ones are cut, so the fields after a code do not
    // shift.
    for (int i = 0; i < 4 && code[i]; ++i)
        bytes[i] = code[i];
    return bytes;
}

QByteArray joined(const QList<QByteArray> &parts)
{
    QByteArray all;
    for (const QByteArray &part : parts)
        all += part;
    return all;
}

} // namespace

QByteArray box(const char *type, const QByteArray &body)
{
    // The size counts its own four bytes and the type: a 4-byte body gives 12.
    return be32(quint32(8 + body.size())) + fourcc(type) + body;
}

QByteArray fullBox(const char *type, int version, const QByteArray &body)
{
    // The version takes the top byte and the 24 flag bits stay zero: version 1 gives the bytes 01
    // 00 00 00.
    return box(type, be32(quint32(version) << 24) + body);
}

QByteArray ftyp()
{
    return box("ftyp", QByteArray("isom") + be32(512) + "isomiso2avc1mp41");
}

QByteArray tkhd(QSize size, int version)
{
    // Times, track id, reserved, duration; reserved, layer, group, volume, reserved; the
    // matrix; width and height in 16.16.
    QByteArray body = version == 1 ? QByteArray(8 + 8 + 4 + 4 + 8, '\0') : QByteArray(4 + 4 + 4 + 4 + 4, '\0');
    // The fields so far take 32 bytes in version 1, whose times and duration are 64 bits wide, and
    // 20 in version 0; from here on both versions agree.
    body += QByteArray(8 + 2 + 2 + 2 + 2, '\0');
    // The identity matrix: 0x10000 is 1.0 in 16.16, and the last item is 1.0 in 2.30.
    body += be32(0x10000) + be32(0) + be32(0) + be32(0) + be32(0x10000) + be32(0) + be32(0) + be32(0) + be32(0x40000000);
    // Whole pixels sit in the upper half: a width of 640 becomes 0x02800000, and 65535 is the
    // largest that fits.
    body += be32(quint32(size.width()) << 16) + be32(quint32(size.height()) << 16);
    return fullBox("tkhd", version, body);
}

QByteArray hdlr(const char *kind)
{
    return fullBox("hdlr", 0, be32(0) + fourcc(kind) + QByteArray(12, '\0') + QByteArray("handler") + '\0');
}

QByteArray visualEntry(const char *codec, QSize size)
{
    // Reserved, data reference; version, revision, vendor, quality; width, height,
    // resolutions, data size, frame count, compressor name, depth, colour table.
    QByteArray body = QByteArray(6, '\0') + be16(1) + QByteArray(16, '\0');
    body += be16(quint16(size.width())) + be16(quint16(size.height()));
    body += be32(0x00480000) + be32(0x00480000) + be32(0) + be16(1) + QByteArray(32, '\0') + be16(0x18) + be16(0xFFFF);
    return box(codec, body);
}

// A count of 0 or more is written as given, even when it disagrees with the entries; 64 bits leave
// room for every 32-bit count beside the -1 default.
QByteArray stsd(const QList<QByteArray> &entries, qint64 count)
{
    return fullBox("stsd", 0, be32(quint32(count < 0 ? entries.size() : count)) + joined(entries));
}

QByteArray trak(const QByteArray &header, const QByteArray &handler, const QByteArray &descriptions)
{
    // The time and size tables are empty: the track describes its format but lists no samples.
    const QByteArray table = box("stbl", descriptions + fullBox("stts", 0, be32(0)) + fullBox("stsz", 0, be32(0) + be32(0)));
    const QByteArray info = box("minf", fullBox("vmhd", 0, QByteArray(8, '\0')) + table);
    return box("trak", header + box("mdia", fullBox("mdhd", 0, QByteArray(20, '\0')) + handler + info));
}

QByteArray moov(const QList<QByteArray> &children)
{
    return box("moov", fullBox("mvhd", 0, QByteArray(96, '\0')) + joined(children));
}

QByteArray mp4With(const QList<QByteArray> &moovChildren, const QByteArray &after)
{
    return ftyp() + moov(moovChildren) + box("mdat", QByteArray(64, '\0')) + after;
}

QByteArray mp4(QSize size, const char *codec)
{
    return mp4With({trak(tkhd(size), hdlr("vide"), stsd({visualEntry(codec, size)}))});
}

QByteArray chunk(const char *id, const QByteArray &data)
{
    // The size field holds the unpadded length: 3 bytes of data give size 3 and then one pad byte,
    // 12 bytes in all.
    QByteArray out = fourcc(id) + le32(quint32(data.size())) + data;
    if (data.size() % 2)
        out += '\0';
    return out;
}

QByteArray list(const char *type, const QList<QByteArray> &children)
{
    return chunk("LIST", fourcc(type) + joined(children));
}

QByteArray avih(QSize size)
{
    // Microseconds a frame, bytes a second, padding, flags, frames, initial frames,
    // streams, buffer size, width, height, reserved.
    return chunk("avih", le32(100000) + le32(0) + le32(0) + le32(0x10) + le32(1) + le32(0) + le32(1) + le32(0)
                             + le32(quint32(size.width())) + le32(quint32(size.height())) + QByteArray(16, '\0'));
}

QByteArray strl(const char *kind, const char *codec, QSize size)
{
    // Kind, handler, flags, priority, language, initial frames, scale, rate, start, length,
    // buffer size, quality, sample size, frame rectangle.
    const QByteArray header = fourcc(kind) + fourcc(codec) + le32(0) + le16(0) + le16(0) + le32(0) + le32(1)
                              + le32(10) + le32(0) + le32(1) + le32(0) + le32(0xFFFFFFFF) + le32(0) + QByteArray(8, '\0');
    QByteArray format;
    if (QByteArray(kind) == "vids") {
        // Uncompressed RGB takes 24 bits a pixel; 12 is the I420 figure, a full plane of 8-bit
        // samples plus two quarter-size ones. At 64 x 48 the image size below is then 64 * 48 * 12
        // / 8 = 4608.
        const int bits = QByteArray(codec).isEmpty() ? 24 : 12;
        format = le32(40) + le32(quint32(size.width())) + le32(quint32(size.height())) + le16(1) + le16(quint16(bits))
                 + fourcc(codec) + le32(quint32(qint64(size.width()) * size.height() * bits / 8)) + QByteArray(16, '\0');
    } else {
        // WAVEFORMATEX: PCM, one channel, 8000 Hz, 16 bits.
        format = le16(1) + le16(1) + le32(8000) + le32(16000) + le16(2) + le16(16) + le16(0);
    }
    return list("strl", {chunk("strh", header), chunk("strf", format)});
}

QByteArray aviWith(QSize presented, const QList<QByteArray> &streams, const QByteArray &movi)
{
    // The movie data arrives as finished bytes, not as a list of children, so its LIST is built
    // with chunk directly.
    const QByteArray body = fourcc("AVI ") + list("hdrl", QList<QByteArray>{avih(presented)} + streams)
                            + chunk("LIST", fourcc("movi") + movi);
    return fourcc("RIFF") + le32(quint32(body.size())) + body;
}

QByteArray avi(QSize size, const char *codec, int frames)
{
    QByteArray movi;
    for (int frame = 0; frame < frames; ++frame)
        movi += chunk("00dc", QByteArray(size.width() * size.height() * 3 / 2, '\0'));
    return aviWith(size, {strl("vids", codec, size)}, movi);
}

QByteArray pngHeaderOnly(QSize size)
{
    const auto pngChunk = [](const char *type, const QByteArray &data) {
        const QByteArray typed = fourcc(type) + data;
        // The checksum covers the type and the data but not the length.
        return be32(quint32(data.size())) + typed
               + be32(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
    };
    // 8-bit grey; the data: one row's filter byte and a few pixels, compressed.
    const QByteArray header = be32(quint32(size.width())) + be32(quint32(size.height())) + QByteArray("\x08\x00\x00\x00\x00", 5);
    QByteArray raw(16, '\0');
    QByteArray packed(64, '\0');
    // Goes in as the room available and comes back as the bytes written, to which the buffer is
    // then cut.
    uLongf packedSize = uLongf(packed.size());
    compress2(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(raw.constData()),
              uLong(raw.size()), 9);
    packed.resize(int(packedSize));
    // 8 bytes of signature, 25 of IHDR, at most 76 of IDAT and 12 of IEND: no more than 121,
    // whatever size the header claims.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", packed)
           + pngChunk("IEND", QByteArray());
}

} // namespace videos

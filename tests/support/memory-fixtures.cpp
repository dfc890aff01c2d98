/*
 * Builds image files in memory for decoder tests, many of them cheap to hold but costly or
 * misleading to decode, and reads process memory figures from /proc. The PNG and MNG builders
 * share one source of header and pixel chunks, and add their own signature before it and end
 * chunks after it. The JPEG builders let Qt encode a picture, then splice in or overwrite bytes at
 * known offsets. Nothing is kept between calls, except that resetPeak changes what a later
 * statusKib("VmHWM:") counts from.
 */
#include "memory-fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QList>

#include <zlib.h>

#include <vector>

namespace memory {

qint64 statusKib(const char *name, qint64 pid)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The name must include its colon: for "VmHWM:\t  1234 kB" the rest trims to "1234 kB" and
        // gives 1234. Without the colon the first word would not be a number and the result would
        // be 0.
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool resetPeak()
{
    // Writing 5 to clear_refs resets VmHWM to the current size.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

namespace {

void appendBigEndian(QByteArray *out, quint32 value)
{
    // PNG and MNG store numbers high byte first: 20000 (0x4E20) becomes 00 00 4E 20.
    out->append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

void appendChunk(QByteArray *png, const char type[4], const QByteArray &data)
{
    appendBigEndian(png, quint32(data.size()));
    // The CRC covers the type and the data but not the length, so these two are joined first.
    // Exactly four bytes of the type are taken, so it needs no terminating NUL.
    const QByteArray typed = QByteArray(type, 4) + data;
    png->append(typed);
    appendBigEndian(png, quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
}

// Low byte first, as ICO and its bitmaps want it: 22 in 4 bytes becomes 16 00 00 00 in hex. At
// most 4 bytes, since the shift must stay below the 32 bits of the value.
void appendLittleEndian(QByteArray *out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out->append(char(value >> (8 * i)));
}

// The chunks of a grey picture of black (IHDR, IDAT), without signature or end; with
// `alpha`, grey and alpha, compressed at zlib's fastest.
QByteArray blankGreyChunks(int width, int height, bool alpha = false);

} // namespace

QByteArray blankGreyPng(int width, int height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += blankGreyChunks(width, height);
    appendChunk(&png, "IEND", QByteArray());
    return png;
}

QByteArray blankGreyAlphaPng(int width, int height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += blankGreyChunks(width, height, true);
    appendChunk(&png, "IEND", QByteArray());
    return png;
}

namespace {

QByteArray blankGreyChunks(int width, int height, bool alpha)
{
    QByteArray png;
    QByteArray header;
    appendBigEndian(&header, quint32(width));
    appendBigEndian(&header, quint32(height));
    // 8 bit, grey (0) or grey and alpha (4)
    header.append(char(8)).append(char(alpha ? 4 : 0)).append(char(0)).append(char(0)).append(char(0));
    appendChunk(&png, "IHDR", header);

    // Each row: filter byte 0, then the row's zero pixels.
    const std::vector<Bytef> row(size_t(width) * (alpha ? 2 : 1) + 1, 0);
    // Output passes through this 64 KiB buffer, so neither the picture nor its raw rows are ever
    // held whole.
    std::vector<Bytef> buffer(1 << 16);
    QByteArray compressed;
    z_stream stream{};
    deflateInit(&stream, alpha ? Z_BEST_SPEED : Z_BEST_COMPRESSION);
    for (int y = 0; y < height; ++y) {
        // deflate advances next_in and counts avail_in down, so both are set again for each row.
        // The same zero row serves every time; the cast is there because zlib's field is not
        // const, though deflate only reads from it.
        stream.next_in = const_cast<Bytef *>(row.data());
        stream.avail_in = uInt(row.size());
        // Only the last row finishes the stream. Finishing earlier would end the zlib data before
        // all rows are in.
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            result = deflate(&stream, flush);
            // avail_out is the space left over, so the difference is what this call produced. A
            // completely full buffer may mean more output is waiting, hence another round; on the
            // last row the rounds go on until zlib reports the end of the stream.
            compressed.append(reinterpret_cast<const char *>(buffer.data()), int(buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    appendChunk(&png, "IDAT", compressed);
    return png;
}

} // namespace

QByteArray pngChunk(const char type[4], const QByteArray &data)
{
    QByteArray chunk;
    appendChunk(&chunk, type, data);
    return chunk;
}

// The explicit length 9 keeps both NULs after the seven letters of the keyword. qCompress puts a
// four-byte length before its zlib stream, which mid(4) drops because zTXt holds the bare stream.
// With 100 chunks of 7,900,000 bytes, a reader that keeps them all holds 790 MB.
QByteArray textBombPng(int width, int height, int chunks, int inflated)
{
    // zTXt: keyword, NUL, compression method 0, a zlib stream of the text.
    const QByteArray text = QByteArray("Comment\0\0", 9) + qCompress(QByteArray(inflated, 'a'), 9).mid(4);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += blankGreyChunks(width, height);
    // Compressed and checksummed once; the copies are identical.
    const QByteArray chunk = pngChunk("zTXt", text);
    for (int i = 0; i < chunks; ++i)
        png += chunk;
    appendChunk(&png, "IEND", QByteArray());
    return png;
}

QByteArray fillJpeg(int width, int height, int fill)
{
    QByteArray jpeg = greyJpeg(width, height);
    // Offset 2 is just after the start marker FF D8. JPEG allows any number of 0xFF fill bytes
    // before a marker, so the file stays valid.
    jpeg.insert(2, QByteArray(fill, '\xff'));
    return jpeg;
}

QByteArray manyScanJpeg(int width, int height, int scans)
{
    QImage picture(width, height, QImage::Format_Grayscale8);
    picture.fill(128);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(picture))
        return QByteArray();
    // The segments, by the lengths they give, to the last scan (its header and coded data
    // run to the end marker, the file's last two bytes).
    int at = 2;
    int lastScan = -1;
    int scansMade = 0;
    // Stops where a marker and its length no longer fit before the end marker.
    while (at + 4 <= jpeg.size() - 2) {
        const uchar marker = uchar(jpeg.at(at + 1));
        if (marker == 0xDA) {
            lastScan = at;
            ++scansMade;
            // The coded data: to the next marker but a restart or a coded 0xFF.
            int next = at + 2 + ((uchar(jpeg.at(at + 2)) << 8) | uchar(jpeg.at(at + 3)));
            // Inside coded data FF 00 stands for a plain 0xFF byte, and FF D0 to FF D7 are restart
            // markers; neither ends the scan. Any other FF pair does, such as a table or the next
            // scan.
            while (next + 1 < jpeg.size()
                   && !(uchar(jpeg.at(next)) == 0xFF && jpeg.at(next + 1) != 0
                        && !(uchar(jpeg.at(next + 1)) >= 0xD0 && uchar(jpeg.at(next + 1)) <= 0xD7)))
                ++next;
            at = next;
        } else {
            // The length counts its own two bytes but not the marker: a segment at 20 with length
            // 67 is followed by one at 89.
            at += 2 + ((uchar(jpeg.at(at + 2)) << 8) | uchar(jpeg.at(at + 3)));
        }
    }
    if (lastScan < 0)
        return QByteArray();
    const QByteArray scan = jpeg.mid(lastScan, jpeg.size() - 2 - lastScan);
    QByteArray more;
    // Copies only make up the difference: with 10 scans made and 100 wanted, 90 are added. When
    // the encoder already made enough, the file is left as it is.
    for (int i = scansMade; i < scans; ++i)
        more += scan;
    jpeg.insert(jpeg.size() - 2, more);
    return jpeg;
}

QByteArray icoFile(const QList<IconEntry> &entries)
{
    QByteArray ico;
    appendLittleEndian(&ico, 0, 2);
    appendLittleEndian(&ico, 1, 2);
    appendLittleEndian(&ico, quint32(entries.size()), 2);
    // Payloads start after the 6-byte header and 16 bytes per entry. With two entries the first
    // lies at 38; if it has 1000 bytes, the second lies at 1038.
    quint32 offset = quint32(6 + 16 * entries.size());
    for (const IconEntry &entry : entries) {
        // One byte per side, so 256 wraps to 0, which is how the format writes it.
        ico.append(char(entry.listed.width() & 0xff)).append(char(entry.listed.height() & 0xff));
        ico.append(char(0)).append(char(0));  // colours, reserved
        appendLittleEndian(&ico, 1, 2);        // planes
        appendLittleEndian(&ico, 32, 2);       // bits per pixel
        appendLittleEndian(&ico, quint32(entry.payload.size()), 4);
        appendLittleEndian(&ico, offset, 4);
        offset += quint32(entry.payload.size());
    }
    // Must keep the directory's order, or the offsets written above would point at the wrong
    // payloads.
    for (const IconEntry &entry : entries)
        ico += entry.payload;
    return ico;
}

QByteArray iconBitmap(int width, int height)
{
    QByteArray bitmap;
    appendLittleEndian(&bitmap, 40, 4);                  // header size
    appendLittleEndian(&bitmap, quint32(width), 4);
    appendLittleEndian(&bitmap, quint32(height * 2), 4); // the picture and its mask
    appendLittleEndian(&bitmap, 1, 2);                   // planes
    appendLittleEndian(&bitmap, 32, 2);                  // bits per pixel
    appendLittleEndian(&bitmap, 0, 4);                   // no compression
    // The mask has one bit per pixel, each row padded to 4 bytes: width 16 takes 4 bytes, width 33
    // takes 8. A 16 x 16 icon thus has 1024 bytes of pixels and 64 of mask.
    const int maskRow = ((width + 31) / 32) * 4;
    appendLittleEndian(&bitmap, quint32(width * height * 4 + maskRow * height), 4);
    for (int i = 0; i < 4; ++i)
        appendLittleEndian(&bitmap, 0, 4);               // resolution, colours
    for (int y = 0; y < height; ++y) {
        // Blue, green, red, alpha: opaque. All pixels are equal, so the bottom-up row order of
        // bitmaps makes no difference here.
        for (int x = 0; x < width; ++x)
            bitmap.append(char(0x40)).append(char(0x80)).append(char(0xC0)).append(char(0xFF));
    }
    bitmap.append(QByteArray(maskRow * height, '\0'));
    return bitmap;
}

QByteArray blankMng(int width, int height)
{
    QByteArray mng("\x8aMNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBigEndian(&header, quint32(width));
    appendBigEndian(&header, quint32(height));
    appendBigEndian(&header, 1);  // ticks per second
    appendBigEndian(&header, 0);  // layers
    appendBigEndian(&header, 1);  // frames
    appendBigEndian(&header, 0);  // play time
    appendBigEndian(&header, 1);  // simplicity: a valid profile
    appendChunk(&mng, "MHDR", header);
    mng += blankGreyChunks(width, height);
    // IEND closes the picture inside and MEND the whole MNG; the inner picture carries no PNG
    // signature of its own.
    appendChunk(&mng, "IEND", QByteArray());
    appendChunk(&mng, "MEND", QByteArray());
    return mng;
}

QByteArray plainPicture(int width, int height, const char *format, const QString &text)
{
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::gray);
    if (!text.isEmpty())
        picture.setText(QStringLiteral("Source"), text);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return encoded;
}

QByteArray greyJpeg(int width, int height, QSize declared, bool decoy)
{
    QByteArray jpeg = plainPicture(width, height, "JPEG");
    if (declared.isValid()) {
        // The baseline frame header Qt writes: FF C0, length, precision, height, width.
        const int frame = jpeg.indexOf(QByteArray("\xff\xc0", 2));
        if (frame > 0) {
            // The marker, length and precision take 5 bytes, so height is at 5 and 6, width at 7
            // and 8. A declared 20000 x 10000 writes 27 10, then 4E 20. Each side has 16 bits, so
            // 65535 is the most it can say.
            jpeg[frame + 5] = char(declared.height() >> 8);
            jpeg[frame + 6] = char(declared.height());
            jpeg[frame + 7] = char(declared.width() >> 8);
            jpeg[frame + 8] = char(declared.width());
        }
    }
    // Comes after the size is patched: the decoy holds FF C0 itself and sits earlier, so the
    // search above would find it instead of the real frame header.
    if (decoy) {
        // FF E1, length, then a frame header of 16 x 16 among the segment's bytes.
        const QByteArray inside("Exif\0\0\xff\xc0\x00\x11\x08\x00\x10\x00\x10\x03", 16);
        QByteArray segment("\xff\xe1", 2);
        // The length includes its own two bytes: 16 + 2 = 18, written 00 12. A reader that follows
        // lengths skips the decoy, while one that merely searches for FF C0 reads 16 x 16.
        segment.append(char((inside.size() + 2) >> 8)).append(char(inside.size() + 2));
        segment += inside;
        jpeg.insert(2, segment);
    }
    return jpeg;
}

} // namespace memory

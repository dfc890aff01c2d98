// The bound of pictures from outside: what a decoder will really allocate and read, from
// the whole payload walked as its decoder walks it (an ICO's embedded PNG, a PNG chunk by
// chunk, a JPEG segment by segment and scan by scan), only for the formats a page needs,
// recognised by content; and a picture taken in keeps only what draws. Pictures made here:
// small ones Qt decodes to the very size the check finds, and bombs that are small on the
// wire and enormous once decoded or endless to decode.

#include "common/picture-check.h"

#include <memory-fixtures.h>
#include <test-env.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <QtTest>

#include <memory>

using qCommon::PictureFormat;
using qCommon::PictureFormats;

// QTest columns and QFETCH store values in a QVariant, which needs the type declared; the macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(PictureFormats)

namespace {

// What a page takes as a picture and what it takes as an icon. PNG is in both, so the rows for
// refused formats use JPEG-and-PNG against ICO content, or a format in neither set.
constexpr PictureFormats kPicture = PictureFormat::Png | PictureFormat::Jpeg;
constexpr PictureFormats kIcon = PictureFormat::Ico | PictureFormat::Png;

QByteArray smallPng(int width, int height)
{
    return memory::plainPicture(width, height, "PNG");
}

// Qt writes no GIF: a hand-made one, 16 x 16, of one colour.
QByteArray gif()
{
    return QByteArray("GIF89a\x10\x00\x10\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                    "\x2c\x00\x00\x00\x00\x10\x00\x10\x00\x00\x02\x02\x84\x51\x00\x3b", 38);
}

// The PNG with `chunk` put before its end (or after its header).
QByteArray withChunk(const QByteArray &png, const QByteArray &chunk, bool afterHeader = false)
{
    // A PNG begins with 8 bytes of signature and an IHDR chunk of 25 (length 4, type 4, data 13,
    // CRC 4), and ends with an empty IEND chunk of 12. The second place holds only if nothing
    // follows IEND.
    QByteArray out = png;
    out.insert(afterHeader ? 8 + 25 : out.size() - 12, chunk);
    return out;
}

// The types of a PNG's chunks, in order (walked by their lengths).
QStringList chunkTypes(const QByteArray &png, int at = 8)
{
    QStringList types;
    // A chunk takes 12 bytes besides its data, so fewer than 12 left can't be one. From 8, an IHDR
    // with a length of 13 leads to 8 + 12 + 13 = 33.
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        types << QString::fromLatin1(png.mid(at + 4, 4));
        at += 12 + int(length);
    }
    return types;
}

// An animated PNG: its default image, and one more frame.
QByteArray animatedPng()
{
    const QByteArray png = memory::blankGreyPng(32, 32);
    // The frame count is big-endian in the first four bytes, so its low byte is at index 3.
    QByteArray control(8, '\0');
    control[3] = 2;  // frames
    QByteArray frame(26, '\0');
    // The frame's width and height follow a sequence number of four bytes, hence the offsets 4 and
    // 8.
    qToBigEndian<quint32>(32, frame.data() + 4);
    qToBigEndian<quint32>(32, frame.data() + 8);
    // acTL has to stand before the image data to mark the file as animated, so it goes right
    // behind the header; the frame's own chunks go before the end.
    QByteArray out = withChunk(png, memory::pngChunk("acTL", control), true);
    // fdAT: a sequence number, then image data.
    const QByteArray data = memory::blankGreyPng(32, 32).mid(8 + 25 + 8);
    out = withChunk(out, memory::pngChunk("fcTL", frame) + memory::pngChunk("fdAT", QByteArray(4, '\0') + data));
    return out;
}

// 40 entries of 16 x 16 make 10240 pixels, far below the icon limit of 1048576, so the number of
// entries is what gets such a file refused.
QList<memory::IconEntry> manyEntries(int count)
{
    QList<memory::IconEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.append({QSize(16, 16), smallPng(16, 16)});
    return entries;
}

} // namespace

class TestPictureCheck : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void realPixelsDecide_data();
    void realPixelsDecide();
    void keptPictureHoldsOnlyWhatDraws_data();
    void keptPictureHoldsOnlyWhatDraws();
    void linkIsNotAPicture();

private:
    // Made anew for each row, so files of the same name from different rows don't meet.
    std::unique_ptr<TestEnv> env;
};

// QtTest calls a _data slot before this, so the rows below hold their content as bytes and the
// test itself writes the file.
void TestPictureCheck::init()
{
    env = std::make_unique<TestEnv>();
}

// Each row pairs a payload with limits and the exact reason expected, which ties a refusal to the
// right check: a picture turned down for something else fails the row.
void TestPictureCheck::realPixelsDecide_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("name");  // the name plays no part
    QTest::addColumn<PictureFormats>("accepted");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<qint64>("maxPixels");
    QTest::addColumn<QString>("reason");  // empty: accepted
    QTest::addColumn<QSize>("size");      // what the check finds, and Qt decodes

    const qint64 mib = 1024 * 1024;
    // 16777216 pixels for a page's picture and 1048576 for an icon, the numbers that appear in the
    // reasons below.
    const qint64 page = 4096 * 4096;
    const qint64 icon = 1024 * 1024;
    // 400000000 pixels, about 24 times what a page allows, in a file that stays within the byte
    // limit, so the pixel count has to catch it.
    const QByteArray bomb = memory::blankGreyPng(20000, 20000);

    QTest::newRow("small PNG") << smallPng(64, 48) << "a.png" << kPicture << 8 * mib << page << "" << QSize(64, 48);
    // 64 x 48 is 3072, so a limit of 3071 is passed by a single pixel.
    QTest::newRow("PNG one pixel too many") << smallPng(64, 48) << "a.png" << kPicture << 8 * mib << qint64(64 * 48 - 1)
                                            << "picture of 64x48 pixels exceeds the limit of 3071 pixels" << QSize();
    QTest::newRow("PNG of 20000 x 20000") << bomb << "bomb.png" << kPicture << 8 * mib << page
                                          << "picture of 20000x20000 pixels exceeds the limit of 16777216 pixels" << QSize();
    QTest::newRow("PNG named as a JPEG") << smallPng(30, 20) << "a.jpg" << kPicture << 8 * mib << page << ""
                                         << QSize(30, 20);
    QTest::newRow("JPEG") << memory::greyJpeg(64, 48) << "b.jpg" << kPicture << 8 * mib << page << "" << QSize(64, 48);
    // The third argument is the size written into the frame header; it is refused on that alone,
    // whatever the scan holds.
    QTest::newRow("JPEG declaring 20000 x 20000") << memory::greyJpeg(64, 48, QSize(20000, 20000)) << "b.jpg" << kPicture
                                                  << 8 * mib << page
                                                  << "picture of 20000x20000 pixels exceeds the limit of 16777216 pixels"
                                                  << QSize();
    // A frame header's bytes inside metadata are not the frame header.
    QTest::newRow("JPEG with a small frame header in its metadata")
        << memory::greyJpeg(64, 48, QSize(20000, 20000), true) << "c.jpg" << kPicture << 8 * mib << page
        << "picture of 20000x20000 pixels exceeds the limit of 16777216 pixels" << QSize();
    // Metadata with a frame header in it is no reason to refuse as long as the real frame fits.
    QTest::newRow("JPEG metadata and its real frame") << memory::greyJpeg(64, 48, QSize(), true) << "d.jpg" << kPicture
                                                      << 8 * mib << page << "" << QSize(64, 48);

    // The directory says 256 x 256; the embedded PNG is what the decoder makes.
    const QByteArray icoBomb = memory::icoFile({{QSize(0, 0), bomb}});
    QTest::newRow("ICO listing 256 x 256, holding a PNG of 20000 x 20000")
        << icoBomb << "icon.ico" << kIcon << 4 * mib << icon
        << "picture of 20000x20000 pixels exceeds the limit of 1048576 pixels" << QSize();
    // The images are added up: 64 x 64 is 4096, and with 400000000 that makes the 400004096 of the
    // message. Checking the first image alone would let this through.
    QTest::newRow("ICO of a small picture among a bomb")
        << memory::icoFile({{QSize(64, 64), smallPng(64, 64)}, {QSize(0, 0), bomb}}) << "icon.ico" << kIcon << 4 * mib
        << icon << "2 pictures of 400004096 pixels together exceed the limit of 1048576 pixels" << QSize();
    // Together 4096 + 1024 = 5120 pixels, within the limit; the size reported is that of the
    // larger image.
    QTest::newRow("ICO of a PNG and a bitmap")
        << memory::icoFile({{QSize(64, 64), smallPng(64, 64)}, {QSize(32, 32), memory::iconBitmap(32, 32)}})
        << "icon.ico" << kIcon << 4 * mib << icon << "" << QSize(64, 64);
    // The size found is that of the PNG, 200 x 100, not the 16 x 16 of the directory.
    QTest::newRow("ICO listing a size its PNG has not")
        << memory::icoFile({{QSize(16, 16), smallPng(200, 100)}}) << "icon.ico" << kIcon << 4 * mib << icon << ""
        << QSize(200, 100);
    QTest::newRow("ICO of 40 entries")
        << memory::icoFile(manyEntries(40)) << "icon.ico" << kIcon
        << 4 * mib << icon << "ICO of 40 entries (at most 32)" << QSize();
    QByteArray beyond = memory::icoFile({{QSize(16, 16), smallPng(16, 16)}});
    // The directory still lists the full length, so the entry now ends 10 bytes behind the end of
    // the file.
    beyond.chop(10);
    QTest::newRow("ICO entry beyond its end") << beyond << "icon.ico" << kIcon << 4 * mib << icon
                                              << "ICO entry 0 lies outside the file" << QSize();
    QTest::newRow("ICO where a page wants a picture")
        << memory::icoFile({{QSize(16, 16), smallPng(16, 16)}}) << "banner.png" << kPicture << 8 * mib << page
        << "not a picture of the formats accepted here (PNG, JPEG)" << QSize();

    // Formats no page needs, whatever they are called.
    QTest::newRow("MNG of 20000 x 20000") << memory::blankMng(20000, 20000) << "banner.png" << kPicture << 8 * mib
                                          << page << "not a picture of the formats accepted here (PNG, JPEG)" << QSize();
    QTest::newRow("MNG as an icon") << memory::blankMng(20000, 20000) << "icon.mng" << kIcon << 4 * mib << icon
                                    << "not a picture of the formats accepted here (PNG, ICO)" << QSize();
    QTest::newRow("GIF") << gif() << "a.gif" << kPicture << 8 * mib << page
                         << "not a picture of the formats accepted here (PNG, JPEG)" << QSize();
    QTest::newRow("text") << QByteArray("not a picture at all") << "a.png" << kPicture << 8 * mib << page
                          << "not a picture of the formats accepted here (PNG, JPEG)" << QSize();
    // The same 20 bytes as in the row before, but now the reason is the length: the byte limit is
    // judged before the content is recognised.
    QTest::newRow("file too large") << QByteArray("not a picture at all") << "a.png" << kPicture << qint64(4) << page
                                    << "file of 20 bytes exceeds the limit of 4" << QSize();
    QByteArray cut = smallPng(64, 48);
    // 20 bytes hold the signature, the length and type of IHDR, and the first 4 bytes of its data,
    // so it is known as a PNG but has no full size.
    cut.truncate(20);
    QTest::newRow("PNG cut before its header") << cut << "a.png" << kPicture << 8 * mib << page
                                               << "PNG cut short before its header" << QSize();

    // Every byte a decoder reads, not only the header.
    const QByteArray grey = memory::blankGreyPng(64, 48);
    // Accepted, since text draws nothing: taking the picture in drops these chunks and does not
    // inflate them.
    QTest::newRow("PNG of 50 text chunks inflating to 395 MB")
        << memory::textBombPng(64, 64, 50) << "text.png" << kPicture << 8 * mib << page << "" << QSize(64, 64);
    // The last 12 bytes are the IEND chunk, so all image data is there and just the end is absent.
    QTest::newRow("PNG cut short before its end")
        << grey.left(grey.size() - 12) << "a.png" << kPicture << 8 * mib << page << "PNG cut short before its end" << QSize();
    QByteArray damaged = grey;
    // 8 + 25 is where IDAT begins and its data start 8 bytes on, so this flips one bit in the
    // third data byte. Length and type stay right, and only the CRC can tell.
    damaged[8 + 25 + 10] = char(damaged.at(8 + 25 + 10) ^ 0x40);
    QTest::newRow("PNG with damaged image data") << damaged << "a.png" << kPicture << 8 * mib << page
                                                 << "PNG chunk IDAT damaged (its CRC does not match)" << QSize();
    // A capital first letter marks a PNG chunk as critical: a decoder that doesn't know it may not
    // skip it. Dropping it could change what is drawn, so the picture is refused instead.
    QTest::newRow("PNG with a chunk no decoder reads")
        << withChunk(grey, memory::pngChunk("QXRT", "drawn?")) << "a.png" << kPicture << 8 * mib << page
        << "PNG chunk QXRT no decoder here reads" << QSize();
    QTest::newRow("animated PNG: its default image") << animatedPng() << "a.png" << kPicture << 8 * mib << page << ""
                                                     << QSize(32, 32);
    // 64 fill bytes in a run are still accepted; the next row goes far over that and is refused
    // although its picture is just as small.
    QTest::newRow("JPEG with 64 fill bytes") << memory::fillJpeg(64, 48, 64) << "a.jpg" << kPicture << 8 * mib << page
                                             << "" << QSize(64, 48);
    QTest::newRow("JPEG with 1 MiB of fill bytes")
        << memory::fillJpeg(64, 48, 1024 * 1024) << "a.jpg" << kPicture << 8 * mib << page
        << "JPEG with a run of more than 64 fill bytes" << QSize();
    QTest::newRow("progressive JPEG") << memory::manyScanJpeg(64, 48, 0) << "a.jpg" << kPicture << 8 * mib << page << ""
                                      << QSize(64, 48);
    // Each scan makes a decoder go over the picture again, so 200 of them are much work for a
    // small size; the bound is 64.
    QTest::newRow("progressive JPEG of 200 scans") << memory::manyScanJpeg(64, 48, 200) << "a.jpg" << kPicture
                                                   << 8 * mib << page << "JPEG of more than 64 scans" << QSize();
    const QByteArray jpeg = memory::greyJpeg(64, 48);
    // The last two bytes are the end marker.
    QTest::newRow("JPEG cut short before its end")
        << jpeg.left(jpeg.size() - 2) << "a.jpg" << kPicture << 8 * mib << page << "JPEG cut short before its end" << QSize();
    QTest::newRow("ICO of a PNG with text chunks and a bitmap")
        << memory::icoFile({{QSize(64, 64), memory::textBombPng(64, 64, 20)}, {QSize(32, 32), memory::iconBitmap(32, 32)}})
        << "icon.ico" << kIcon << 4 * mib << icon << "" << QSize(64, 64);
}

void TestPictureCheck::realPixelsDecide()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    QFETCH(PictureFormats, accepted);
    QFETCH(qint64, maxBytes);
    QFETCH(qint64, maxPixels);
    QFETCH(QString, reason);
    QFETCH(QSize, size);

    // The file carries the row's name, and "PNG named as a JPEG" passes because nothing is judged
    // by the extension.
    const QString path = TestEnv::writeFile(env->path() + QStringLiteral("/") + name, content);
    // The peak is reset after the content was built and written, or memory used for that, or by
    // earlier rows, would be counted against the check.
    QVERIFY(memory::resetPeak());
    const qint64 before = memory::statusKib("VmRSS:");
    QString why;
    QSize found;
    // As a download's check takes it in.
    QCOMPARE(qCommon::admitPicture(path, accepted, maxBytes, maxPixels, &why, &found), reason.isEmpty());
    // For an accepted picture the reason has to be empty as well, since such rows expect an empty
    // string.
    QCOMPARE(why, reason);
    // Walked, never decoded nor held whole.
    QVERIFY(memory::statusKib("VmHWM:") - before < 16 * 1024);
    // A refused row ends here: the file isn't to be used, so there is nothing to decode.
    if (!reason.isEmpty())
        return;
    QCOMPARE(found, size);
    // What was kept passes the check of a kept picture as it stands.
    QVERIFY2(qCommon::pictureWithinBounds(path, accepted, maxBytes, maxPixels, &why, &found), qPrintable(why));
    QCOMPARE(found, size);
    // What the check found is what Qt decodes (for an icon, its largest image).
    QImageReader reader(path);
    // Starts at -1 x -1, whose product is 1, so an image counts from two pixels up; the rows here
    // are all larger.
    QSize decoded;
    // Reads before it moves on, as the reader already stands at the first image; a format with one
    // image ends the loop after one round.
    do {
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        if (qint64(image.width()) * image.height() > qint64(decoded.width()) * decoded.height())
            decoded = image.size();
    } while (reader.jumpToNextImage());
    QCOMPARE(decoded, size);
}

// Each picture here carries something beyond what draws, so the test can count on it being refused
// as it came and being shorter afterwards.
void TestPictureCheck::keptPictureHoldsOnlyWhatDraws_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<PictureFormats>("accepted");
    QTest::addColumn<QStringList>("kept");  // a PNG's chunks, or an ICO's first entry's

    const QStringList plain{"IHDR", "IDAT", "IEND"};
    QTest::newRow("PNG with text chunks") << memory::textBombPng(16, 16, 3) << kPicture << plain;
    QTest::newRow("PNG as Qt writes it, with text") << memory::plainPicture(8, 8, "PNG", "a text") << kPicture << plain;
    QTest::newRow("animated PNG") << animatedPng() << kPicture << plain;
    const QByteArray grey = memory::blankGreyPng(16, 16);
    // Lengths are given because the data contain zero bytes. In iCCP a name, a zero and a
    // compression method come before the zlib data, and mid(4) takes off the length that
    // qCompress() puts in front.
    const QByteArray colours = memory::pngChunk("gAMA", QByteArray("\0\0\xb1\x8f", 4))
                               + memory::pngChunk("iCCP", QByteArray("profile\0\0", 9) + qCompress("icc").mid(4))
                               + memory::pngChunk("sRGB", QByteArray(1, '\0'));
    // iCCP goes and gAMA and sRGB stay: the profile is compressed data of any length, the other
    // two have a fixed size.
    QTest::newRow("PNG with colour chunks: the fixed ones stay")
        << withChunk(grey, colours, true) << kPicture << QStringList{"IHDR", "gAMA", "sRGB", "IDAT", "IEND"};
    QTest::newRow("PNG with what follows its end") << grey + QByteArray(100, 'x') << kPicture << plain;
    // An empty list skips the comparison of chunks; the result is then held against
    // drawingPartsOf() and the decoded images.
    QTest::newRow("ICO of a PNG with text chunks")
        << memory::icoFile({{QSize(32, 32), memory::iconBitmap(32, 32)}, {QSize(16, 16), memory::textBombPng(16, 16, 3)}})
        << kIcon << QStringList();
    QTest::newRow("JPEG with metadata, comments and fill")
        << memory::fillJpeg(64, 48, 10) + QByteArray("after the end") << kPicture << QStringList();
}

// Follows one file through refusal, admission and a second check. admitPicture() rewrites the file
// in place, so the order of the calls matters and the original content has to come from the row.
void TestPictureCheck::keptPictureHoldsOnlyWhatDraws()
{
    QFETCH(QByteArray, content);
    QFETCH(PictureFormats, accepted);
    QFETCH(QStringList, kept);

    const QString path = TestEnv::writeFile(env->path() + QStringLiteral("/picture"), content);
    QString why;
    // Kept as it came, it is refused; taken in, it is cut to what draws.
    QVERIFY(!qCommon::pictureWithinBounds(path, accepted, 8 << 20, 4096 * 4096, &why));
    QVERIFY2(why.startsWith(QLatin1String("picture holding ")), qPrintable(why));
    QVERIFY2(qCommon::admitPicture(path, accepted, 8 << 20, 4096 * 4096, &why), qPrintable(why));
    QVERIFY2(qCommon::pictureWithinBounds(path, accepted, 8 << 20, 4096 * 4096, &why), qPrintable(why));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.size() < content.size());
    // The file on disk and the same cut made in memory have to agree to the byte.
    QCOMPARE(written, qCommon::drawingPartsOf(content, accepted));
    if (!kept.isEmpty())
        QCOMPARE(chunkTypes(written), kept);
    // The JPEG start marker selects this part, so PNG and ICO rows pass it by.
    if (written.startsWith("\xff\xd8")) {
        // SOI, APP0, tables, frame, scan, EOI: no fill, no comment, nothing after the end.
        QVERIFY(!written.contains(QByteArray("\xff\xff", 2)));
        QVERIFY(written.endsWith(QByteArray("\xff\xd9", 2)));
    }
    // Every image still decodes, as it did.
    QImageReader reader(path);
    // Written to a second file, because the first now holds the cut version.
    QImageReader original(TestEnv::writeFile(env->path() + QStringLiteral("/original"), content));
    int images = 0;
    do {
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        // Cutting must not change a pixel, so this compares whole images and not just their sizes.
        QCOMPARE(image, original.read());
        // Both readers have to stay at the same image; the second moves on only if the first did,
        // and the count below shows whether either stopped early.
        ++images;
    } while (reader.jumpToNextImage() && original.jumpToNextImage());
    // imageCount() may be 0 for a format that doesn't tell it, which still means one image.
    QCOMPARE(images, qMax(1, reader.imageCount()));
}

// The target is a small valid PNG well within the limits, so the refusal can come from nothing but
// the link. A directory gets the same reason.
void TestPictureCheck::linkIsNotAPicture()
{
    const QString target = TestEnv::writeFile(env->path() + QStringLiteral("/target.png"), smallPng(8, 8));
    const QString link = env->path() + QStringLiteral("/link.png");
    QVERIFY(QFile::link(target, link));
    QString why;
    QVERIFY(!qCommon::pictureWithinBounds(link, kPicture, 1024 * 1024, 4096 * 4096, &why));
    QCOMPARE(why, QStringLiteral("not a regular file"));
    QVERIFY(!qCommon::pictureWithinBounds(env->path(), kPicture, 1024 * 1024, 4096 * 4096, &why));
    QCOMPARE(why, QStringLiteral("not a regular file"));
}

// QImage and QImageReader work under a QCoreApplication, so no display is needed here either.
QTEST_GUILESS_MAIN(TestPictureCheck)
#include "test-picture-check.moc"

// The bound of pictures from outside: what a decoder will really allocate, read from the
// headers of the payload (an ICO's embedded PNG, a JPEG's frame header reached segment by
// segment), only for the formats a page needs, recognised by content. Pictures made here:
// small ones Qt decodes to the very size the check finds, and bombs that are small on the
// wire and enormous once decoded.

#include "common/picture-check.h"

#include <memory-fixtures.h>
#include <test-env.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtTest>

#include <memory>

using qCommon::PictureFormat;
using qCommon::PictureFormats;

Q_DECLARE_METATYPE(PictureFormats)

namespace {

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
    void linkIsNotAPicture();

private:
    std::unique_ptr<TestEnv> env;
};

void TestPictureCheck::init()
{
    env = std::make_unique<TestEnv>();
}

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
    const qint64 page = 4096 * 4096;
    const qint64 icon = 1024 * 1024;
    const QByteArray bomb = memory::blankGreyPng(20000, 20000);

    QTest::newRow("small PNG") << smallPng(64, 48) << "a.png" << kPicture << 8 * mib << page << "" << QSize(64, 48);
    QTest::newRow("PNG one pixel too many") << smallPng(64, 48) << "a.png" << kPicture << 8 * mib << qint64(64 * 48 - 1)
                                            << "picture of 64x48 pixels exceeds the limit of 3071 pixels" << QSize();
    QTest::newRow("PNG of 20000 x 20000") << bomb << "bomb.png" << kPicture << 8 * mib << page
                                          << "picture of 20000x20000 pixels exceeds the limit of 16777216 pixels" << QSize();
    QTest::newRow("PNG named as a JPEG") << smallPng(30, 20) << "a.jpg" << kPicture << 8 * mib << page << ""
                                         << QSize(30, 20);
    QTest::newRow("JPEG") << memory::greyJpeg(64, 48) << "b.jpg" << kPicture << 8 * mib << page << "" << QSize(64, 48);
    QTest::newRow("JPEG declaring 20000 x 20000") << memory::greyJpeg(64, 48, QSize(20000, 20000)) << "b.jpg" << kPicture
                                                  << 8 * mib << page
                                                  << "picture of 20000x20000 pixels exceeds the limit of 16777216 pixels"
                                                  << QSize();
    // A frame header's bytes inside metadata are not the frame header.
    QTest::newRow("JPEG with a small frame header in its metadata")
        << memory::greyJpeg(64, 48, QSize(20000, 20000), true) << "c.jpg" << kPicture << 8 * mib << page
        << "picture of 20000x20000 pixels exceeds the limit of 16777216 pixels" << QSize();
    QTest::newRow("JPEG metadata and its real frame") << memory::greyJpeg(64, 48, QSize(), true) << "d.jpg" << kPicture
                                                      << 8 * mib << page << "" << QSize(64, 48);

    // The directory says 256 x 256; the embedded PNG is what the decoder makes.
    const QByteArray icoBomb = memory::icoFile({{QSize(0, 0), bomb}});
    QTest::newRow("ICO listing 256 x 256, holding a PNG of 20000 x 20000")
        << icoBomb << "icon.ico" << kIcon << 4 * mib << icon
        << "picture of 20000x20000 pixels exceeds the limit of 1048576 pixels" << QSize();
    QTest::newRow("ICO of a small picture among a bomb")
        << memory::icoFile({{QSize(64, 64), smallPng(64, 64)}, {QSize(0, 0), bomb}}) << "icon.ico" << kIcon << 4 * mib
        << icon << "2 pictures of 400004096 pixels together exceed the limit of 1048576 pixels" << QSize();
    QTest::newRow("ICO of a PNG and a bitmap")
        << memory::icoFile({{QSize(64, 64), smallPng(64, 64)}, {QSize(32, 32), memory::iconBitmap(32, 32)}})
        << "icon.ico" << kIcon << 4 * mib << icon << "" << QSize(64, 64);
    QTest::newRow("ICO listing a size its PNG has not")
        << memory::icoFile({{QSize(16, 16), smallPng(200, 100)}}) << "icon.ico" << kIcon << 4 * mib << icon << ""
        << QSize(200, 100);
    QTest::newRow("ICO of 40 entries")
        << memory::icoFile(manyEntries(40)) << "icon.ico" << kIcon
        << 4 * mib << icon << "ICO of 40 entries (at most 32)" << QSize();
    QByteArray beyond = memory::icoFile({{QSize(16, 16), smallPng(16, 16)}});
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
    QTest::newRow("file too large") << QByteArray("not a picture at all") << "a.png" << kPicture << qint64(4) << page
                                    << "file of 20 bytes exceeds the limit of 4" << QSize();
    QByteArray cut = smallPng(64, 48);
    cut.truncate(20);
    QTest::newRow("PNG cut before its header") << cut << "a.png" << kPicture << 8 * mib << page
                                               << "PNG cut short before its header" << QSize();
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

    const QString path = TestEnv::writeFile(env->path() + QStringLiteral("/") + name, content);
    QVERIFY(memory::resetPeak());
    const qint64 before = memory::statusKib("VmRSS:");
    QString why;
    QSize found;
    QCOMPARE(qCommon::pictureWithinBounds(path, accepted, maxBytes, maxPixels, &why, &found), reason.isEmpty());
    QCOMPARE(why, reason);
    // Only headers were read.
    QVERIFY(memory::statusKib("VmHWM:") - before < 16 * 1024);
    if (!reason.isEmpty())
        return;
    QCOMPARE(found, size);
    // What the check found is what Qt decodes (for an icon, its largest image).
    QImageReader reader(path);
    QSize decoded;
    do {
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        if (qint64(image.width()) * image.height() > qint64(decoded.width()) * decoded.height())
            decoded = image.size();
    } while (reader.jumpToNextImage());
    QCOMPARE(decoded, size);
}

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

QTEST_GUILESS_MAIN(TestPictureCheck)
#include "test-picture-check.moc"

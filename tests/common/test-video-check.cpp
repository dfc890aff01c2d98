// The bound of videos from outside: only MP4 and AVI, recognised by content, in a video
// codec the page plays, their coded and presented sizes read from the container's own
// headers and bounded like a picture's; the headers walked with bounded counts and depth.
// Files made here box by box, each hostile row bending one part of a well-formed one.

#include "common/video-check.h"

#include <memory-fixtures.h>
#include <test-env.h>
#include <video-fixtures.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace videos;

namespace {

// Feeds containers assembled in memory to qCommon::videoWithinBounds and qCommon::readVideoFacts,
// and compares the verdict, the reason and the size found. The rows of containerHeadersDecide_data
// carry the bytes and the expected outcome; containerHeadersDecide checks them once as a file and
// once through a QBuffer. The remaining tests cover what such a row cannot express: properties of
// the path itself, a file from another writer, and the time a check takes. Refusals are recognised
// by a fragment of their text, so rewording a reason in the checker means changing the rows that
// quote it.
constexpr qint64 kMaxBytes = 48 * 1024 * 1024;
// 16777216 pixels, and the bound is inclusive: 4096x4096 passes, while 4097x4096 has 4096 pixels
// too many and is refused.
constexpr qint64 kMaxPixels = 4096 * 4096;

// MP4 stores its numbers big-endian, so sizes written by hand in the rows go through here whatever
// the byte order of the host.
QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Gives the track header (presented size) and the sample entry (coded size) the same value. Rows
// that need the two to differ build the track from its parts.
QByteArray videoTrack(QSize size, const char *codec = "avc1")
{
    return trak(tkhd(size), hdlr("vide"), stsd({visualEntry(codec, size)}));
}

QByteArray soundTrack()
{
    return trak(tkhd(QSize(0, 0)), hdlr("soun"), stsd({box("mp4a", QByteArray(28, '\0'))}));
}

// `levels` boxes of `type`, each holding the next, the innermost `inner`.
QByteArray nested(const char *type, int levels, const QByteArray &inner = QByteArray())
{
    // The headers are written one after another, outermost first, and nest only through their
    // sizes: three levels around nothing give 24, 16 and 8. This keeps the work linear, where
    // wrapping level by level would copy the content each time, too slow for the million levels
    // used below.
    QByteArray content;
    content.reserve(levels * 8 + inner.size());
    for (int level = 0; level < levels; ++level)
        content += be32(quint32(8 * (levels - level) + inner.size())) + QByteArray(type, 4);
    return content + inner;
}

} // namespace

class TestVideoCheck : public QObject
{
    Q_OBJECT

private slots:
    void containerHeadersDecide_data();
    void containerHeadersDecide();
    void boundsOfTheFile();
    void standInNewsVideoAccepted();
    void hostileHeadersReadQuickly();
};

void TestVideoCheck::containerHeadersDecide_data()
{
    // A refused row leaves the size as QSize(), which is invalid.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("refusal");  // part of the reason; empty: accepted
    QTest::addColumn<QSize>("size");       // the size found, when accepted

    const QSize hd(1920, 1080);
    const QByteArray track = videoTrack(hd);

    // Accepted.
    QTest::newRow("MP4, H.264 1920x1080") << mp4(hd) << QString() << hd;
    // Exactly at kMaxPixels, the largest square still accepted.
    QTest::newRow("MP4, HEVC at the bound 4096x4096") << mp4(QSize(4096, 4096), "hvc1") << QString() << QSize(4096, 4096);
    QTest::newRow("MP4, VP9 beside a sound track") << mp4With({soundTrack(), videoTrack(hd, "vp09")}) << QString() << hd;
    // The movie header may follow the media data, so the check has to step over "mdat" instead of
    // expecting "moov" right after "ftyp".
    QTest::newRow("MP4, movie header after the media data")
        << ftyp() + box("mdat", QByteArray(4096, '\0')) + moov({track}) << QString() << hd;
    // A 32-bit size of 1 means that the real size follows the type as 64 bits. Here it is 0x18 =
    // 24: 4 + 4 + 8 bytes of header and 8 of data. The explicit length 8 keeps the zero bytes in
    // the literal.
    QTest::newRow("MP4, media data of a 64-bit size")
        << ftyp() + moov({track}) + be32(1) + "mdat" + QByteArray("\0\0\0\0\0\0\0\x18", 8) + QByteArray(8, '\0')
        << QString() << hd;
    // Size 0 lets a box run to the end of the file, which is accepted at the top level only; the
    // row with size 0 inside the movie is refused.
    QTest::newRow("MP4, last box running to the end (size 0)")
        << ftyp() + moov({track}) + be32(0) + "mdat" + QByteArray(100, '\0') << QString() << hd;
    QTest::newRow("MP4, track header of version 1")
        << mp4With({trak(tkhd(hd, 1), hdlr("vide"), stsd({visualEntry("avc1", hd)}))}) << QString() << hd;
    // Forty bytes of metadata pass; the row with 100 KiB of it is refused.
    QTest::newRow("MP4, small metadata") << mp4With({track, box("udta", box("\xa9too", QByteArray(40, 'x')))})
                                        << QString() << hd;
    QTest::newRow("AVI, I420 640x360") << avi(QSize(640, 360)) << QString() << QSize(640, 360);
    QTest::newRow("AVI, uncompressed RGB") << avi(QSize(320, 240), "") << QString() << QSize(320, 240);
    QTest::newRow("AVI, H.264 with sound")
        << aviWith(hd, {strl("vids", "H264", hd), strl("auds", "", QSize())}) << QString() << hd;
    // A negative height marks rows stored top-down. The size reported is its magnitude, so -48
    // comes back as 48.
    QTest::newRow("AVI, top-down (negative height)")
        << aviWith(QSize(64, 48), {strl("vids", "I420", QSize(64, -48))}) << QString() << QSize(64, 48);

    // Pictures and other containers served as videos.
    QTest::newRow("PNG bomb, 20000x20000") << memory::blankGreyPng(20000, 20000) << "not a video" << QSize();
    QTest::newRow("PNG whose header says 65535x65535") << pngHeaderOnly(QSize(65535, 65535)) << "not a video" << QSize();
    QTest::newRow("JPEG") << memory::plainPicture(64, 48, "JPEG") << "not a video" << QSize();
    QTest::newRow("Matroska header") << QByteArray("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01", 9) + QByteArray(64, '\0')
                                     << "not a video" << QSize();
    // These four bytes open like an AVI, but the length is refused before the content is judged.
    QTest::newRow("a few bytes") << QByteArray("RIFF") << "too short" << QSize();
    QTest::newRow("empty") << QByteArray() << "too short" << QSize();

    // Sizes.
    QTest::newRow("MP4 coded at 4097x4096") << mp4(QSize(4097, 4096)) << "exceeds the limit" << QSize();
    QTest::newRow("MP4 coded at 65535x65535") << mp4(QSize(65535, 65535)) << "exceeds the limit" << QSize();
    // The coded size is harmless here and only the track header is too large, so both sizes have
    // to be bounded. The AVI row presented at 40000x40000 does the same with the main header.
    QTest::newRow("MP4 presented at 65535x65535, coded small")
        << mp4With({trak(tkhd(QSize(65535, 65535)), hdlr("vide"), stsd({visualEntry("avc1", hd)}))})
        << "exceeds the limit" << QSize();
    // The first entry is within bounds, so a check that stopped there would miss the second. The
    // next row repeats this with whole tracks.
    QTest::newRow("MP4, a second entry coded at 16384x16384")
        << mp4With({trak(tkhd(hd), hdlr("vide"), stsd({visualEntry("avc1", hd), visualEntry("avc1", QSize(16384, 16384))}))})
        << "exceeds the limit" << QSize();
    QTest::newRow("MP4, a second video track at 8192x8192") << mp4With({track, videoTrack(QSize(8192, 8192))})
                                                           << "exceeds the limit" << QSize();
    // Zero pixels would slip under any upper bound, so an empty size needs a refusal of its own.
    QTest::newRow("MP4 coded at 0x0") << mp4(QSize(0, 0)) << "coded at 0x0" << QSize();
    QTest::newRow("AVI coded at 65535x65535") << avi(QSize(65535, 65535), "I420", 0) << "exceeds the limit" << QSize();
    QTest::newRow("AVI presented at 40000x40000, coded small")
        << aviWith(QSize(40000, 40000), {strl("vids", "I420", QSize(64, 48))}) << "exceeds the limit" << QSize();
    // The magnitude 2147483648 does not fit in an int, so plain negation would overflow. Taken in
    // a wider type it gives 64 * 2147483648 pixels, far over the limit.
    QTest::newRow("AVI, height of INT_MIN")
        << aviWith(QSize(64, 48), {strl("vids", "I420", QSize(64, int(0x80000000u)))}) << "exceeds the limit"
        << QSize();

    // Codecs and streams.
    QTest::newRow("MP4 of PNG frames") << mp4(QSize(64, 48), "png ") << "codec 'png '" << QSize();
    QTest::newRow("MP4 of Motion JPEG") << mp4(QSize(64, 48), "jpeg") << "codec 'jpeg'" << QSize();
    QTest::newRow("MP4, encrypted video") << mp4(QSize(64, 48), "encv") << "codec 'encv'" << QSize();
    QTest::newRow("AVI of Motion JPEG") << avi(QSize(64, 48), "MJPG", 0) << "codec 'MJPG'" << QSize();
    QTest::newRow("AVI of PNG frames") << avi(QSize(64, 48), "MPNG", 0) << "codec 'MPNG'" << QSize();
    QTest::newRow("MP4, sound only") << mp4With({soundTrack()}) << "without a video track" << QSize();
    // The video track is acceptable by itself; the extra track of another kind is enough to refuse
    // the whole file.
    QTest::newRow("MP4 with a subtitle track")
        << mp4With({track, trak(tkhd(QSize()), hdlr("text"), stsd({box("tx3g", QByteArray(40, '\0'))}))})
        << "kind 'text'" << QSize();
    QTest::newRow("AVI with a text stream") << aviWith(hd, {strl("vids", "I420", hd), strl("txts", "", QSize())})
                                            << "kind 'txts'" << QSize();
    QTest::newRow("AVI, sound only") << aviWith(hd, {strl("auds", "", QSize())}) << "without a video stream" << QSize();
    // One video track and 16 sound tracks make 17, the first count over the limit.
    QTest::newRow("MP4 of 17 tracks") << mp4With(QList<QByteArray>() << track << QVector<QByteArray>(16, soundTrack()).toList())
                                      << "more than 16 tracks" << QSize();

    // Structure.
    QTest::newRow("MP4 without a movie header") << ftyp() + box("mdat", QByteArray(64, '\0')) << "without a movie header"
                                                << QSize();
    // The second movie header describes a small, acceptable video, so it is refused for being
    // there at all and not for its size.
    QTest::newRow("MP4 with a second movie header") << mp4(hd) + moov({videoTrack(QSize(64, 48))})
                                                    << "second movie header" << QSize();
    // The payload is no real zlib stream: the box type alone decides, and nothing has to be
    // unpacked to reach the verdict.
    QTest::newRow("MP4 with a compressed movie header")
        << ftyp() + box("moov", box("cmov", box("dcom", "zlib") + box("cmvd", QByteArray(64, 'z')))) << "compressed movie header"
        << QSize();
    QTest::newRow("MP4, compressed movie header deep in metadata")
        << mp4With({track, box("udta", box("meta", box("cmov", QByteArray(8, '\0'))))}) << "compressed movie header" << QSize();
    // 102400 bytes in a single box, so the amount of metadata is what counts here, not the number
    // of boxes or their depth.
    QTest::newRow("MP4, metadata of 100 KiB (a cover picture)")
        << mp4With({track, box("udta", box("covr", QByteArray(100 * 1024, '\0')))}) << "metadata" << QSize();
    QTest::newRow("MP4, boxes nested 100000 deep")
        << mp4With({track, nested("udta", 100000)}) << "nested deeper" << QSize();
    // The innermost box holds a well-formed track, so the depth is the only reason to refuse.
    QTest::newRow("MP4, a track nested in tracks") << mp4With({nested("trak", 20, track)}) << "nested deeper" << QSize();
    QTest::newRow("MP4, moof loop 12 deep at the top") << mp4(hd) + nested("moof", 12) << "nested deeper" << QSize();
    // Each box is a bare header of 8 bytes, 160000 bytes in all: the file stays small and only the
    // number of boxes is over the limit.
    QTest::newRow("MP4, 20000 empty boxes at the top") << mp4(hd) + box("free", QByteArray()).repeated(20000)
                                                     << "more than" << QSize();
    // A box cannot be smaller than its 8 header bytes. Trusting such a size would set the next
    // read inside the header just read, and a size of 0 or less would never advance.
    QTest::newRow("MP4, box size 4, below its header") << mp4(hd) + be32(4) + "free" << "below its own header" << QSize();
    QTest::newRow("MP4, box size 0 inside the movie")
        << ftyp() + box("moov", be32(0) + "trak" + QByteArray(200, '\0')) << "without a size inside" << QSize();
    // The bytes spell 2^63 - 1, the largest qint64. Adding that to the offset of the box would
    // overflow, so it has to be compared with the bytes left instead.
    QTest::newRow("MP4, 64-bit size of 2^63")
        << mp4(hd) + be32(1) + "mdat" + QByteArray("\x7f\xff\xff\xff\xff\xff\xff\xff", 8) << "runs past its end"
        << QSize();
    // 8 would do for a box with a 32-bit size, but the 64-bit form has a header of 16 bytes.
    QTest::newRow("MP4, 64-bit size of 8, below its header")
        << mp4(hd) + be32(1) + "mdat" + QByteArray("\0\0\0\0\0\0\0\x08", 8) << "below its own header" << QSize();
    // Read as a signed 32-bit number this would be -1, so the size must be taken as unsigned.
    QTest::newRow("MP4, 32-bit size of 4 GiB - 1") << mp4(hd) + be32(0xFFFFFFFF) + "mdat" << "runs past its end"
                                                   << QSize();
    // The cut falls 200 bytes after "ftyp", while the size in the "moov" header still counts the
    // whole movie.
    QTest::newRow("MP4 cut inside its movie header") << mp4(hd).left(ftyp().size() + 200) << "runs past its end"
                                                     << QSize();
    // In a visual entry the width starts 24 bytes into the body, so these 20 bytes end before it.
    QTest::newRow("MP4, a visual entry cut short")
        << mp4With({trak(tkhd(hd), hdlr("vide"), stsd({box("avc1", QByteArray(20, '\0'))}))}) << "entry cut short"
        << QSize();
    // The last argument replaces the entry count: 2 is announced and one entry follows.
    QTest::newRow("MP4, a description counting more entries than it holds")
        << mp4With({trak(tkhd(hd), hdlr("vide"), stsd({visualEntry("avc1", hd)}, 2))}) << "fewer entries" << QSize();
    // 4294967294 entries are announced for one present. The expected reason differs from the row
    // above, so the count itself is refused before the entries are looked for.
    QTest::newRow("MP4, a description counting 4 billion entries")
        << mp4With({trak(tkhd(hd), hdlr("vide"), stsd({visualEntry("avc1", hd)}, 0xFFFFFFFELL))}) << "sample descriptions"
        << QSize();
    QTest::newRow("MP4, a video track without its description")
        << mp4With({trak(tkhd(hd), hdlr("vide"), QByteArray())}) << "without its sample description" << QSize();
    // Assembled with box() in order to put two "mdia" side by side in one track.
    QTest::newRow("MP4, a track with two media")
        << mp4With({box("trak", tkhd(hd) + box("mdia", hdlr("vide")) + box("mdia", hdlr("vide")))}) << "two 'mdia'"
        << QSize();
    QTest::newRow("AVI cut short") << avi(QSize(64, 48), "I420", 2).left(300) << "cut short" << QSize();
    // The chunk claims 4294967295 bytes and holds none; AVI sizes are little-endian, which makes
    // no difference for this value.
    QTest::newRow("AVI, a chunk of 4 GiB - 1")
        << aviWith(hd, {strl("vids", "I420", hd), QByteArray("JUNK\xff\xff\xff\xff", 8)}) << "runs past its end" << QSize();
    // 36 bytes in all: the RIFF size 0x1c = 28 leaves out its own 8-byte header. The sizes agree
    // with each other, so the only thing wrong is the "JUNK" chunk ahead of the header list.
    QTest::newRow("AVI, header list not first")
        << QByteArray("RIFF\x1c\0\0\0AVI JUNK\x04\0\0\0abcdLIST\x04\0\0\0hdrl", 36) << "header list first" << QSize();
    // The stream has its 56-byte "strh" but no "strf" chunk, where the coded size and the codec
    // would stand.
    QTest::newRow("AVI, a stream without its format")
        << aviWith(hd, {list("strl", {chunk("strh", QByteArray("vidsI420") + QByteArray(48, '\0'))})})
        << "without its header or format" << QSize();
    QTest::newRow("AVI, 20000 junk chunks in its header")
        << aviWith(hd, QList<QByteArray>{strl("vids", "I420", hd)} + QVector<QByteArray>(20000, chunk("JUNK", "")).toList())
        << "more than" << QSize();
}

void TestVideoCheck::containerHeadersDecide()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, refusal);
    QFETCH(QSize, size);

    TestEnv env;
    const QString path = TestEnv::writeFile(env.path() + QStringLiteral("/video"), content);
    QString reason;
    QSize found;
    const bool accepted = qCommon::videoWithinBounds(path, kMaxBytes, kMaxPixels, &reason, &found);
    if (refusal.isEmpty()) {
        QVERIFY2(accepted, qPrintable(reason));
        QCOMPARE(found, size);
    } else {
        QVERIFY2(!accepted, qPrintable(QStringLiteral("accepted at %1x%2").arg(found.width()).arg(found.height())));
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
        // A refusal must not leave a size behind that a caller could take for a valid one.
        QVERIFY(!found.isValid());
    }
    // The same content read from memory gives the same verdict.
    QBuffer buffer(&content);
    // The buffer works on content itself, which therefore has to outlive it unchanged.
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    qCommon::VideoFacts facts;
    QString memoryReason;
    const bool read = qCommon::readVideoFacts(&buffer, content.size(), &facts, &memoryReason);
    // readVideoFacts is given no pixel limit, so it succeeds on a video that is merely too large:
    // 4097x4096 is refused above and read here. For the other refusals both ways must give the
    // same text, such as the one naming codec 'png '.
    if (refusal.isEmpty() || reason.contains(QLatin1String("exceeds the limit")))
        QVERIFY2(read, qPrintable(memoryReason));
    else
        QCOMPARE(memoryReason, reason);
}

// Checked as the file: too large, a link, not a regular file.
void TestVideoCheck::boundsOfTheFile()
{
    TestEnv env;
    const QString video = TestEnv::writeFile(env.path() + QStringLiteral("/clip.mp4"), mp4(QSize(640, 360)));
    QString reason;
    // The same file passes with the normal bounds, so the refusals that follow come from the byte
    // limit and from the link, not from its content.
    QVERIFY2(qCommon::videoWithinBounds(video, kMaxBytes, kMaxPixels, &reason), qPrintable(reason));
    QVERIFY(!qCommon::videoWithinBounds(video, 100, kMaxPixels, &reason));
    QVERIFY2(reason.contains(QLatin1String("exceeds the limit of 100")), qPrintable(reason));

    // The link points to the video just accepted, so it is refused for being a link.
    const QString link = env.path() + QStringLiteral("/link.mp4");
    QVERIFY(QFile::link(video, link));
    QVERIFY(!qCommon::videoWithinBounds(link, kMaxBytes, kMaxPixels, &reason));
    QVERIFY2(reason.contains(QLatin1String("not a regular file")), qPrintable(reason));
    // The path of a directory; only the refusal is checked, not its wording.
    QVERIFY(!qCommon::videoWithinBounds(env.path(), kMaxBytes, kMaxPixels, &reason));
    QVERIFY(!qCommon::videoWithinBounds(env.path() + QStringLiteral("/missing.mp4"), kMaxBytes, kMaxPixels, &reason));
    QVERIFY2(reason.contains(QLatin1String("cannot be read")), qPrintable(reason));
}

// The stand-in news page's video, written by its own tool (uncompressed I420 in AVI, which
// the media backend here plays): a real file of another writer passes.
void TestVideoCheck::standInNewsVideoAccepted()
{
    const QString path = TestEnv::binDir() + QStringLiteral("/operator-service/news-media/background-night.avi");
    // An absent file fails the test with its path as the message instead of skipping it.
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    QString reason;
    QSize size;
    QVERIFY2(qCommon::videoWithinBounds(path, kMaxBytes, kMaxPixels, &reason, &size), qPrintable(reason));
    // The dimensions are left open, so the video can be made again in another size without
    // touching this test.
    QVERIFY2(size.width() > 0 && size.height() > 0, qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
}

// A file at the byte bound made of the smallest boxes or chunks, or one deep nest: the
// check reads a bounded part of it, through its window, in well under a second.
void TestVideoCheck::hostileHeadersReadQuickly()
{
    TestEnv env;
    // The boxes of the first file take kMaxBytes less 200 * 8 = 1600 bytes, which leaves room for
    // the MP4 in front: above the byte bound the file would be refused for its length and its
    // headers never walked. The nest and the junk chunks need 8 bytes a piece, about 8 MB each.
    const QList<QByteArray> files{
        mp4(QSize(64, 48)) + box("free", QByteArray()).repeated(int(kMaxBytes / 8) - 200),
        mp4With({nested("udta", 1000000)}),
        aviWith(QSize(64, 48), QList<QByteArray>{strl("vids", "I420", QSize(64, 48))}
                                   + QVector<QByteArray>(1000000, chunk("JUNK", "")).toList()),
    };
    for (const QByteArray &content : files) {
        const QString path = TestEnv::writeFile(env.path() + QStringLiteral("/hostile"), content);
        QElapsedTimer timer;
        // Started after the file is written, so only the check is timed.
        timer.start();
        QString reason;
        QVERIFY(!qCommon::videoWithinBounds(path, kMaxBytes, kMaxPixels, &reason));
        // Five seconds leave slack for a slow or busy machine; the elapsed time and the reason are
        // in the message if it takes longer.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms: %2").arg(timer.elapsed()).arg(reason)));
    }
}

QTEST_GUILESS_MAIN(TestVideoCheck)
#include "test-video-check.moc"

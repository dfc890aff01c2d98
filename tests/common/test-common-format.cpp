/*
 * Checks the qCommon helpers that turn byte counts, speeds, seconds and progress into text or
 * fractions, compute MD5 sums, convert colours, make ids and timestamps, and shorten text to a
 * pixel width. For the table-driven cases, a _data slot fills the rows and QtTest runs the slot of
 * the same name once per row. The file cases share one temporary directory, where initTestCase()
 * first writes two files from a fixed byte formula. Their expected sums are computed from that
 * formula again, so a file's size is enough to know its content.
 */
#include "common/common-format.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestCommonFormat : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots; if it fails, QtTest runs none of them, so no case can fail
    // merely for want of its files.
    void initTestCase();

    void byteSize_data();
    void byteSize();
    void speed_data();
    void speed();
    void seconds_data();
    void seconds();
    void progress_data();
    void progress();

    void md5Hex_data();
    void md5Hex();
    void fileMd5_data();
    void fileMd5();
    void fileMd5OfMissingFile();
    void checkFilesMd5_data();
    void checkFilesMd5();

    void colorLayout();
    void uuidAndTime();
    void elideText();

private:
    // An empty name stays empty instead of becoming a path inside the directory. checkFilesMd5()
    // needs this, because some of its expected results have an empty key.
    QString filePath(const QString &name) const { return name.isEmpty() ? name : m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

namespace {

// The factor 31 is odd, so i * 31 runs through all 256 byte values before repeating, and i / 251
// shifts the pattern by one every 251 bytes. Byte 0 is 0 and byte 256 is 1; byte 10240, the first
// of the second chunk, is 40. Chunks thus differ, and one hashed twice or out of order changes the
// sum.
QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xff);
    return bytes;
}

QString hexMd5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// A short write counts as failure. The file is closed when the function returns, so the bytes are
// flushed before anyone reads them.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

void TestCommonFormat::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writeBytes(filePath(QStringLiteral("good.bin")), patternBytes(25000)));
    QVERIFY(writeBytes(filePath(QStringLiteral("other.bin")), patternBytes(300)));
}

// `start` is the unit in which the count is given: 0 for Byte, 1 KB, 2 M, 3 G and 4 T. The value
// is divided by 1024 while it is greater than 1024 and a larger unit is left, so exactly 1024
// keeps its unit.
void TestCommonFormat::byteSize_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << qint64(0) << 0 << "0.00Byte";
    QTest::newRow("exactly 1024 stays") << qint64(1024) << 0 << "1024.00Byte";
    QTest::newRow("1025 bytes") << qint64(1025) << 0 << "1.00KB";
    QTest::newRow("1536 bytes") << qint64(1536) << 0 << "1.50KB";
    QTest::newRow("exactly 1 MiB") << qint64(1048576) << 0 << "1024.00KB";
    // 1048577 / 1024 is 1024.001, still above 1024, so it is divided once more. A division that
    // dropped the fraction would stop at 1024.00KB.
    QTest::newRow("1 MiB + 1") << qint64(1048577) << 0 << "1.00M";
    QTest::newRow("kilobytes") << qint64(2048) << 1 << "2.00M";
    // 5000 / 1024 = 4.8828, shown as 4.88 one unit up.
    QTest::newRow("megabytes to G") << qint64(5000) << 2 << "4.88G";
    QTest::newRow("last unit never divides") << qint64(2048) << 4 << "2048.00T";
    // 2^60 divided four times by 1024 leaves 2^20 = 1048576, with no unit beyond T to go to.
    QTest::newRow("bytes stop at T") << (Q_INT64_C(1) << 60) << 0 << "1048576.00T";
    QTest::newRow("negative not divided") << qint64(-5000) << 0 << "-5000.00Byte";
    QTest::newRow("negative in KB") << qint64(-1) << 1 << "-1.00KB";
    // A start outside 0 to 4 is brought to the nearer end.
    QTest::newRow("start below range is bytes") << qint64(10) << -1 << "10.00Byte";
    QTest::newRow("start above range is T") << qint64(10) << 9 << "10.00T";
}

void TestCommonFormat::byteSize()
{
    QFETCH(qint64, count);
    QFETCH(int, start);
    QFETCH(QString, expected);
    QCOMPARE(qCommon::formatByteSize(count, start), expected);
}

// Speeds have their own rule for the second step: KB gives way to MB only from 1025 * 1024 =
// 1049600 bytes. One byte less is 1024.999 KB, which rounds to 1025.00.
void TestCommonFormat::speed_data()
{
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << qint64(0) << "0.00B/s";
    QTest::newRow("1024 stays") << qint64(1024) << "1024.00B/s";
    QTest::newRow("1025") << qint64(1025) << "1.00KB/s";
    QTest::newRow("1 MiB is still KB") << qint64(1048576) << "1024.00KB/s";
    QTest::newRow("just under the switch") << qint64(1049599) << "1025.00KB/s";
    QTest::newRow("switch to MB") << qint64(1049600) << "1.00MB/s";
    // 5 * 2^40 bytes are 5 * 2^20 = 5242880 MB, as there is no larger unit for speeds.
    QTest::newRow("never past MB") << (Q_INT64_C(5) << 40) << "5242880.00MB/s";
}

void TestCommonFormat::speed()
{
    QFETCH(qint64, bytesPerSecond);
    QFETCH(QString, expected);
    QCOMPARE(qCommon::formatSpeed(bytesPerSecond), expected);
}

// Hours appear only when there are any, and without a leading zero. Whole days are dropped first,
// so 90061 = 86400 + 3661 shows the same as 3661, which is 1:01:01.
void TestCommonFormat::seconds_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("negative") << -5 << "00:00";
    QTest::newRow("zero") << 0 << "00:00";
    QTest::newRow("59") << 59 << "00:59";
    QTest::newRow("3599") << 3599 << "59:59";
    QTest::newRow("one hour") << 3600 << "1:00:00";
    QTest::newRow("hours unpadded") << 36000 + 61 << "10:01:01";
    QTest::newRow("a whole day drops") << 86400 << "00:00";
    QTest::newRow("day and a bit") << 90061 << "1:01:01";
}

void TestCommonFormat::seconds()
{
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    QCOMPARE(qCommon::formatSeconds(seconds), expected);
}

// The two forms differ near the end: 99999 / 100000 rounds to 1.0 in four decimals but is cut to
// 0.999 in three, so the cut form does not show completion early.
void TestCommonFormat::progress_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("four");   // rounded to four decimals
    QTest::addColumn<double>("three");  // cut to three decimals

    QTest::newRow("none") << qint64(0) << qint64(100) << 0.0 << 0.0;
    QTest::newRow("all") << qint64(100) << qint64(100) << 1.0 << 1.0;
    QTest::newRow("a third") << qint64(1) << qint64(3) << 0.3333 << 0.333;
    QTest::newRow("two thirds: rounded up, cut down") << qint64(2) << qint64(3) << 0.6667 << 0.666;
    QTest::newRow("nearly done is not done") << qint64(99999) << qint64(100000) << 1.0 << 0.999;
    // The fraction is not limited to 1; 3 of 1 gives 3.0.
    QTest::newRow("large counts") << qint64(3) << qint64(1) << 3.0 << 3.0;
    QTest::newRow("no total") << qint64(5) << qint64(0) << 0.0 << 0.0;
    QTest::newRow("negative total") << qint64(5) << qint64(-1) << 0.0 << 0.0;
}

void TestCommonFormat::progress()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(double, four);
    QFETCH(double, three);
    QCOMPARE(qCommon::progressFraction(done, total, qCommon::ProgressForm::FourDecimals), four);
    QCOMPARE(qCommon::progressFraction(done, total, qCommon::ProgressForm::ThreeDecimalsCut), three);
    // The overload that takes a ready ratio is compared only for a positive total. With 0 or less,
    // the expected 0.0 comes from the check of the total, which a ratio no longer carries.
    if (total > 0) {
        const double ratio = double(done) / double(total);
        QCOMPARE(qCommon::progressFraction(ratio, qCommon::ProgressForm::FourDecimals), four);
        QCOMPARE(qCommon::progressFraction(ratio, qCommon::ProgressForm::ThreeDecimalsCut), three);
    }
}

void TestCommonFormat::md5Hex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QString() << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("abc") << "abc" << "900150983cd24fb0d6963f7d28e17f72";
    // UTF-8 bytes, not Latin-1 or UTF-16.
    QTest::newRow("latin letters") << QStringLiteral("Grüße") << "49c5f675b49037b6044b803ac9d1a6d7";
    QTest::newRow("ideographs") << QStringLiteral("游戏目录") << "916a9f0d9a2e79dfaa46eedd8c530f46";
}

void TestCommonFormat::md5Hex()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(qCommon::md5Hex(text), expected);
}

// 10240 and 20480 end exactly on a chunk boundary, where the last read finds nothing; 25000 = 2 *
// 10240 + 4520 ends with a partial chunk.
void TestCommonFormat::fileMd5_data()
{
    QTest::addColumn<int>("size");

    QTest::newRow("empty file") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("one whole chunk") << 10240;
    QTest::newRow("two whole chunks") << 20480;
    QTest::newRow("more than two chunks") << 25000;
}

void TestCommonFormat::fileMd5()
{
    QFETCH(int, size);
    const QByteArray bytes = patternBytes(size);
    const QString path = filePath(QStringLiteral("sized-%1.bin").arg(size));
    QVERIFY(writeBytes(path, bytes));
    QCOMPARE(qCommon::fileMd5(path), hexMd5(bytes));
    if (size == 0)
        QCOMPARE(qCommon::fileMd5(path), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

// A file that cannot be opened gives an empty string, not the sum of zero bytes, so it can be told
// from an empty file.
void TestCommonFormat::fileMd5OfMissingFile()
{
    QCOMPARE(qCommon::fileMd5(filePath(QStringLiteral("missing.bin"))), QString());
    QCOMPARE(qCommon::fileMd5(QString()), QString());
}

// `failed` lists just the files that did not match; a full match gives an empty result. Lists of
// different length, or two empty ones, name no file and give a single entry with an empty key
// instead.
void TestCommonFormat::checkFilesMd5_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("md5s");
    QTest::addColumn<QStringList>("failed");

    const QString good = hexMd5(patternBytes(25000));
    const QString other = hexMd5(patternBytes(300));
    QTest::newRow("all match") << QStringList{"good.bin", "other.bin"} << QStringList{good, other} << QStringList();
    QTest::newRow("upper-case expected matches") << QStringList{"good.bin"} << QStringList{good.toUpper()}
                                                 << QStringList();
    QTest::newRow("mismatch fails") << QStringList{"good.bin", "other.bin"} << QStringList{good, good}
                                    << QStringList{"other.bin"};
    // The file after the missing one is still checked; as it matches, it is not listed.
    QTest::newRow("missing file fails") << QStringList{"missing.bin", "good.bin"} << QStringList{good, good}
                                        << QStringList{"missing.bin"};
    QTest::newRow("empty expected fails") << QStringList{"good.bin"} << QStringList{QString()}
                                          << QStringList{"good.bin"};
    QTest::newRow("lengths differ") << QStringList{"good.bin", "other.bin"} << QStringList{good}
                                    << QStringList{QString()};
    QTest::newRow("empty lists") << QStringList() << QStringList() << QStringList{QString()};
}

void TestCommonFormat::checkFilesMd5()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, md5s);
    QFETCH(QStringList, failed);

    QStringList paths;
    for (const QString &name : files)
        paths.append(filePath(name));
    // Every entry expected in the result has the value false, since files that match are left out.
    QMap<QString, bool> expected;
    for (const QString &name : failed)
        expected.insert(filePath(name), false);

    QCOMPARE(qCommon::checkFilesMd5(paths, md5s), expected);
}

void TestCommonFormat::colorLayout()
{
    // Red in the low byte: not the layout of QColor::rgba().
    const QColor color(0x11, 0x22, 0x33, 0x44);
    // From the top byte down: alpha 44, blue 33, green 22, red 11. QColor::rgba() would give
    // 0x44112233.
    QCOMPARE(qCommon::colorToRgba(color), quint32(0x44332211));
    QVERIFY(qCommon::colorToRgba(color) != color.rgba());
    QCOMPARE(qCommon::rgbaToColor(0x44332211u), color);

    // The round trip has to keep all four bytes, also with alpha 0, so the values include fully
    // transparent, fully opaque and mixed ones.
    for (const quint32 value : {0x00000000u, 0xffffffffu, 0x80ff0001u, 0x12345678u})
        QCOMPARE(qCommon::colorToRgba(qCommon::rgbaToColor(value)), value);
    QCOMPARE(qCommon::rgbaToColor(0xff0000ffu), QColor(Qt::red));
}

void TestCommonFormat::uuidAndTime()
{
    const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    const QString first = qCommon::createUuid();
    const QString second = qCommon::createUuid();
    QVERIFY2(pattern.match(first).hasMatch(), qPrintable(first));
    QVERIFY2(pattern.match(second).hasMatch(), qPrintable(second));
    QVERIFY(first != second);

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 now = qCommon::currentMSecs();
    const QString text = qCommon::currentMSecsString();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    // Two clock readings enclose the value under test, so no tolerance is needed as long as the
    // clock is not set back meanwhile.
    QVERIFY(before <= now && now <= after);
    bool ok = false;
    const qint64 fromText = text.toLongLong(&ok);
    QVERIFY(ok);
    QVERIFY(now <= fromText && fromText <= after);
}

void TestCommonFormat::elideText()
{
    const QFont font;
    const QFontMetrics metrics(font);

    const QString shortText = QStringLiteral("Vorna");
    // Ten pixels to spare, so the text fits and has to come back unchanged.
    QCOMPARE(qCommon::elideText(font, metrics.horizontalAdvance(shortText) + 10, shortText), shortText);

    const QString longText = QStringLiteral("A rather long game directory name that cannot fit").repeated(3);
    const int width = 80;
    const QString elided = qCommon::elideText(font, width, longText);
    QVERIFY(elided != longText);
    QVERIFY(!elided.isEmpty());
    // The ellipsis is at the end, so it is the start of the name that stays readable.
    QVERIFY(elided.endsWith(QChar(0x2026)));
    // Measured with the ellipsis included, since the whole result has to fit.
    QVERIFY(metrics.horizontalAdvance(elided) <= width);
}

// Font metrics need a GUI application, so this test cannot use the guiless main.
QTEST_MAIN(TestCommonFormat)
#include "test-common-format.moc"

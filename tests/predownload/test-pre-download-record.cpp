// The pre-download record: its JSON text, the enciphered hidden file, the queries and
// marks, the decision whether the update may use it, and the paths made from outside data.

#include "pre-download-fixture.h"

#include "log-capture.h"

#include <build-settings.h>
#include <platform/file-attributes.h>
#include <wirelane.h>

#include <QFileInfo>
#include <QJsonArray>

#include <limits>

using namespace preTest;

// Most of these functions are static or belong to the record itself, so no QML engine is set up; a
// controller is constructed only in keyComesFromBuildSetting(). The static localInfo outlives a
// test, so a test that checks it first sets or saves it.
class TestPreDownloadRecord : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readingRules_data();
    void readingRules();
    void compactAlphabeticalText();
    void equalityIgnoresPackagesAndFlags();

    void fileRoundTripIsEncipheredAndHidden();
    void unreadableFileReadsAsNoRecord_data();
    void unreadableFileReadsAsNoRecord();
    void missingFile();
    void saveWithoutCacheDirectoryKeepsRecordInMemory();
    void keyComesFromBuildSetting();

    void queries();
    void remainingKbCanBeNegative();
    void sumsStopAtTheEndOfTheRange_data();
    void sumsStopAtTheEndOfTheRange();
    void marks_data();
    void marks();
    void resetTouchesOnlyFirstOfSameName();
    void decodedFileNames();

    void zipFileName_data();
    void zipFileName();
    void targetDirPath_data();
    void targetDirPath();
    void targetDirThroughSymlinkRefused();

    void isInsertTask_data();
    void isInsertTask();
    void clearDirRemovesPackagesAndPartials();

private:
    std::unique_ptr<World> world;
};

void TestPreDownloadRecord::initTestCase()
{
    installTelemetryCapture();
}

void TestPreDownloadRecord::init()
{
    world = std::make_unique<World>();
}

void TestPreDownloadRecord::cleanup()
{
    world.reset();
}

// Types are taken strictly: sizes must be strings and versions numbers. A member of the wrong type
// is not converted but gets its default, and one bad member does not spoil the others.
void TestPreDownloadRecord::readingRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("zipCount");
    QTest::addColumn<QString>("zipSize");
    QTest::addColumn<bool>("zipDownloaded");

    // The two flags differ on purpose, so that reading one in place of the other would be noticed.
    QTest::newRow("everything given")
        << "{\"from\":3,\"to\":4,\"size\":\"10\",\"isFinished\":true,\"jsonUrl\":\"u\",\"targetdir\":\"/\","
           "\"zips\":[{\"url\":\"http://h/a.7z\",\"md5\":\"m\",\"size\":\"7\",\"finished\":false,\"downloadfinished\":true}]}"
        << "10" << 3 << 4 << true << 1 << "7" << true;
    QTest::newRow("members missing give defaults") << "{}" << "" << 0 << 0 << false << 0 << "" << false;
    // An empty object still counts as one package, with empty texts and both flags false. Later
    // steps therefore have to cope with a package that has no address.
    QTest::newRow("zip members missing") << "{\"zips\":[{}]}" << "" << 0 << 0 << false << 1 << "" << false;
    QTest::newRow("sizes as numbers read as empty")
        << "{\"size\":10,\"zips\":[{\"url\":\"a\",\"size\":7}]}" << "" << 0 << 0 << false << 1 << "" << false;
    // Taking "3" as 0 makes such a record fit no installed version, instead of being half
    // understood.
    QTest::newRow("versions as strings read as 0") << "{\"from\":\"3\",\"to\":\"4\"}" << "" << 0 << 0 << false << 0 << ""
                                                   << false;
    QTest::newRow("not json at all") << "garbage" << "" << 0 << 0 << false << 0 << "" << false;
    QTest::newRow("zips not an array") << "{\"zips\":{\"url\":\"a\"}}" << "" << 0 << 0 << false << 0 << "" << false;
}

void TestPreDownloadRecord::readingRules()
{
    QFETCH(QString, text);
    const PreDownload::PrelocalInfo info = PreDownload::PrelocalInfo::fromJson(text);
    QTEST(info.size, "size");
    QTEST(info.from, "from");
    QTEST(info.to, "to");
    QTEST(info.isFinished, "finished");
    QTEST(info.zips.size(), "zipCount");
    // Several rows have no package, and first() must not be called on an empty list.
    if (!info.zips.isEmpty()) {
        QTEST(info.zips.first().size, "zipSize");
        QTEST(info.zips.first().downloadfinished, "zipDownloaded");
        QVERIFY(!info.zips.first().finished);
    }
}

void TestPreDownloadRecord::compactAlphabeticalText()
{
    PreDownload::PrelocalInfo info = record(QStringLiteral("http://h/p_a_b_3_4_pre.json"), 3, 4,
                                            {zip(QStringLiteral("http://h/a.7z"), QStringLiteral("5"), true, false,
                                                 QStringLiteral("abc"))});
    // The whole text is compared, as it is what goes into the file. QJsonObject keeps its members
    // in alphabetical order, so the result does not depend on the order in which they are set.
    QCOMPARE(info.toJson(),
             QStringLiteral("{\"from\":3,\"isFinished\":false,\"jsonUrl\":\"http://h/p_a_b_3_4_pre.json\",\"size\":\"5\","
                            "\"targetdir\":\"/\",\"to\":4,\"zips\":[{\"downloadfinished\":true,\"finished\":false,"
                            "\"md5\":\"abc\",\"size\":\"5\",\"url\":\"http://h/a.7z\"}]}"));
    // And back.
    const PreDownload::PrelocalInfo again = PreDownload::PrelocalInfo::fromJson(info.toJson());
    QCOMPARE(again.toJson(), info.toJson());
}

// Two records are the same pre-download when versions and description address agree. Packages,
// flags and target directory may differ, so a partly downloaded record still equals the fresh
// description it came from.
void TestPreDownloadRecord::equalityIgnoresPackagesAndFlags()
{
    const auto a = record(QStringLiteral("u"), 3, 4, {zip(QStringLiteral("http://h/a.7z"), QStringLiteral("1"))});
    auto b = record(QStringLiteral("u"), 3, 4, {zip(QStringLiteral("http://h/b.7z"), QStringLiteral("9"), true, true)});
    b.isFinished = true;
    b.targetdir = QStringLiteral("/other");
    QVERIFY(a == b);
    QVERIFY(!(a != b));
    auto c = b;
    c.to = 5;
    QVERIFY(a != c);
    auto d = b;
    // The address is compared with regard to case: "U" is another description than "u".
    d.jsonUrl = QStringLiteral("U");
    QVERIFY(a != d);
}

void TestPreDownloadRecord::fileRoundTripIsEncipheredAndHidden()
{
    QDir().mkpath(world->cacheDir());
    const auto info = record(QStringLiteral("http://h/p_a_b_3_4_pre.json"), 3, 4,
                             {zip(QStringLiteral("http://h/a.7z"), QStringLiteral("5"), true),
                              zip(QStringLiteral("http://h/b.7z"), QStringLiteral("6"))});
    PreDownload::saveFile(info);
    QCOMPARE(PreDownload::localInfo.toJson(), info.toJson());

    const QByteArray stored = readAll(world->dbPath());
    QVERIFY(!stored.isEmpty());
    // The name of a member would be readable in plain JSON, so its absence shows that the text was
    // enciphered. The text must also be a single line.
    QVERIFY(!stored.contains("jsonUrl"));
    QVERIFY(!stored.contains('\n'));
    const auto attributes = platform::fileAttributes(world->dbPath().toStdString());
    // The attributes come as an optional value; this check has to pass before it is dereferenced
    // in the next line.
    QVERIFY(attributes);
    QVERIFY(*attributes & platform::FileAttributeHidden);

    // Reading leaves localInfo alone.
    PreDownload::localInfo = PreDownload::PrelocalInfo();
    const PreDownload::PrelocalInfo read = PreDownload::readlocalFile();
    // readlocalFile() only returns what it reads. A caller that wants to work with the record must
    // assign it to localInfo itself, as the emptied localInfo below shows.
    QCOMPARE(read.toJson(), info.toJson());
    QVERIFY(PreDownload::localInfo.zips.isEmpty());
}

// Four ways in which the file can be useless: enciphered with a different key, not enciphered,
// damaged, and empty. In each case the result must be an empty record with version 0 and never a
// partly filled one.
void TestPreDownloadRecord::unreadableFileReadsAsNoRecord_data()
{
    QTest::addColumn<QByteArray>("content");
    const QString json = record(QStringLiteral("u"), 3, 4, {zip(QStringLiteral("http://h/a.7z"), "1")}).toJson();
    // Correctly enciphered, so that only the key is wrong. This differs from the damaged row,
    // where the text itself is of no use.
    QTest::newRow("another key") << wirelane::inputDataOptimization(QStringLiteral("0123456789abcdef0123456789abcdef"),
                                                                    json, 3)
                                        .toUtf8();
    QTest::newRow("plain text") << json.toUtf8();
    QTest::newRow("damaged") << QByteArray("AAAAbm90IGEgcmVjb3Jk");
    QTest::newRow("empty file") << QByteArray();
}

void TestPreDownloadRecord::unreadableFileReadsAsNoRecord()
{
    QFETCH(QByteArray, content);
    TestEnv::writeFile(world->dbPath(), content);
    LogCapture log;
    const PreDownload::PrelocalInfo info = PreDownload::readlocalFile();
    QVERIFY(info.zips.isEmpty());
    QVERIFY(info.jsonUrl.isEmpty());
    QCOMPARE(info.from, 0);
    QVERIFY(log.has(QtWarningMsg, QStringLiteral("PreDownload local file zips is empty! clear local cache")));
    // Reading never rewrites the file.
    QCOMPARE(readAll(world->dbPath()), content);
}

// A file that does not exist is normal before the first pre-download and gives only an information
// line. A file without packages gives a warning, although both are returned as an empty record.
void TestPreDownloadRecord::missingFile()
{
    LogCapture log;
    const PreDownload::PrelocalInfo info = PreDownload::readlocalFile();
    QVERIFY(info.zips.isEmpty());
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("predownload cache file does not exist")));

    // An emptied record (what clearDir leaves) reads as none as well, with the warning.
    QDir().mkpath(world->cacheDir());
    PreDownload::saveFile(PreDownload::PrelocalInfo());
    QVERIFY(QFileInfo::exists(world->dbPath()));
    // Without clearing, the search below could find a message from an earlier call.
    log.clear();
    QVERIFY(PreDownload::readlocalFile().zips.isEmpty());
    QVERIFY(log.has(QtWarningMsg, QStringLiteral("PreDownload local file zips is empty! clear local cache")));
}

// No mkpath() here, so the file cannot be opened. The failure is logged with its code, and
// localInfo is set nevertheless: a running pre-download can go on, but a restart would not find
// it.
void TestPreDownloadRecord::saveWithoutCacheDirectoryKeepsRecordInMemory()
{
    const auto info = record(QStringLiteral("u"), 3, 4, {zip(QStringLiteral("http://h/a.7z"), "1")});
    LogCapture log;
    PreDownload::saveFile(info);
    QVERIFY(!QFileInfo::exists(world->dbPath()));
    QVERIFY(!log.messagesStartingWith(QStringLiteral("PreDownload Save local Failed, code:")).isEmpty());
    QCOMPARE(PreDownload::localInfo.toJson(), info.toJson());
}

void TestPreDownloadRecord::keyComesFromBuildSetting()
{
    QDir().mkpath(world->cacheDir());
    PreDownload controller;
    // The key is the MD5 of the build's text in hexadecimal digits, which explains the 32
    // characters. A changed build setting makes stored records unreadable, and they are then
    // treated as none.
    QCOMPARE(PreDownload::fileKey, qCommon::md5Hex(QStringLiteral(KESTRUN_PRE_DOWNLOAD_KEY_TEXT)));
    QCOMPARE(PreDownload::fileKey.size(), 32);
    const auto info = record(QStringLiteral("u"), 3, 4, {zip(QStringLiteral("http://h/a.7z"), "1")});
    PreDownload::saveFile(info);
    // Deciphered with the library directly, not with readlocalFile(). A mistake made equally in
    // writing and reading would otherwise cancel itself out.
    const QString plain = wirelane::outputDataOptimization(PreDownload::fileKey,
                                                           QString::fromUtf8(readAll(world->dbPath())), 3, false);
    QCOMPARE(plain, info.toJson());
}

// The four packages stand for the stages: extracted, downloaded only, not downloaded, and one with
// an unreadable size. Downloads are chosen by downloadfinished, while the lists for checking and
// extraction go by finished.
void TestPreDownloadRecord::queries()
{
    const auto info = record(QStringLiteral("u"), 3, 4,
                             {zip(QStringLiteral("http://h/a.7z"), "10", true, true, "ma"),
                              zip(QStringLiteral("http://h/b.7z"), "20", true, false, "mb"),
                              zip(QStringLiteral("http://h/c.7z"), "30", false, false, "mc"),
                              zip(QStringLiteral("http://h/d.7z"), "x", false, false, "md")});
    QCOMPARE(info.nextDownloadUrl(), QStringLiteral("http://h/c.7z"));
    // 10 + 20 KiB are downloaded. In the total the size "x" counts as 0, so 10 + 20 + 30 = 60 KiB
    // remain as the sum.
    QCOMPARE(info.downloadedBytes(), qint64(30 * 1024));
    QCOMPARE(info.totalBytes(), qint64(60 * 1024));
    QCOMPARE(info.remainingKb(), qint64(60 - 30));
    const QString cache = world->cacheDir();
    // b.7z is in the list although it is downloaded, because it has not been extracted. The paths
    // and the MD5 list below keep the same order, so that entries at the same position belong
    // together.
    QCOMPARE(info.unfinishedZipPaths(), QStringList({cache + "/b.7z", cache + "/c.7z", cache + "/d.7z"}));
    QCOMPARE(info.unfinishedMd5List(), QStringList({"mb", "mc", "md"}));

    auto done = info;
    for (PreZipItem &item : done.zips)
        item.downloadfinished = true;
    // An empty address is the sign that no download is left, even though some packages still wait
    // for extraction.
    QVERIFY(done.nextDownloadUrl().isEmpty());
}

// The total comes from the record's own size and not from the packages: 5 KiB in total less 10 KiB
// downloaded gives -5. Callers must be ready for a negative number before they turn it into an
// unsigned one.
void TestPreDownloadRecord::remainingKbCanBeNegative()
{
    const auto info = record(QStringLiteral("u"), 3, 4,
                             {zip(QStringLiteral("http://h/a.7z"), "10", true), zip(QStringLiteral("http://h/b.7z"), "20")},
                             QStringLiteral("5"));
    QCOMPARE(info.remainingKb(), qint64(-5));
}

// Sizes come from the record's file and the operator's description: a size near the end of
// the 64-bit range (9223372036854775807 KiB) gives the largest count, never an overflow.
void TestPreDownloadRecord::sumsStopAtTheEndOfTheRange_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<QStringList>("sizes");  // every package downloaded
    QTest::addColumn<qint64>("bytes");       // downloadedBytes and totalBytes
    QTest::addColumn<qint64>("remainingKb");
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();
    // The size times 1024 exceeds the range and stops at the maximum. The remaining amount is
    // calculated in KiB, where total less downloaded is exactly 0.
    QTest::newRow("one huge package") << "9223372036854775807" << QStringList{"9223372036854775807"} << max << qint64(0);
    // 9007199254740992 is 2 to the 53rd, and times 1024 it is 2 to the 63rd, one more than the
    // maximum. A single package thus already reaches the limit, and adding the second must not
    // wrap round. The remaining KiB still fit and are exact.
    QTest::newRow("two large packages") << "10" << QStringList{"9007199254740992", "9007199254740992"} << max
                                        << qint64(10 - 2 * 9007199254740992LL);
    // The lower end works the same way: the bytes stop at the minimum. Subtracting the negative
    // sum from the largest total would go above the range, so the remaining amount stops at the
    // maximum.
    QTest::newRow("negative package") << "9223372036854775807" << QStringList{"-9223372036854775807", "-5"} << min
                                      << max;
    // The total is already the smallest number, and taking 1 from it must leave it there. The
    // bytes are ordinary, 1 KiB = 1024.
    QTest::newRow("remaining below the range") << "-9223372036854775808" << QStringList{"1"} << qint64(1024) << min;
    QTest::newRow("ordinary sizes") << "300" << QStringList{"100", "150"} << qint64(250 * 1024) << qint64(50);
}

void TestPreDownloadRecord::sumsStopAtTheEndOfTheRange()
{
    QFETCH(QString, total);
    QFETCH(QStringList, sizes);
    QFETCH(qint64, bytes);
    QFETCH(qint64, remainingKb);
    QList<PreZipItem> zips;
    // Everything is marked as downloaded, so that downloaded and total bytes must agree and one
    // column serves for both.
    for (int i = 0; i < sizes.size(); ++i)
        zips.append(zip(QStringLiteral("http://h/%1.7z").arg(i), sizes.at(i), true));
    // Through the record's text, as the file gives it.
    const auto info = PreDownload::PrelocalInfo::fromJson(record(QStringLiteral("u"), 3, 4, zips, total).toJson());
    // The sizes went through the text as strings. As JSON numbers they could be rounded, because a
    // double holds whole numbers exactly only up to 2 to the 53rd.
    QCOMPARE(info.downloadedBytes(), bytes);
    QCOMPARE(info.totalBytes(), bytes);
    QCOMPARE(info.remainingKb(), remainingKb);
}

// A package is found by its local path. The rows show what counts as the same path and which of
// the two flags each operation changes; a path that matches nothing changes nothing.
void TestPreDownloadRecord::marks_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("pathSuffix");   // appended to the cache directory
    QTest::addColumn<bool>("nativeSeparators");
    QTest::addColumn<QString>("expected");     // flags of a, b, c as "d/f" pairs

    // a: neither flag, b: downloaded, c: neither flag.
    QTest::newRow("download marks the match") << "download" << "/c.7z" << false << "00 10 10";
    // Paths may arrive with backslashes, as Windows writes them, and must still match the stored
    // form with slashes.
    QTest::newRow("download with backslashes") << "download" << "/c.7z" << true << "00 10 10";
    // Separators are made equal, but case is not: C.7z is not c.7z, and the flags stay as they
    // were.
    QTest::newRow("download differing in case") << "download" << "/C.7z" << false << "00 10 00";
    QTest::newRow("download of unknown path") << "download" << "/x.7z" << false << "00 10 00";
    QTest::newRow("reset a downloaded one") << "reset" << "/b.7z" << false << "00 00 00";
    // Extraction sets only the finished flag and keeps the download flag of b, so its pair goes
    // from 10 to 11.
    QTest::newRow("unzip marks the match") << "unzip" << "/b.7z" << false << "00 11 00";
    QTest::newRow("unzip with backslashes") << "unzip" << "/b.7z" << true << "00 11 00";
}

void TestPreDownloadRecord::marks()
{
    QFETCH(QString, operation);
    QFETCH(QString, pathSuffix);
    QFETCH(bool, nativeSeparators);
    QFETCH(QString, expected);

    auto info = record(QStringLiteral("u"), 3, 4,
                       {zip(QStringLiteral("http://h/a.7z"), "1"), zip(QStringLiteral("http://h/b.7z"), "1", true),
                        zip(QStringLiteral("http://h/c.7z"), "1")});
    QString path = world->cacheDir() + pathSuffix;
    if (nativeSeparators)
        path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (operation == QLatin1String("download"))
        info.markZipDownloaded(path);
    else if (operation == QLatin1String("reset"))
        info.resetZipDownloaded(path);
    else
        info.markZipUnzipped(path);

    // The flags of all packages are joined into one text, so a change to a wrong package is
    // noticed as well as a missing change to the right one.
    QStringList flags;
    for (const PreZipItem &item : info.zips)
        flags << QStringLiteral("%1%2").arg(int(item.downloadfinished)).arg(int(item.finished));
    QCOMPARE(flags.join(QLatin1Char(' ')), expected);
}

// Two addresses that end in the same name share one local path, so the path alone cannot tell them
// apart. The reset stops at the first match; the second keeps its mark.
void TestPreDownloadRecord::resetTouchesOnlyFirstOfSameName()
{
    auto info = record(QStringLiteral("u"), 3, 4,
                       {zip(QStringLiteral("http://h/one/a.7z"), "1", true), zip(QStringLiteral("http://h/two/a.7z"), "1", true)});
    info.resetZipDownloaded(world->cacheDir() + QStringLiteral("/a.7z"));
    QVERIFY(!info.zips.at(0).downloadfinished);
    QVERIFY(info.zips.at(1).downloadfinished);
}

// Percent codes in the address are decoded for the file name, %20 to a blank and %2B to a plus
// sign, and the query is left out. The path must be the one under which the package is really
// stored.
void TestPreDownloadRecord::decodedFileNames()
{
    const auto info = record(QStringLiteral("u"), 3, 4, {zip(QStringLiteral("http://h/dir/pak%20one%2B.7z?x=1"), "1")});
    QCOMPARE(info.unfinishedZipPaths(), QStringList{world->cacheDir() + QStringLiteral("/pak one+.7z")});
}

// The name comes from outside data and is joined to the cache directory, so an unsuitable one
// gives an empty text. The check applies to the decoded name: %2E%2E looks harmless as written but
// decodes to the parent directory.
void TestPreDownloadRecord::zipFileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << "http://h/files/pre/a.7z" << "a.7z";
    QTest::newRow("encoded blank") << "http://h/files/a%20b.7z" << "a b.7z";
    // The slash inside the query must not be taken for the last separator of the path; otherwise
    // the name would be 2.
    QTest::newRow("query ignored") << "http://h/files/a.7z?sig=1/2" << "a.7z";
    QTest::newRow("encoded dots") << "http://h/files/%2E%2E" << "";
    QTest::newRow("dot dot") << "http://h/files/.." << "";
    QTest::newRow("dot") << "http://h/files/." << "";
    QTest::newRow("encoded slash") << "http://h/files/..%2F..%2Fescape.7z" << "";
    // A backslash separates directories on Windows, so it is refused like the slash in the row
    // before.
    QTest::newRow("encoded backslash") << "http://h/files/..%5C..%5Cescape.7z" << "";
    QTest::newRow("encoded nul") << "http://h/files/a%00.7z" << "";
    // On Windows C:a.7z names a file on drive C and not one in the cache directory.
    QTest::newRow("drive colon") << "http://h/files/C:a.7z" << "";
    QTest::newRow("encoded line end") << "http://h/files/a%0A.7z" << "";
    QTest::newRow("no name") << "http://h/files/" << "";
    QTest::newRow("empty") << "" << "";
}

void TestPreDownloadRecord::zipFileName()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(PreDownload::zipFileName(url), name);
    // With an empty name the path must be empty too. Otherwise it would be the cache directory
    // with a slash at its end, and a caller could take the directory for a package.
    QCOMPARE(PreDownload::zipLocalPath(url), name.isEmpty() ? QString() : world->cacheDir() + QLatin1Char('/') + name);
}

// The target directory is also outside data, and the packages are extracted there. It is resolved
// first and then has to lie in the game directory, so dots are allowed as long as the result stays
// inside.
void TestPreDownloadRecord::targetDirPath_data()
{
    QTest::addColumn<QString>("targetdir");
    QTest::addColumn<QString>("expected");   // relative to the game directory; "-" refused

    QTest::newRow("root") << "/" << "";
    QTest::newRow("sub directory") << "/Q7Game/Content" << "/Q7Game/Content";
    QTest::newRow("inner dots stay inside") << "/Q7Game/../Engine" << "/Engine";
    QTest::newRow("empty") << "" << "-";
    QTest::newRow("parent") << "/.." << "-";
    QTest::newRow("escape") << "/../../home/user/.config/autostart" << "-";
    QTest::newRow("backslash escape") << "\\..\\outside" << "-";
    // The text is appended to the game directory as it stands. Without a leading slash, "x" would
    // name a neighbouring directory whose name merely begins like that of the game directory.
    QTest::newRow("sibling by missing separator") << "x" << "-";
    // The zero character is added as a QChar because a plain C string would end at it, and the row
    // would then test only "/a".
    QTest::newRow("nul") << QStringLiteral("/a") + QChar(0) << "-";
}

void TestPreDownloadRecord::targetDirPath()
{
    QFETCH(QString, targetdir);
    QFETCH(QString, expected);
    // The sign "-" is needed because an empty expected text already has a meaning: the game
    // directory itself.
    QCOMPARE(PreDownload::targetDirPath(targetdir), expected == QLatin1String("-") ? QString() : world->gameDir + expected);
}

void TestPreDownloadRecord::targetDirThroughSymlinkRefused()
{
    const QString outside = world->env->path() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    // As text, /link lies inside the game directory; only following the link shows that it leads
    // elsewhere.
    QVERIFY(QFile::link(outside, world->gameDir + QStringLiteral("/link")));
    QVERIFY(PreDownload::targetDirPath(QStringLiteral("/link")).isEmpty());
    // The deeper directory does not exist yet, so it cannot be resolved as a whole. The link above
    // it must be found all the same.
    QVERIFY(PreDownload::targetDirPath(QStringLiteral("/link/deeper")).isEmpty());
}

// The installed version is 3 in all rows. Two kinds of refusal are kept apart: a record whose
// versions can no longer fit is cleared with its packages, while a finished one or one with an
// unusable address is refused but left in place.
void TestPreDownloadRecord::isInsertTask_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("patchVersion");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("cleared");

    const QString url = QStringLiteral("http://h/a.7z");
    QTest::newRow("to equals the patch") << 3 << 4 << false << url << 4 << true << false;
    // A record that leads beyond the patch is still accepted; only one that ends below it, as in
    // the last row, is too old.
    QTest::newRow("to above the patch") << 3 << 5 << false << url << 4 << true << false;
    QTest::newRow("finished") << 3 << 4 << true << url << 4 << false << false;
    QTest::newRow("empty zip url") << 3 << 4 << false << "" << 4 << false << false;
    QTest::newRow("zip name leaving the cache") << 3 << 4 << false << "http://h/%2E%2E" << 4 << false << false;
    QTest::newRow("from another version") << 2 << 4 << false << url << 4 << false << true;
    QTest::newRow("to below the patch") << 3 << 4 << false << url << 5 << false << true;
}

void TestPreDownloadRecord::isInsertTask()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, finished);
    QFETCH(QString, url);
    QFETCH(int, patchVersion);
    QFETCH(bool, expected);
    QFETCH(bool, cleared);

    world->setAssetVersion(3);
    QDir().mkpath(world->cacheDir());
    // A real file is needed to see whether the clean-up ran. The accepted rows also require that
    // it is still there afterwards.
    const QString package = TestEnv::writeFile(world->cacheDir() + QStringLiteral("/a.7z"), "package");
    auto info = record(QStringLiteral("u"), from, to, {zip(url, "1", true)});
    info.isFinished = finished;
    PreDownload::saveFile(info);

    QCOMPARE(PreDownload::isInsertTask(patchVersion), expected);
    // The clean-up works on localInfo (here the record just saved).
    QCOMPARE(!QFileInfo::exists(package), cleared && !url.isEmpty() && !PreDownload::zipFileName(url).isEmpty());
    // Clearing leaves a readable but empty record, so the absence of packages is the sign of it.
    // Rows that are only refused must still find their package in the file.
    QCOMPARE(PreDownload::readlocalFile().zips.isEmpty(), cleared);
}

// The names to delete come from the record, both for the complete package and for its .tmp form.
// The directory is not emptied as a whole, so other.bin stays, and so does what was already
// extracted into the game directory.
void TestPreDownloadRecord::clearDirRemovesPackagesAndPartials()
{
    QDir().mkpath(world->cacheDir());
    const QString a = TestEnv::writeFile(world->cacheDir() + QStringLiteral("/a.7z"), "a");
    const QString bPartial = TestEnv::writeFile(world->cacheDir() + QStringLiteral("/b.7z.tmp"), "b");
    const QString other = TestEnv::writeFile(world->cacheDir() + QStringLiteral("/other.bin"), "keep");
    const QString extracted = TestEnv::writeFile(world->gameDir + QStringLiteral("/Q7Game/x.pak"), "keep");
    PreDownload::saveFile(record(QStringLiteral("u"), 3, 4,
                                 {zip(QStringLiteral("http://h/a.7z"), "1", true), zip(QStringLiteral("http://h/b.7z"), "1")}));

    PreDownload::clearDir();
    QVERIFY(!QFileInfo::exists(a));
    QVERIFY(!QFileInfo::exists(bPartial));
    QVERIFY(QFileInfo::exists(other));
    QVERIFY(QFileInfo::exists(extracted));
    // The record in memory is emptied together with the files; otherwise it would go on naming
    // packages that no longer exist.
    QVERIFY(PreDownload::localInfo.zips.isEmpty());
    QVERIFY(PreDownload::localInfo.jsonUrl.isEmpty());
    // The file itself is not deleted but saved again with an empty record, and reading that gives
    // no pre-download.
    QVERIFY(QFileInfo::exists(world->dbPath()));
    QVERIFY(PreDownload::readlocalFile().zips.isEmpty());
}

QTEST_MAIN(TestPreDownloadRecord)
#include "test-pre-download-record.moc"

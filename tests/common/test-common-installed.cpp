// The record of installed files in a temp game directory: entries added by each package
// with what is still there kept, places outside the directory never recorded, and a
// record that is a link, a pipe, too large or that names too many entries refused
// without blocking and without writing through the link; another tool's list of the same
// name neither read as the game's nor written over; the scratch folders a killed
// extraction left removed by the record, never by their name.

#include "common/common-installed.h"

#include "test-env.h"

#include <platform/installed-record.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

namespace {

QList<qCommon::ArchiveEntry> entriesOf(const QStringList &paths)
{
    QList<qCommon::ArchiveEntry> entries;
    for (const QString &path : paths)
        entries.append({path.endsWith('/') ? path.chopped(1) : path, path.endsWith('/')});
    return entries;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCommonInstalled : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void packagesAddTheirEntries();
    void placesOutsideAreNeverRecorded();
    void unreadableRecords_data();
    void unreadableRecords();
    void neverWrittenThroughALink();
    void anotherToolsListIsNeverWrittenOver();
    void leftExtractionsGoByTheRecord();

private:
    std::unique_ptr<TestEnv> env;
    QString gameDir;
};

void TestCommonInstalled::init()
{
    env = std::make_unique<TestEnv>();
    gameDir = QFileInfo(env->path()).canonicalFilePath() + "/game";
    QVERIFY(QDir().mkpath(gameDir));
}

void TestCommonInstalled::cleanup()
{
    env.reset();
}

void TestCommonInstalled::packagesAddTheirEntries()
{
    QString error;
    QVERIFY(qCommon::recordInstalledFiles(gameDir, entriesOf({"Q7Game/", "Q7Game/a.pak", "Q7Game/old.pak", "Gone/g.bin"}),
                                          &error));
    // On disk: what the first package brought, except old.pak (obsolete, removed) and Gone.
    TestEnv::writeFile(gameDir + "/Q7Game/a.pak", "a");
    // The next package: what the earlier one brought and is still there stays recorded.
    QVERIFY(qCommon::recordInstalledFiles(gameDir, entriesOf({"Q7Game/b.pak", "Engine/x.dll"}), &error));

    qCommon::InstalledFiles record;
    QVERIFY2(qCommon::readInstalledFiles(gameDir, &record, &error), qPrintable(error));
    QCOMPARE(record.entries, (QStringList{"Q7Game/", "Q7Game/a.pak", "Q7Game/b.pak", "Engine/x.dll"}));
    QCOMPARE(record.files, (QSet<QString>{"Q7Game/a.pak", "Q7Game/b.pak", "Engine/x.dll"}));
    QCOMPARE(record.dirs, (QSet<QString>{"Q7Game", "Engine"}));
}

void TestCommonInstalled::placesOutsideAreNeverRecorded()
{
    QString error;
    QVERIFY(qCommon::recordInstalledFiles(gameDir, entriesOf({"../outside.txt", "/etc/passwd", ".", "a/../../b", "C:/x",
                                                              "Q7Game\\win.pak", "ok.txt"}),
                                          &error));
    // A record edited by hand is read with the same rule.
    QFile file(qCommon::installedRecordPath(gameDir));
    QVERIFY(file.open(QIODevice::Append));
    file.write("../../home/notes.txt\n/root/x\n");
    file.close();
    qCommon::InstalledFiles record;
    QVERIFY(qCommon::readInstalledFiles(gameDir, &record, &error));
    QCOMPARE(record.files, (QSet<QString>{"Q7Game/win.pak", "ok.txt"}));
}

void TestCommonInstalled::unreadableRecords_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("none") << "none";
    QTest::newRow("a pipe") << "fifo";
    QTest::newRow("a link to another file") << "link";
    QTest::newRow("a directory") << "directory";
    QTest::newRow("too large") << "large";
    QTest::newRow("too many entries") << "many";
    QTest::newRow("another tool's list") << "foreign";
}

void TestCommonInstalled::unreadableRecords()
{
    QFETCH(QString, kind);
    const QString path = qCommon::installedRecordPath(gameDir);
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "link") {
        TestEnv::writeFile(env->path() + "/other.txt", "ok.txt\n");
        QVERIFY(QFile::link(env->path() + "/other.txt", path));
    } else if (kind == "directory") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "large") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qCommon::kInstalledRecordMaxBytes + 1));
    } else if (kind == "many") {
        QByteArray content = QByteArray(platform::kInstalledRecordMark) + '\n';
        for (int i = 0; i <= qCommon::kMaxArchiveEntries; ++i)
            content += "f" + QByteArray::number(i) + '\n';
        TestEnv::writeFile(path, content);
    } else if (kind == "foreign") {
        TestEnv::writeFile(path, "OtherGame/mod.pak\nOtherGame/saves/save.dat\n");
    }
    qCommon::InstalledFiles record;
    QString error;
    QVERIFY(!qCommon::readInstalledFiles(gameDir, &record, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(record.entries.isEmpty());
    QVERIFY(record.files.isEmpty());
}

void TestCommonInstalled::neverWrittenThroughALink()
{
    const QString target = env->path() + "/players-file.txt";
    TestEnv::writeFile(target, "the player's");
    QVERIFY(QFile::link(target, qCommon::installedRecordPath(gameDir)));
    QString error;
    QVERIFY(!qCommon::recordInstalledFiles(gameDir, entriesOf({"a.pak"}), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(contentOf(target), QByteArray("the player's"));
    QVERIFY(QFileInfo(qCommon::installedRecordPath(gameDir)).isSymLink());
}

void TestCommonInstalled::anotherToolsListIsNeverWrittenOver()
{
    // A located folder that holds another tool's list of the same name: the game's package
    // is not recorded in it, and the list stays as that tool wrote it.
    const QString path = qCommon::installedRecordPath(gameDir);
    const QByteArray list = "OtherGame/mod.pak\nOtherGame/saves/save.dat\n";
    TestEnv::writeFile(path, list);
    QString error;
    QVERIFY(!qCommon::recordInstalledFiles(gameDir, entriesOf({"Q7Game/a.pak"}), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(contentOf(path), list);
    qCommon::InstalledFiles record;
    QVERIFY(!qCommon::readInstalledFiles(gameDir, &record, &error));
}

void TestCommonInstalled::leftExtractionsGoByTheRecord()
{
    // A scratch folder of the launcher's (the record names it) that a kill left, one of a
    // like name the launcher never made, and another launcher's files in the cache.
    const QString cache = gameDir + "/DownloadCache";
    TestEnv::writeFile(cache + "/extract-abc123/Q7Game/a.pak", "half extracted");
    TestEnv::writeFile(cache + "/extract-zzz999/other.pkg", "another program's");
    TestEnv::writeFile(cache + "/OtherLauncher/big.pkg", "another launcher's");
    TestEnv::writeFile(gameDir + "/Q7Game/a.pak", "the game's");
    QString error;
    QVERIFY(qCommon::recordInstalledFiles(gameDir, entriesOf({"Q7Game/a.pak", "DownloadCache/extract-abc123/"}), &error));

    qCommon::removeLeftExtractions(gameDir);
    QVERIFY(!QFileInfo::exists(cache + "/extract-abc123"));
    QCOMPARE(contentOf(cache + "/extract-zzz999/other.pkg"), QByteArray("another program's"));
    QCOMPARE(contentOf(cache + "/OtherLauncher/big.pkg"), QByteArray("another launcher's"));
    QCOMPARE(contentOf(gameDir + "/Q7Game/a.pak"), QByteArray("the game's"));
    qCommon::InstalledFiles record;
    QVERIFY2(qCommon::readInstalledFiles(gameDir, &record, &error), qPrintable(error));
    QCOMPARE(record.entries, QStringList{"Q7Game/a.pak"});
}

QTEST_MAIN(TestCommonInstalled)
#include "test-common-installed.moc"

// Removal of obsolete game files (with the fallback for files in use) and log packaging.

#include "log-capture.h"
#include "test-env.h"

#include "common/common-files.h"
#include "common/common-process.h"

#include <platform/outside-tools.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QtTest>

#include <unistd.h>

namespace {

// Files "in use": they cannot be deleted but can be renamed (and stay in use under the new
// name), as on Windows. A directory holding one cannot be removed whole; its other files go.
class LockedFiles : public qCommon::FileOperations
{
public:
    // Paths are held as QDir::cleanPath writes them, because lookups clean their argument first.
    // Links are not resolved, so a file reached by another path does not count as locked.
    QSet<QString> locked;

    bool remove(const QString &path) override
    {
        if (locked.contains(QDir::cleanPath(path)))
            return false;
        return FileOperations::remove(path);
    }
    // The file moves first and the lock follows only if that worked. After a.dll becomes
    // a.dll.launcherbak, the new name is locked and the old one is free.
    bool rename(const QString &from, const QString &to) override
    {
        if (!FileOperations::rename(from, to))
            return false;
        // QSet::remove answers true only if the path was in the set, so renaming an ordinary file
        // locks nothing.
        if (locked.remove(QDir::cleanPath(from)))
            locked.insert(QDir::cleanPath(to));
        return true;
    }
    // Deletes every file that is not locked, even when the answer will be false. With a locked
    // file inside, the directories and that file stay for the caller to deal with; otherwise the
    // base class removes what is left.
    bool removeRecursively(const QString &dir) override
    {
        bool any = false;
        // Without the Hidden flag a locked dot file would be overlooked and the directory removed
        // whole. Linked directories are not entered, since following links is not asked for.
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir::cleanPath(it.next());
            if (locked.contains(path))
                any = true;
            else
                QFile::remove(path);
        }
        return any ? false : FileOperations::removeRecursively(dir);
    }
};

// Puts the given operations in place for one scope and takes them out again, also when a failing
// check returns early. It does not own them: declare it after the object it points to, so that it
// is destroyed first and no dangling pointer stays installed.
struct InstallOperations
{
    explicit InstallOperations(qCommon::FileOperations *operations) { qCommon::setFileOperations(operations); }
    ~InstallOperations() { qCommon::setFileOperations(nullptr); }
};

// The marker text for a file that cannot be opened keeps a missing file distinct from an empty one
// in the comparisons.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Not every file system records a birth time; where it is invalid the last modification stands in
// for it.
QDateTime creationTime(const QString &path)
{
    const QFileInfo info(path);
    return info.birthTime().isValid() ? info.birthTime() : info.lastModified();
}

// Lists the entries of a zip through 7za, sorted so the result can be compared with a fixed list.
// If 7za cannot start or takes over 60 s the list is empty.
QStringList archiveNames(const QString &zip)
{
    QProcess process;
    process.start(qCommon::toolPath(QStringLiteral("7za.exe")), {"l", "-slt", zip});
    if (!process.waitForFinished(60000))
        return {};
    QStringList names;
    for (const QString &line : QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n')) {
        // The listing also has a Path line for the archive itself, which the .zip ending filters
        // out. An entry whose own name ends in .zip would be dropped as well.
        if (line.startsWith(QLatin1String("Path = ")) && !line.endsWith(QLatin1String(".zip")))
            names.append(line.mid(7).trimmed());
    }
    names.sort();
    return names;
}

} // namespace

class CommonFilesTest : public QObject
{
    Q_OBJECT

private slots:
    // Covers the three ways a name can go: a.dll cannot be deleted and is renamed, a leftover in
    // use stays as it is, and a missing file is only logged.
    void fileInUseIsMovedAside()
    {
        TestEnv env;
        const QString dir = env.path() + QStringLiteral("/g");
        TestEnv::writeFile(dir + "/a.dll", "new in use");
        TestEnv::writeFile(dir + "/a.dll.launcherbak", "older leftover");
        TestEnv::writeFile(dir + "/b.dll.launcherbak", "leftover in use");
        LockedFiles locked;
        locked.locked = {dir + "/a.dll", dir + "/b.dll.launcherbak"};
        InstallOperations install(&locked);
        LogCapture log;

        qCommon::removeFiles(dir, {"a.dll", "b.dll.launcherbak", "gone.dll"});

        QVERIFY(!QFileInfo::exists(dir + "/a.dll"));
        QCOMPARE(contentOf(dir + "/a.dll.launcherbak"), QByteArray("new in use"));  // the old one went first
        // A leftover is never moved aside a second time.
        QCOMPARE(contentOf(dir + "/b.dll.launcherbak"), QByteArray("leftover in use"));
        QVERIFY(!QFileInfo::exists(dir + "/b.dll.launcherbak.launcherbak"));
        // Just one rename is logged, the one for a.dll; the locked leftover must not add a second.
        QCOMPARE(log.messagesStartingWith(QStringLiteral("removeFiles failed, rename file bak:")).size(), 1);
        QCOMPARE(log.messagesStartingWith(QStringLiteral("removeFiles file not exist:")).size(), 1);
        QVERIFY(log.messagesStartingWith(QStringLiteral("removeFiles file not exist:")).first().contains("gone.dll"));
    }

    void removeFileAndDir_data()
    {
        QTest::addColumn<QString>("dirArgument");  // "" or "G" (the game directory)
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("subdirs");
        QTest::addColumn<QStringList>("gone");       // relative to the world
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<int>("refusals");

        // G/sub stays although its only file is removed: naming a file never takes its directory
        // along.
        QTest::newRow("names and directories") << "G" << QStringList{"a.pak", "sub/c.pak"} << QStringList{"old"}
                                               << QStringList{"G/a.pak", "G/sub/c.pak", "G/old"}
                                               << QStringList{"G/keep.pak", "G/sub"} << 0;
        // A leading @ is replaced by the test with the path of the world directory, since a full
        // path is not known when the table is built.
        QTest::newRow("empty dir argument: full paths") << "" << QStringList{"@G/a.pak"} << QStringList{"@G/old"}
                                                        << QStringList{"G/a.pak", "G/old"} << QStringList{"G/keep.pak"}
                                                        << 0;
        QTest::newRow("windows separators") << "G" << QStringList{"sub\\c.pak"} << QStringList{}
                                            << QStringList{"G/sub/c.pak"} << QStringList{"G/a.pak"} << 0;
        // Of the 7 file names and 6 directory names only "link" is accepted, because the link
        // itself lies inside the game directory. That leaves 7 + 5 = 12 refusals. Removing the
        // link must not touch elsewhere, and link/x.txt is refused because it leads out through
        // the link.
        QTest::newRow("escaping names refused")
            << "G" << QStringList{"../outside.txt", "@outside.txt", "sub/../../outside.txt", "", ".", "..", "link/x.txt"}
            << QStringList{"", ".", "..", "../elsewhere", "link", "sub/../../elsewhere"}
            << QStringList{"G/link"} << QStringList{"outside.txt", "elsewhere/e.txt", "elsewhere", "G/a.pak", "G/old/o.pak", "G"}
            << 12;
    }

    void removeFileAndDir()
    {
        QFETCH(QString, dirArgument);
        QFETCH(QStringList, files);
        QFETCH(QStringList, subdirs);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, kept);
        QFETCH(int, refusals);
        TestEnv env;
        const QString world = QFileInfo(env.path()).canonicalFilePath();
        for (const char *name : {"G/a.pak", "G/keep.pak", "G/sub/c.pak", "G/old/o.pak", "G/old/deep/d.pak",
                                 "outside.txt", "elsewhere/e.txt"})
            TestEnv::writeFile(world + "/" + name, "x");
        // A link inside the game directory to a directory outside it.
        QVERIFY(QFile::link(world + "/elsewhere", world + "/G/link"));
        auto resolve = [&](QStringList names) {
            for (QString &name : names) {
                if (name.startsWith('@'))
                    name = world + "/" + name.mid(1);
            }
            return names;
        };
        LogCapture log;
        QVERIFY(qCommon::removeFileAndDir(dirArgument.isEmpty() ? QString() : world + "/" + dirArgument,
                                          resolve(files), resolve(subdirs)));
        // QFileInfo::exists follows links and answers false for a link whose target is gone, so
        // the link itself is checked separately.
        for (const QString &path : gone)
            QVERIFY2(!QFileInfo(world + "/" + path).exists() && !QFileInfo(world + "/" + path).isSymLink(), qPrintable(path));
        for (const QString &path : kept)
            QVERIFY2(QFileInfo::exists(world + "/" + path), qPrintable(path));
        QCOMPARE(log.messagesStartingWith(QStringLiteral("refused to remove a name outside the directory:")).size(),
                 refusals);
    }

    // An obsolete directory of the game with a folder of the player's mounted inside it:
    // the removal leaves the mount and everything in it alone, also when it retries what
    // is left file by file.
    void obsoleteDirectoryNeverEmptiesAMountInside()
    {
        // Without these rights the mount would fail and the test with it, so it is skipped
        // instead.
        if (::geteuid() != 0)
            QSKIP("a bind mount needs the super-user");
        TestEnv env;
        const QString dir = env.path() + QStringLiteral("/G");
        const QString players = env.path() + QStringLiteral("/players");
        TestEnv::writeFile(dir + "/old/a.pak", "a");
        QVERIFY(QDir().mkpath(dir + "/old/ShaderCache"));
        TestEnv::writeFile(players + "/letter.txt", "the player's letter");
        TestEnv::writeFile(players + "/deep/photo.png", "the player's photo");
        // A bind mount shows the same files under a second path, so deleting one below
        // old/ShaderCache would delete the player's own file.
        QCOMPARE(QProcess::execute("mount", {"--bind", players, dir + "/old/ShaderCache"}), 0);
        QVERIFY(qCommon::removeFileAndDir(dir, {}, {"old"}));
        QProcess::execute("umount", {dir + "/old/ShaderCache"});
        QCOMPARE(contentOf(players + "/letter.txt"), QByteArray("the player's letter"));
        QCOMPARE(contentOf(players + "/deep/photo.png"), QByteArray("the player's photo"));
        // The file-by-file retry renames what it cannot delete, so a renamed letter would show
        // that the retry had entered the mount.
        QVERIFY(!QFileInfo::exists(players + "/letter.txt.launcherbak"));
        // The mount protects only itself: ordinary files beside it are still removed.
        QVERIFY(!QFileInfo::exists(dir + "/old/a.pak"));
    }

    // A directory that cannot be removed whole: its files are retried one by one, the
    // directories stay.
    void lockedDirectoryIsEmptiedFileByFile()
    {
        TestEnv env;
        const QString dir = env.path() + QStringLiteral("/G");
        TestEnv::writeFile(dir + "/old/a.pak", "a");
        TestEnv::writeFile(dir + "/old/deep/b.pak", "in use");
        TestEnv::writeFile(dir + "/old/deep/c.pak", "c");
        TestEnv::writeFile(dir + "/old/.hidden", "h");
        LockedFiles locked;
        // With only b.pak locked, removing the directory whole deletes a.pak, c.pak and .hidden
        // and then reports failure. The retry finds b.pak, cannot delete it and renames it.
        locked.locked = {dir + "/old/deep/b.pak"};
        InstallOperations install(&locked);
        // The result is true even though the directories and the renamed file are still there, so
        // it does not promise that the directory is gone.
        QVERIFY(qCommon::removeFileAndDir(dir, {}, {"old"}));
        QVERIFY(QFileInfo(dir + "/old/deep").isDir());
        QVERIFY(!QFileInfo::exists(dir + "/old/a.pak"));
        QVERIFY(!QFileInfo::exists(dir + "/old/deep/c.pak"));
        QVERIFY(!QFileInfo::exists(dir + "/old/deep/b.pak"));
        QCOMPARE(contentOf(dir + "/old/deep/b.pak.launcherbak"), QByteArray("in use"));
    }

    void listFilesRecursively()
    {
        TestEnv env;
        const QString dir = QFileInfo(env.path()).canonicalFilePath() + QStringLiteral("/L");
        TestEnv::writeFile(dir + "/a", "");
        TestEnv::writeFile(dir + "/d/b", "");
        // Absent from the expected list below: hidden files are not reported.
        TestEnv::writeFile(dir + "/.hidden", "");
        TestEnv::writeFile(env.path() + "/outside/o", "");
        // The link points to a directory, so it is listed among the directories, after d and
        // before the file a; outside/o must not appear.
        QVERIFY(QFile::link(env.path() + "/outside", dir + "/link"));
        // An entry already in the list shows that results are appended and the caller's content is
        // kept.
        QStringList out{QStringLiteral("kept")};
        qCommon::listFilesRecursively(dir, out);
        // A missing directory adds nothing to the list and does not clear it.
        qCommon::listFilesRecursively(dir + "/missing", out);
        // Directories first; a link is listed itself, never followed.
        QCOMPARE(out, (QStringList{"kept", dir + "/d/b", dir + "/link", dir + "/a"}));
    }

    void packagesRecentLogs()
    {
        TestEnv env;
        const QString world = QFileInfo(env.path()).canonicalFilePath();
        const QString logDir = world + "/data/logs";
        const QString gameLogDir = world + "/game/Q7Game/Saved/Logs";
        const QString base = QStringLiteral("log-20250101-101010-77");
        TestEnv::writeFile(logDir + "/old.log", "old");
        // Puts a measurable gap between old.log and the files written after it, so one cutoff can
        // separate them.
        QThread::msleep(50);
        TestEnv::writeFile(logDir + "/" + base + ".log", "current");
        TestEnv::writeFile(logDir + "/copy-log-older.log", "an interrupted run's copy");
        TestEnv::writeFile(logDir + "/log-earlier.log", "earlier");
        TestEnv::writeFile(gameLogDir + "/Q7Game.log", "game");
        // Only files are packed from the log directory; this one must not show up in the archive.
        QDir().mkpath(logDir + "/subdir");
        const QString zip = world + "/logs.zip";

        // Exactly 7 days after the old file was born: it is no longer recent.
        const QDateTime now = creationTime(logDir + "/old.log").addDays(7);
        // Checks the setup: if the file system's times were too coarse to tell the two files
        // apart, the test stops here and not with a puzzling archive list.
        QVERIFY(creationTime(logDir + "/log-earlier.log").addDays(7) > now);
        LogCapture log;
        // The clock is passed in as a function, so the age limit is tested at an exact moment
        // without waiting or changing file times.
        QCOMPARE(qCommon::packaginglogs(zip, logDir, gameLogDir, base, [now] { return now; }), zip);

        // The current log went in through its copy; the old copy was archived and removed.
        QCOMPARE(archiveNames(zip),
                 (QStringList{"Q7Game.log", "copy-" + base + ".log", "copy-log-older.log", "log-earlier.log"}));
        QVERIFY(!QFileInfo::exists(logDir + "/copy-" + base + ".log"));
        QVERIFY(!QFileInfo::exists(logDir + "/copy-log-older.log"));
        // The log in use is only read through its copy and stays in place. The log that is too old
        // is left out of the archive but is not deleted either.
        QCOMPARE(contentOf(logDir + "/" + base + ".log"), QByteArray("current"));
        QCOMPARE(contentOf(logDir + "/old.log"), QByteArray("old"));
        QCOMPARE(log.messagesStartingWith(QStringLiteral("logs zip file:")).size(), 1);
        QVERIFY(log.messagesStartingWith(QStringLiteral("logs zip file:")).first().endsWith(QStringLiteral("ret: 0")));
    }

    void packagingAnswersThePathWhen7zaFails()
    {
        TestEnv env;
        const QString world = QFileInfo(env.path()).canonicalFilePath();
        const QString logDir = world + "/logs";
        const QString base = QStringLiteral("log-current");
        TestEnv::writeFile(logDir + "/" + base + ".log", "current");
        const QString zip = world + "/logs.zip";
        // Makes the packing step fail while everything before it, such as copying the current log,
        // still runs.
        platform::overrideToolPath("7za.exe", (world + "/no/7za").toStdString());
        const QString answer = qCommon::packaginglogs(zip, logDir, world + "/none", base,
                                                      [] { return QDateTime::currentDateTime(); });
        platform::overrideToolPath("7za.exe", std::string());
        // The path is returned whether or not an archive was made, so a caller has to check that
        // the file exists.
        QCOMPARE(answer, zip);
        QVERIFY(!QFileInfo::exists(zip));
        QVERIFY(!QFileInfo::exists(logDir + "/copy-" + base + ".log"));  // the copy is still removed

        // Nothing recent: 7za is not asked to pack (it would take the current directory).
        QCOMPARE(qCommon::packaginglogs(zip, world + "/empty", world + "/none", base,
                                        [] { return QDateTime::currentDateTime(); }),
                 zip);
        QVERIFY(!QFileInfo::exists(zip));
    }
};

QTEST_GUILESS_MAIN(CommonFilesTest)

#include "test-common-files.moc"

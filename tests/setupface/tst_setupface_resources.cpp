// Game resource removal and the plug-in's utilities, on real trees in a temp directory and
// real processes.

#include "common/game-resource-manager.h"
#include "common/qcommon.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// QVERIFY here leaves only this helper: on a failed open the test is marked failed, but its
// calling function goes on. Missing parent folders are made first, and an existing file is cut to
// the new content.
void writeFile(const QString &path, const QByteArray &content = "data")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A small ELF program that sleeps, under the given name (a script would show its
// interpreter as the process image).
QString copySleeper(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    // QFile::copy refuses to overwrite, so a leftover at the path has to go first.
    QFile::remove(path);
    // An empty result tells the caller that the copy failed; the callers check it with isEmpty().
    if (!QFile::copy(QStringLiteral("/bin/sleep"), path))
        return QString();
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

// The game directory's record of installed files, naming every file and link below it as
// the game's (as the launcher's extractions record them).
void recordEverything(const QString &root)
{
    // The tree has to be complete before this runs: what is added later goes unrecorded. The
    // record is written after the walk, so it does not list itself.
    QByteArray record = QByteArray(platform::kInstalledRecordMark) + '\n';
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Folders end in a slash, files and links do not: "Engine/", "Engine/a.dll", "linked-dir".
        // isDir() looks through a link, so without the isSymLink() test a link to a folder would
        // be recorded as a folder. What lies behind such a link is not listed, because the
        // iterator does not follow links.
        record += QDir(root).relativeFilePath(path).toUtf8() + (info.isDir() && !info.isSymLink() ? "/\n" : "\n");
    }
    writeFile(root + QStringLiteral("/installed-files.txt"), record);
}

// The body brings its own closing newline; only the interpreter line and the owner's execute bit
// are added here.
void writeScript(const QString &path, const QByteArray &body)
{
    writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

} // namespace

// Each test builds its own tree in a temporary directory, so the tests share no files, only the
// GameResourceManager instance. Qt Test finds the private slots by name and runs a test once for
// each row of the slot with the same name plus "_data".
class TestSetupfaceResources : public QObject
{
    Q_OBJECT

private slots:
    void keepListRemoval_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("keep");
        // Paths are joined as root + '/' + entry, so an empty entry checks the root itself; an
        // empty list checks nothing.
        QTest::addColumn<QStringList>("remaining");  // "" stands for the root itself
        QTest::addColumn<QStringList>("gone");
        const QStringList files{"Lumivale.exe", ".hidden", "Engine/a.dll", "Q7Game/Content/p.pak",
                                "Q7Game/ScreenShot/s.png", "Q7Game/ScreenShot/deep/t.png"};
        QTest::newRow("keep screenshots")
            << files << QStringList{"Q7Game/ScreenShot"}
            << QStringList{"", "Q7Game", "Q7Game/ScreenShot/s.png", "Q7Game/ScreenShot/deep/t.png"}
            << QStringList{"Lumivale.exe", ".hidden", "Engine", "Q7Game/Content"};
        // The screenshots (and the saved games) are kept by every removal of the game, keep
        // list or not.
        QTest::newRow("a missing keep entry: the screenshots stay all the same")
            << files << QStringList{"Q7Game/Photos"}
            << QStringList{"", "Q7Game", "Q7Game/ScreenShot/s.png", "Q7Game/ScreenShot/deep/t.png"}
            << QStringList{"Lumivale.exe", ".hidden", "Engine", "Q7Game/Content"};
        QTest::newRow("no keep list: the screenshots stay all the same")
            << files << QStringList{}
            << QStringList{"", "Q7Game", "Q7Game/ScreenShot/s.png", "Q7Game/ScreenShot/deep/t.png"}
            << QStringList{"Lumivale.exe", ".hidden", "Engine", "Q7Game/Content"};
        // Without the screenshots nothing in the tree is kept, so the root itself is expected to
        // go as well, in contrast to the rows above.
        const QStringList gameOnly{"Lumivale.exe", ".hidden", "Engine/a.dll", "Q7Game/Content/p.pak"};
        QTest::newRow("missing keep entry removes the root")
            << gameOnly << QStringList{"Q7Game/Photos"} << QStringList{} << QStringList{""};
        QTest::newRow("no keep list removes the root") << gameOnly << QStringList{} << QStringList{} << QStringList{""};
        // "Q7Game/Screen" is the beginning of the text "Q7Game/ScreenShot" yet another folder. The
        // row pins both halves of the result: x.png inside it goes, while the emptied folder
        // stays.
        QTest::newRow("a sibling on the way is emptied but kept")
            << (files + QStringList{"Q7Game/Screen/x.png"}) << QStringList{"Q7Game/ScreenShot"}
            << QStringList{"Q7Game/Screen", "Q7Game/ScreenShot/s.png"} << QStringList{"Q7Game/Screen/x.png"};
    }

    void keepListRemoval()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, keep);
        QFETCH(QStringList, remaining);
        QFETCH(QStringList, gone);
        QTemporaryDir tmp;
        // The game is a folder below the temporary directory, not the directory itself, so that
        // its complete removal can be tested.
        const QString root = tmp.filePath(QStringLiteral("game"));
        for (const QString &file : files)
            writeFile(root + QLatin1Char('/') + file);
        recordEverything(root);
        QString why;
        // The removal's reason is collected in why, so a failed row shows it beside the row's
        // name.
        QVERIFY2(GameResourceManager::instance().DeleteGameResource(root, keep, QString(), &why), qPrintable(why));
        for (const QString &path : remaining)
            QVERIFY2(QFileInfo::exists(root + QLatin1Char('/') + path), qPrintable(path));
        for (const QString &path : gone)
            QVERIFY2(!QFileInfo::exists(root + QLatin1Char('/') + path), qPrintable(path));
    }

    void linksAreRemovedNeverFollowed()
    {
        QTemporaryDir tmp;
        const QString root = tmp.filePath(QStringLiteral("game"));
        const QString outside = tmp.filePath(QStringLiteral("outside"));
        writeFile(outside + QStringLiteral("/precious.txt"));
        writeFile(root + QStringLiteral("/Lumivale.exe"));
        writeFile(root + QStringLiteral("/Q7Game/ScreenShot/s.png"));
        writeFile(root + QStringLiteral("/Engine/a.dll"));
        // Three kinds of link are covered: to a folder at the top, to a folder one level down, and
        // to a single file. All lead to the tree beside the game.
        QVERIFY(QFile::link(outside, root + QStringLiteral("/linked-dir")));
        QVERIFY(QFile::link(outside, root + QStringLiteral("/Engine/linked-deeper")));
        QVERIFY(QFile::link(outside + QStringLiteral("/precious.txt"), root + QStringLiteral("/linked-file")));
        recordEverything(root);

        QVERIFY(GameResourceManager::instance().DeleteGameResource(root, {QStringLiteral("Q7Game/ScreenShot")}, QString()));
        // Following any of the three links while deleting would have cost this file.
        QVERIFY(QFileInfo::exists(outside + QStringLiteral("/precious.txt")));
        // isSymLink() asks about the link itself; exists() would answer for its target and also be
        // false for a link left dangling.
        QVERIFY(!QFileInfo(root + QStringLiteral("/linked-dir")).isSymLink());
        // Engine can go only once the link inside it has gone, so this covers linked-deeper too.
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/Engine")));
        QVERIFY(!QFileInfo(root + QStringLiteral("/linked-file")).isSymLink());
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/Q7Game/ScreenShot/s.png")));
    }

    void antiCheatUninstallerRunsFirst()
    {
        QTemporaryDir tmp;
        const QString game = tmp.filePath(QStringLiteral("game"));
        // The marker lies outside the game directory, otherwise the removal would take it along.
        const QString marker = tmp.filePath(QStringLiteral("ace-ran.txt"));
        const QString ace = QStringLiteral("Q7Game/ACE/ACE-Setup64.exe");
        writeFile(game + QStringLiteral("/Lumivale.exe"));
        // The setup program sees the game's files still in place, and its argument.
        writeScript(game + QLatin1Char('/') + ace,
                    "test -f \"" + game.toUtf8() + "/Lumivale.exe\" && echo \"$@\" > \"" + marker.toUtf8() + "\"\n");
        recordEverything(game);
        QVERIFY(GameResourceManager::instance().DeleteGameResource(game, {}, ace));
        QFile file(marker);
        // The marker exists only if the setup ran while Lumivale.exe was still there, so a failure
        // to open it means it did not run or ran too late.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().trimmed(), QByteArray("-q"));
        QVERIFY(!QFileInfo::exists(game));
    }

    void missingPiecesAreSkipped()
    {
        QTemporaryDir tmp;
        const QString game = tmp.filePath(QStringLiteral("game"));
        writeFile(game + QStringLiteral("/Lumivale.exe"));
        recordEverything(game);
        // No setup program: the removal goes on.
        QVERIFY(GameResourceManager::instance().DeleteGameResource(game, {}, QStringLiteral("ACE/ACE-Setup64.exe")));
        // This is also the starting point of the second call, which gets the same arguments with
        // the directory gone.
        QVERIFY(!QFileInfo::exists(game));
        // No game directory: true, nothing started.
        QVERIFY(GameResourceManager::instance().DeleteGameResource(game, {}, QStringLiteral("ACE/ACE-Setup64.exe")));
    }

    void slowAntiCheatUninstallerIsEnded()
    {
        QTemporaryDir tmp;
        const QString game = tmp.filePath(QStringLiteral("game"));
        writeFile(game + QStringLiteral("/Lumivale.exe"));
        // With exec the shell becomes the sleep, so ending the started process ends the sleep too,
        // and no child is left running for the rest of the 20 seconds.
        writeScript(game + QStringLiteral("/ACE/ACE-Setup64.exe"), "exec sleep 20\n");
        recordEverything(game);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(GameResourceManager::instance().DeleteGameResource(game, {}, QStringLiteral("ACE/ACE-Setup64.exe")));
        // The bound lies below the 20 seconds of the sleep, so a removal that merely waited for
        // the program to finish would fail here.
        QVERIFY2(timer.elapsed() < 18000, "the setup program was not ended at its limit");
        // The lower bound shows that the program got time to work and was not ended at once. The
        // whole call, file removal included, thus has to take from 9 to under 18 seconds.
        QVERIFY(timer.elapsed() >= 9000);
        QVERIFY(!QFileInfo::exists(game));
    }

    void processRunningByPath()
    {
        QTemporaryDir tmp;
        const QString game = tmp.filePath(QStringLiteral("game"));
        const QString other = tmp.filePath(QStringLiteral("elsewhere"));
        const QStringList exes{QStringLiteral("Lumivale.exe"), QStringLiteral("Q7Game/Bin/Q7Game-Shipping.exe")};
        QVERIFY(!copySleeper(game + QStringLiteral("/Lumivale.exe")).isEmpty());
        QVERIFY(!copySleeper(game + QStringLiteral("/Q7Game/Bin/Q7Game-Shipping.exe")).isEmpty());
        QVERIFY(!copySleeper(other + QStringLiteral("/Lumivale.exe")).isEmpty());

        // An empty list counts as not running, as does a list of which no program has been
        // started.
        QVERIFY(!qCommon::isProcessRunningByPath(game, {}));
        QVERIFY(!qCommon::isProcessRunningByPath(game, exes));

        QProcess main;
        main.start(game + QStringLiteral("/Lumivale.exe"), {QStringLiteral("30")});
        QVERIFY(main.waitForStarted());
        QVERIFY(!qCommon::isProcessRunningByPath(game, exes));  // one is missing
        // Listed alone, the first program is enough to block the removal; with both listed, the
        // path check above still says no until the second one runs.
        QVERIFY(!GameResourceManager::instance().CanDeleteGameResource(game, {exes.first()}));

        QProcess shipping;
        shipping.start(game + QStringLiteral("/Q7Game/Bin/Q7Game-Shipping.exe"), {QStringLiteral("30")});
        QVERIFY(shipping.waitForStarted());
        // The answer is polled for up to 10 seconds, so the test does not depend on how soon the
        // new process becomes visible.
        QTRY_VERIFY_WITH_TIMEOUT(qCommon::isProcessRunningByPath(game, exes), 10000);

        // A namesake from another directory does not hide the game's own process.
        QProcess namesake;
        namesake.start(other + QStringLiteral("/Lumivale.exe"), {QStringLiteral("30")});
        QVERIFY(namesake.waitForStarted());
        QVERIFY(qCommon::isProcessRunningByPath(game, exes));
        // From the other directory only Lumivale.exe runs. The game's shipping process must not be
        // counted for it, so its list stays incomplete.
        QVERIFY(!qCommon::isProcessRunningByPath(other, exes));
        QVERIFY(!GameResourceManager::instance().CanDeleteGameResource(game, exes));
        QVERIFY(GameResourceManager::instance().CanDeleteGameResource(game, {}));  // empty list: not running

        // The sleepers would run for 30 seconds. Waiting after each kill makes sure they have
        // ended before the directory with their executables is removed.
        for (QProcess *process : {&main, &shipping, &namesake}) {
            process->kill();
            process->waitForFinished();
        }
    }

    void selectedGamePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        QTest::newRow("upper drive") << "D:/Games/Lumivale" << true;
        QTest::newRow("lower drive") << "d:/Games/Lumivale" << true;
        QTest::newRow("backslashes") << "D:\\Games\\Lumivale" << true;
        QTest::newRow("linux path") << "/home/u/Games" << true;
        QTest::newRow("chinese") << QStringLiteral("D:/游戏/Lumivale") << false;
        QTest::newRow("second colon") << "D:/Games:/x" << false;
        // Every character gets a row of its own, placed inside a folder name: '$' gives
        // "D:/Ga$mes". The colon is in the list too, since it is accepted only after the drive
        // letter.
        const QString rejected = QStringLiteral(":$!&%^|{}[]<>~`\"';?@*#");
        for (const QChar c : rejected)
            QTest::newRow(qPrintable(QStringLiteral("char %1").arg(c))) << QStringLiteral("D:/Ga%1mes").arg(c) << false;
    }

    void selectedGamePath()
    {
        QFETCH(QString, path);
        QFETCH(bool, valid);
        QCOMPARE(qCommon::checkSelectGamePathValid(path), valid);
    }

    void driveText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("root");
        // Drives count from A as 1, so C is 3 and D is 4, in either letter case; the root comes
        // back in upper case with a backslash.
        QTest::newRow("C") << "C:/Games" << 3 << "C:\\";
        QTest::newRow("lower d") << "d:\\x" << 4 << "D:\\";
        QTest::newRow("no drive") << "/home/u" << -1 << "";
        // The colon has to be the second character: in "ab:c" it is the third, so there is no
        // drive.
        QTest::newRow("colon later") << "ab:c" << -1 << "";
    }

    void driveText()
    {
        QFETCH(QString, path);
        QFETCH(int, number);
        QFETCH(QString, root);
        QCOMPARE(qCommon::driveNumberOfPath(path), number);
        // Rows without a drive give -1, which is not passed on to driveRootPath; their root column
        // stays unused.
        if (number > 0)
            QCOMPARE(qCommon::driveRootPath(number), root);
        // The fixed share path is tested again with each row, as the counterpart to the row's own
        // path, which must not pass as one.
        QVERIFY(qCommon::isUncPath(QStringLiteral("\\\\server\\share")));
        QVERIFY(!qCommon::isUncPath(path));
    }
};

// The guiless main creates a QCoreApplication, so the tests need no display but still have the
// event handling that QProcess and the polling rely on.
QTEST_GUILESS_MAIN(TestSetupfaceResources)
#include "tst_setupface_resources.moc"

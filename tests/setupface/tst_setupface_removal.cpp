// The uninstaller's removal of the game, played the way the installer plays it: nsis-host
// loads the real module with its windows (bin/test-plugin-ui/setupface.so), a robot
// confirms the uninstall with "Also remove the game's resources" ticked, and the script
// calls DeleteGameResource with the game directory of each case. Real files, links, a real
// anti-cheat setup stand-in (the game stub) and, for the super-user, real mounts: whatever
// the case, nothing but the game's recorded files goes, and a removal that is refused or
// leaves the game's files behind answers "0", never "delete game resource finished.".
// Another program's files in the game's download cache, another tool's list of installed
// files, the saved games and the screenshots stay; a folder moved away while the removal
// walks and back after it is reported and stays recorded; the anti-cheat setup that runs is
// the file that was checked.

#include "test-env.h"

#include <platform/installed-record.h>
#include <platform/stop-points.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const QString kAce = QStringLiteral("Q7Game/Binaries/Win64/ACE/ACE-Setup64.exe");
// The game's files as its packages brought them (and as its record names them), with the
// launcher's package in its download cache.
const QStringList kGameFiles{"Lumivale.exe", "Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe",
                             "Q7Game/Content/Paks/base.pak", "Engine/Binaries/engine.dll",
                             "DownloadCache/Lumivale_100.7z"};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// Every file, link and directory below root (relative) with what it holds; links are not
// followed.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray content;
        if (info.isSymLink())
            content = "link to " + QFile::encodeName(info.symLinkTarget());
        else if (info.isDir())
            content = "directory";
        else
            content = readAll(path);
        entries.insert(QDir(root).relativeFilePath(path), content);
    }
    return entries;
}

// An installed game at dir: its files, its record, its kept folders with the player's
// pictures and saves, and the player's own files beside the game's.
void installGame(const QString &dir, bool withRecord = true)
{
    for (const QString &file : kGameFiles)
        write(dir + '/' + file, "the game's " + file.toUtf8());
    write(dir + "/product.db", R"({"name":"Lumivale","version":100})");
    if (withRecord) {
        QByteArray record = QByteArray(platform::kInstalledRecordMark) + "\nQ7Game/\nEngine/\n";
        for (const QString &file : kGameFiles)
            record += file.toUtf8() + '\n';
        record += kAce.toUtf8() + '\n';
        write(dir + "/installed-files.txt", record);
    }
    write(dir + "/Q7Game/ScreenShot/shot.png", "the player's screenshot");
    write(dir + "/Q7Game/Saved/Photos/photo.png", "the player's photo");
    write(dir + "/Q7Game/Saved/SaveGames/slot-1.sav", "the player's save");
    write(dir + "/notes.txt", "the player's notes");
}

// What the launcher's record in dir names, its mark left out; "<not the launcher's record>"
// when it has no mark.
QStringList recordedEntries(const QString &dir)
{
    const QList<QByteArray> lines = readAll(dir + "/installed-files.txt").split('\n');
    if (lines.isEmpty() || lines.first() != platform::kInstalledRecordMark)
        return {"<not the launcher's record>"};
    QStringList entries;
    for (int i = 1; i < lines.size(); ++i) {
        if (!lines.at(i).isEmpty())
            entries << QString::fromUtf8(lines.at(i));
    }
    return entries;
}

void writeScript(const QString &path, const QByteArray &body)
{
    write(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestSetupfaceRemoval : public QObject
{
    Q_OBJECT

private slots:
    void uninstallRemovesOnlyTheGame_data();
    void uninstallRemovesOnlyTheGame();
};

void TestSetupfaceRemoval::uninstallRemovesOnlyTheGame_data()
{
    QTest::addColumn<QString>("where");    // the case
    QTest::addColumn<QString>("answer");   // what DeleteGameResource pushes
    QTest::addColumn<QString>("told");     // what the debugger output says
    QTest::addColumn<bool>("superUser");   // needs mounts or an immutable file

    QTest::newRow("the game") << "game" << "1" << "delete game resource finished." << false;
    // config.ini's game directory damaged or edited: the home folder, with the game in it.
    QTest::newRow("the home folder") << "home" << "0" << "is the home folder or a folder holding it" << false;
    QTest::newRow("a folder holding the home folder") << "above home" << "0"
                                                      << "is the home folder or a folder holding it" << false;
    // "Locate Game" adopted a flat ~/Games: the game at its top beside another game's folder
    // and a note, and no record of what the packages brought.
    QTest::newRow("a located flat folder without a record") << "flat" << "0" << "has no record of the installed files"
                                                             << false;
    QTest::newRow("the launcher root") << "launcher root" << "0" << "is the launcher root or a folder holding it"
                                       << false;
    QTest::newRow("the uninstaller's own directory") << "program" << "0" << "is the program's directory" << false;
    QTest::newRow("reached through a linked parent") << "linked parent" << "0" << "is a link, or reached through one"
                                                     << false;
    // The anti-cheat setup (the stand-in) swaps, while the removal waits for it, the game
    // directory or its Q7Game folder for a link to the player's documents.
    QTest::newRow("the game directory swapped for a link") << "swap game" << "1" << "delete game resource finished."
                                                           << false;
    QTest::newRow("Q7Game swapped for a link") << "swap Q7Game" << "0" << "game resource not removed completely"
                                               << false;
    QTest::newRow("the player's documents mounted at DownloadCache") << "mount" << "0"
                                                                     << "game resource not removed completely" << true;
    QTest::newRow("a part that cannot be removed") << "immutable" << "0" << "game resource not removed completely"
                                                   << true;
    // HOME names the home folder through a link, or the home folder is bind-mounted where
    // the game directory is: refused by what the folder is, not by its path.
    QTest::newRow("the home folder, HOME through a link") << "home through linked HOME" << "0"
                                                          << "is the home folder or a folder holding it" << false;
    QTest::newRow("the home folder bind-mounted as the game directory")
        << "home bind-mounted" << "0" << "is the home folder or a folder holding it" << true;
    // A ~/Games another launcher shares: its files in the download cache stay, and so does
    // a folder of a like name to the launcher's extraction folders that the record does not name.
    QTest::newRow("another launcher's files in the download cache") << "shared cache" << "1"
                                                                    << "delete game resource finished." << false;
    // A located folder with another tool's list of the same name: no record of the game's.
    QTest::newRow("another tool's installed-files.txt") << "foreign list" << "0"
                                                        << "has no record of the installed files" << false;
    // A save the game's package brought (the record names it), then played.
    QTest::newRow("a recorded save") << "recorded save" << "1" << "delete game resource finished." << false;
    // Another program moves Q7Game away while the removal walks and back after it.
    QTest::newRow("a folder moved away during the walk") << "moved away" << "0"
                                                         << "game resource not removed completely" << false;
    // The anti-cheat setup's folder swapped for a link to the player's documents, where
    // another program of its name lies, between its check and its start: the checked file
    // runs; the link is not followed, so the removal is not complete.
    QTest::newRow("the anti-cheat setup swapped before its start") << "setup swapped" << "0"
                                                                   << "game resource not removed completely" << false;
}

void TestSetupfaceRemoval::uninstallRemovesOnlyTheGame()
{
    QFETCH(QString, where);
    QFETCH(QString, answer);
    QFETCH(QString, told);
    QFETCH(bool, superUser);
    if (superUser && ::geteuid() != 0)
        QSKIP("mounts and immutable files need the super-user");

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString base = QFileInfo(tmp.path()).canonicalFilePath() + "/world";
    const QString outside = QFileInfo(tmp.path()).canonicalFilePath() + "/outside";
    const QString home = base + "/home";
    const QString root = base + "/launcher-root";
    const QString games = base + "/games";
    QString gameDir = games + "/Lumivale";
    // The player's home, the launcher the uninstaller removes, the game.
    write(home + "/Documents/letter.txt", "the player's letter");
    write(home + "/.config/app.conf", "another program's settings");
    write(root + "/launcher.exe", "the bootstrapper");
    write(root + "/1.2.5/kestrun.exe", "the launcher");
    installGame(gameDir);
    // Files of the player's that carry the game's names, outside the game.
    const QString documents = home + "/Documents";
    for (const QString &file : kGameFiles)
        write(documents + "/" + file, "the player's " + file.toUtf8());
    write(documents + "/Binaries/Win64/Q7Game-Win64-Shipping.exe", "the player's program");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("KESTRUN_APP_DIR");
    QString scenarioSettings;
    QString homeVariable = home;
    // The game's files (and the folders holding them) that may go in this case, relative to
    // base; everything else stays. Moved aside by the anti-cheat stand-in: `swapped`.
    QStringList mayGo;
    QStringList mayGoDirs;
    QString swapped;
    auto gameFilesAt = [&](const QString &dir) {
        for (const QString &file : kGameFiles + QStringList{"product.db", "installed-files.txt", kAce}) {
            mayGo << QDir(base).relativeFilePath(dir + "/" + file);
            for (int at = file.lastIndexOf('/'); at > 0; at = file.lastIndexOf('/', at - 1))
                mayGoDirs << QDir(base).relativeFilePath(dir + "/" + file.left(at));
        }
    };

    struct Undo
    {
        QStringList unmount;
        QStringList immutable;
        ~Undo()
        {
            if (!immutable.isEmpty())
                QProcess::execute("chattr", QStringList{"-i"} + immutable);
            for (const QString &path : unmount)
                QProcess::execute("umount", {path});
        }
    } undo;

    if (where == "game") {
        gameFilesAt(gameDir);
    } else if (where == "home") {
        installGame(home);
        gameDir = home;
    } else if (where == "above home") {
        gameDir = base;
    } else if (where == "flat") {
        gameDir = home + "/Games";
        installGame(gameDir, false);
        write(gameDir + "/OtherGame/save.sav", "another game's save");
        write(gameDir + "/note.txt", "the player's note");
    } else if (where == "launcher root") {
        installGame(root);
        gameDir = root;
    } else if (where == "program") {
        const QString program = base + "/uninstaller";
        installGame(program);
        environment.insert("KESTRUN_APP_DIR", program);
        gameDir = program;
    } else if (where == "linked parent") {
        QVERIFY(QFile::link(games, base + "/linked-games"));
        gameDir = base + "/linked-games/Lumivale";
    } else if (where.startsWith("swap")) {
        swapped = where == "swap game" ? gameDir : gameDir + "/Q7Game";
        QVERIFY(QDir().mkpath(QFileInfo(gameDir + "/" + kAce).absolutePath()));
        QVERIFY(QFile::copy(TestEnv::binDir() + "/ACE-Setup64.exe", gameDir + "/" + kAce));
        QVERIFY(QFile::setPermissions(gameDir + "/" + kAce, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        environment.insert("GAME_STUB_STEPS_ANTICHEAT", QStringLiteral("swap %1 %2;exit 0").arg(swapped, documents));
        environment.insert("GAME_STUB_RECORD", outside + "/anticheat-runs.jsonl");
        // The directory that was checked, moved aside, is the one emptied of the game; the
        // game's files below a moved folder are not reached.
        gameFilesAt(where == "swap game" ? gameDir + ".moved-aside" : gameDir);
    } else if (where == "mount") {
        QVERIFY(QDir().mkpath(gameDir + "/DownloadCache"));
        QCOMPARE(QProcess::execute("mount", {"--bind", documents, gameDir + "/DownloadCache"}), 0);
        undo.unmount << gameDir + "/DownloadCache";
        gameFilesAt(gameDir);
    } else if (where == "home through linked HOME") {
        installGame(home);
        gameDir = home;
        QVERIFY(QFile::link(home, base + "/linked-home"));
        homeVariable = base + "/linked-home";
    } else if (where == "home bind-mounted") {
        gameDir = games + "/bound-home";
        QVERIFY(QDir().mkpath(gameDir));
        installGame(home);
        QCOMPARE(QProcess::execute("mount", {"--bind", home, gameDir}), 0);
        undo.unmount << gameDir;
    } else if (where == "shared cache") {
        write(gameDir + "/DownloadCache/OtherLauncher/big.pkg", "another launcher's package");
        write(gameDir + "/DownloadCache/extract-zzz999/other.pkg", "another program's");
        write(gameDir + "/DownloadCache/extract-abc123/Q7Game/half.pak", "the launcher's, a killed extraction's");
        write(gameDir + "/installed-files.txt",
              readAll(gameDir + "/installed-files.txt") + "DownloadCache/extract-abc123/\n");
        gameFilesAt(gameDir);
        mayGo << QDir(base).relativeFilePath(gameDir + "/DownloadCache/extract-abc123/Q7Game/half.pak");
        mayGoDirs << QDir(base).relativeFilePath(gameDir + "/DownloadCache/extract-abc123/Q7Game")
                  << QDir(base).relativeFilePath(gameDir + "/DownloadCache/extract-abc123");
    } else if (where == "foreign list") {
        gameDir = home + "/Games";
        installGame(gameDir, false);
        write(gameDir + "/OtherGame/mod.pak", "another game's mod");
        write(gameDir + "/OtherGame/saves/save.dat", "another game's save");
        write(gameDir + "/installed-files.txt", "OtherGame/mod.pak\nOtherGame/saves/save.dat\nLumivale.exe\n");
    } else if (where == "recorded save") {
        write(gameDir + "/Q7Game/Saved/SaveGames/default.sav", "a save the package brought, played since");
        write(gameDir + "/Q7Game/ScreenShot/shipped.png", "a picture the package brought");
        write(gameDir + "/installed-files.txt", readAll(gameDir + "/installed-files.txt")
                                                    + "Q7Game/Saved/SaveGames/default.sav\nQ7Game/ScreenShot/shipped.png\n");
        gameFilesAt(gameDir);
    } else if (where == "moved away") {
        const QString q7 = gameDir + "/Q7Game";
        const QString away = outside + "/Q7Game.away";
        QVERIFY(QDir().mkpath(outside));
        const QString program = outside + "/step-program.sh";
        writeScript(program, QStringLiteral("case \"$1\" in\n"
                                            "game-removal-listed) mv '%1' '%2' ;;\n"
                                            "game-removal-walked) mv '%2' '%1' ;;\n"
                                            "esac\n")
                                 .arg(q7, away)
                                 .toUtf8());
        environment.insert(platform::kStepProgramVariable, program);
        gameFilesAt(gameDir);
    } else if (where == "setup swapped") {
        // The game's setup (the stand-in) and, in the player's documents, another program of
        // its name that leaves a mark when it runs.
        QVERIFY(QDir().mkpath(QFileInfo(gameDir + "/" + kAce).absolutePath()));
        QVERIFY(QFile::copy(TestEnv::binDir() + "/ACE-Setup64.exe", gameDir + "/" + kAce));
        QVERIFY(QFile::setPermissions(gameDir + "/" + kAce, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        environment.insert("GAME_STUB_RECORD", outside + "/anticheat-runs.jsonl");
        writeScript(documents + "/ACE-Setup64.exe", QStringLiteral("echo ran > '%1/other-ran.txt'\n").arg(outside).toUtf8());
        swapped = QFileInfo(gameDir + "/" + kAce).absolutePath();
        QVERIFY(QDir().mkpath(outside));
        const QString program = outside + "/step-program.sh";
        writeScript(program, QStringLiteral("case \"$1\" in\n"
                                            "game-removal-program-opened) mv '%1' '%1.moved-aside' && ln -s '%2' '%1' ;;\n"
                                            "esac\n")
                                 .arg(swapped, documents)
                                 .toUtf8());
        environment.insert(platform::kStepProgramVariable, program);
        gameFilesAt(gameDir);
    } else if (where == "immutable") {
        QCOMPARE(QProcess::execute("chattr", {"+i", gameDir + "/Q7Game/Content/Paks/base.pak"}), 0);
        undo.immutable << gameDir + "/Q7Game/Content/Paks/base.pak";
        gameFilesAt(gameDir);
    }
    QVERIFY(QDir().mkpath(outside));
    const QMap<QString, QByteArray> before = snapshot(base);

    // The scenario: the robot confirms with the game's resources ticked; the script removes
    // the game's resources in the background and finishes.
    const QString result = outside + "/answer.txt";
    const QString debug = outside + "/debug-output.txt";
    const QString scenario = outside + "/uninstall.nsh";
    write(scenario, QStringLiteral("setenv KESTRUN_TOOL_TASKKILL /bin/true\n"
                                   "function startRemove\n  background remove\nend\n"
                                   "function remove\n"
                                   "  push %1\n  call DeleteGameResource\n  pop-append %2\n"
                                   "  pushint 100\n  call SetUnInstallStepDescription\n  call NsisUnInstallFinished\n"
                                   "end\n"
                                   "function robotUninstall\n  wait-window\n  expect-page 0\n  click uninstallBtn\n"
                                   "  expect-prompt The game will not run after uninstallation\n"
                                   "  prompt deleteBtn+okBtn\n  expect-page 2\n  click closeBtn\n  wait-hidden\nend\n"
                                   "bind START_REMOVE_FILES startRemove\n"
                                   "robot robotUninstall\n"
                                   "push %3\npush %1\npush unused\npush ${SCENARIO_TMP}/plugin\npush Lumivale Uninstall\n"
                                   "call ShowUninstallUI\nexpect-depth 0\nwait-runs remove 1\nexpect-no-errors\n")
                                .arg(gameDir, result, root)
                                .toUtf8());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", homeVariable);
    environment.insert("XDG_DATA_HOME", outside + "/data");
    environment.insert("XDG_CONFIG_HOME", outside + "/config");
    environment.insert("XDG_CACHE_HOME", outside + "/cache");
    environment.insert("KESTRUN_SYSROOT", outside + "/sysroot");
    environment.insert("SETUPFACE_DEBUG_OUTPUT", debug);
    environment.insert("LC_ALL", "C.UTF-8");
    QProcess host;
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(TestEnv::binDir() + "/nsis-host",
               {"--plugin", TestEnv::binDir() + "/test-plugin-ui/setupface.so", scenario});
    QVERIFY(host.waitForFinished(300000));
    const QByteArray output = host.readAll();
    QVERIFY2(host.exitCode() == 0, output.constData());

    QCOMPARE(readAll(result).trimmed(), answer.toUtf8());
    const QByteArray said = readAll(debug);
    QVERIFY2(said.contains(told.toUtf8()), said.constData());
    QCOMPARE(said.contains("delete game resource finished."), answer == "1");

    // Everything but the game's files of this case is there as it was (where the anti-cheat
    // stand-in moved it, and the link it put in its place points at the player's documents).
    const QMap<QString, QByteArray> after = snapshot(base);
    const QString moved = swapped.isEmpty() ? QString() : QDir(base).relativeFilePath(swapped);
    if (!moved.isEmpty())
        QCOMPARE(after.value(moved), "link to " + QFile::encodeName(documents));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QString key = it.key();
        if (!moved.isEmpty() && (key == moved || key.startsWith(moved + '/')))
            key.replace(0, moved.size(), moved + ".moved-aside");
        if (mayGo.contains(key) || mayGoDirs.contains(key))
            continue;
        QVERIFY2(after.contains(key), qPrintable(key + " is gone"));
        QVERIFY2(after.value(key) == it.value(), qPrintable(key + " changed"));
    }
    if (answer == "1") {
        for (const QString &gone : qAsConst(mayGo))
            QVERIFY2(!after.contains(gone), qPrintable(gone + " stays"));
        // Something of the game went in every removal that answers "1".
        QVERIFY(!mayGo.isEmpty());
    }
    // The saved games and the screenshots stay whatever the road.
    if (where == "recorded save") {
        QCOMPARE(readAll(gameDir + "/Q7Game/Saved/SaveGames/default.sav"), QByteArray("a save the package brought, played since"));
        QCOMPARE(readAll(gameDir + "/Q7Game/ScreenShot/shipped.png"), QByteArray("a picture the package brought"));
    }
    if (where == "moved away") {
        // What was there during the walk went; the folder moved back is the game's still,
        // named by the record that stays.
        QVERIFY(!QFileInfo::exists(gameDir + "/Lumivale.exe"));
        QVERIFY(!QFileInfo::exists(gameDir + "/Engine/Binaries/engine.dll"));
        QVERIFY(QFileInfo::exists(gameDir + "/Q7Game/Content/Paks/base.pak"));
        const QStringList recorded = recordedEntries(gameDir);
        QVERIFY2(recorded.contains("Q7Game/Content/Paks/base.pak"), qPrintable(recorded.join(' ')));
        QVERIFY2(recorded.contains("Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe"), qPrintable(recorded.join(' ')));
        QVERIFY(!recorded.contains("Lumivale.exe"));
    }
    if (where == "setup swapped") {
        // The game's own setup ran, through what was checked; the other program never did.
        QVERIFY(!readAll(outside + "/anticheat-runs.jsonl").isEmpty());
        QVERIFY(!QFileInfo::exists(outside + "/other-ran.txt"));
        QVERIFY(!QFileInfo::exists(gameDir + "/Lumivale.exe"));
        QVERIFY(!QFileInfo::exists(gameDir + "/Engine/Binaries/engine.dll"));
    }
    if (where == "foreign list")
        QCOMPARE(readAll(gameDir + "/installed-files.txt"), QByteArray("OtherGame/mod.pak\nOtherGame/saves/save.dat\nLumivale.exe\n"));
}

QTEST_MAIN(TestSetupfaceRemoval)
#include "tst_setupface_removal.moc"

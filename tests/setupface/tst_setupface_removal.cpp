// The uninstaller's removal of the game, played the way the installer plays it: nsis-host
// loads the real module with its windows (bin/test-plugin-ui/setupface.so), a robot
// confirms the uninstall with "Also remove the game's resources" ticked, and the script
// calls DeleteGameResource with the game directory of each case. Real files, links, a real
// anti-cheat setup stand-in (the game stub) and, for the super-user, real mounts: whatever
// the case, nothing but the game's recorded files goes, and a removal that is refused or
// leaves the game's files behind answers "0", never "delete game resource finished.".

#include "test-env.h"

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
// The game's files as its packages brought them (and as its record names them).
const QStringList kGameFiles{"Lumivale.exe", "Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe",
                             "Q7Game/Content/Paks/base.pak", "Engine/Binaries/engine.dll"};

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
// pictures, and the player's own files beside the game's.
void installGame(const QString &dir, bool withRecord = true)
{
    for (const QString &file : kGameFiles)
        write(dir + '/' + file, "the game's " + file.toUtf8());
    write(dir + "/product.db", R"({"name":"Lumivale","version":100})");
    if (withRecord) {
        QByteArray record = "Q7Game/\nEngine/\n";
        for (const QString &file : kGameFiles)
            record += file.toUtf8() + '\n';
        record += kAce.toUtf8() + '\n';
        write(dir + "/installed-files.txt", record);
    }
    write(dir + "/Q7Game/ScreenShot/shot.png", "the player's screenshot");
    write(dir + "/Q7Game/Saved/Photos/photo.png", "the player's photo");
    write(dir + "/notes.txt", "the player's notes");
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
    environment.insert("HOME", home);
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
    }
}

QTEST_MAIN(TestSetupfaceRemoval)
#include "tst_setupface_removal.moc"

// The one removal policy below the launcher and the uninstaller (platform/game-removal.h),
// the never-follow tree removal and the move of an extracted tree, on real files, links and
// (for the super-user) real mounts in a temporary directory: the refusals by the open
// directory, the record deciding what goes, a link or a mount swapped in between the check
// and the removal, mount points inside, and what a removal that could not finish reports.

#include "file-tree.h"
#include "test-env.h"

#include "platform/game-removal.h"
#include "platform/installed-record.h"
#include "platform/move-tree.h"
#include "platform/remove-tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using platform::GameDirRefusal;
using platform::GameRemovalReport;

namespace {

using filetree::makeTree;
using filetree::treeOf;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The record naming the entries (a directory with its trailing '/').
void writeRecord(const QString &root, const QStringList &entries)
{
    TestEnv::writeFile(root + "/installed-files.txt", entries.join('\n').toUtf8() + '\n');
}

std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

platform::GameRemovalReport removeGame(const QString &dir, const QStringList &kept = {},
                                       const platform::ProtectedPlaces &places = {})
{
    const platform::GameDirectory game = platform::GameDirectory::open(native(dir), places);
    platform::InstalledRecord record;
    std::string error;
    if (game.refusal() != GameDirRefusal::None || !game.readRecord(&record, &error))
        return GameRemovalReport{GameRemovalReport::Outcome::Incomplete, 0, 1, {error}, 0, {}, {}, false};
    platform::GameRemovalOptions options;
    for (const QString &entry : kept)
        options.keptDirs.push_back(native(entry));
    return platform::removeGameFiles(game, record, options);
}

// A mount for the life of the object (the super-user only); `ok` tells whether it is there.
struct Mount
{
    Mount(const QStringList &arguments, const QString &where) : path(where)
    {
        ok = QProcess::execute(QStringLiteral("mount"), arguments + QStringList{where}) == 0;
    }
    ~Mount()
    {
        if (ok)
            QProcess::execute(QStringLiteral("umount"), {path});
    }
    QString path;
    bool ok = false;
};

bool superUser()
{
    return ::geteuid() == 0;
}

} // namespace

class GameRemovalTest : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void onlyWhatTheRecordNames();
    void noUsableRecord_data();
    void noUsableRecord();
    void swappedAfterTheCheck_data();
    void swappedAfterTheCheck();
    void programOfTheGame_data();
    void programOfTheGame();
    void mountsInsideAreLeftAlone_data();
    void mountsInsideAreLeftAlone();
    void incompleteRemovalIsNoSuccess();
    void treeRemovalStaysOnItsMount();
    void moveIntoPlace_data();
    void moveIntoPlace();
    void cleanEntries_data();
    void cleanEntries();
};

void GameRemovalTest::refusals_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("refusal");
    QTest::newRow("a game directory") << "world/games/Lumivale" << int(GameDirRefusal::None);
    QTest::newRow("inside the home folder") << "home/Games/Lumivale" << int(GameDirRefusal::None);
    QTest::newRow("inside the launcher root") << "world/root/Lumivale" << int(GameDirRefusal::None);
    QTest::newRow("empty") << "" << int(GameDirRefusal::NotAbsolute);
    QTest::newRow("relative") << "relative" << int(GameDirRefusal::NotAbsolute);
    QTest::newRow("the file-system root") << "/" << int(GameDirRefusal::FileSystemRoot);
    QTest::newRow("the root, not clean") << "/tmp/.." << int(GameDirRefusal::FileSystemRoot);
    QTest::newRow("missing") << "world/games/none" << int(GameDirRefusal::Missing);
    QTest::newRow("a file") << "world/games/file" << int(GameDirRefusal::NotDirectory);
    QTest::newRow("a link to the game") << "world/link-to-game" << int(GameDirRefusal::ThroughLink);
    QTest::newRow("reached through a linked parent") << "world/linked-games/Lumivale" << int(GameDirRefusal::ThroughLink);
    QTest::newRow("the home folder") << "home" << int(GameDirRefusal::Home);
    QTest::newRow("a folder holding the home folder") << "." << int(GameDirRefusal::Home);
    QTest::newRow("the launcher root") << "world/root" << int(GameDirRefusal::LauncherRoot);
    QTest::newRow("a folder holding the launcher root") << "world" << int(GameDirRefusal::LauncherRoot);
    QTest::newRow("the program's directory") << "world/root/1.2.5" << int(GameDirRefusal::ProgramDir);
    QTest::newRow("inside the program's directory") << "world/root/1.2.5/Lumivale" << int(GameDirRefusal::ProgramDir);
}

void GameRemovalTest::refusals()
{
    QFETCH(QString, where);
    QFETCH(int, refusal);
    TestEnv env;
    const QString base = QFileInfo(env.path()).canonicalFilePath();
    const QString home = base + "/home";
    qputenv("HOME", QFile::encodeName(home));
    makeTree(base, {"home/Documents/letter.txt", "world/games/Lumivale/Lumivale.exe", "world/games/file",
                    "world/root/launcher", "world/root/1.2.5/kestrun", "world/root/1.2.5/Lumivale/x",
                    "world/root/Lumivale/y", "home/Games/Lumivale/z"});
    QVERIFY(QFile::link(base + "/world/games/Lumivale", base + "/world/link-to-game"));
    QVERIFY(QFile::link(base + "/world/games", base + "/world/linked-games"));
    platform::ProtectedPlaces places;
    places.launcherRoot = native(base + "/world/root");
    places.programDir = native(base + "/world/root/1.2.5");

    QString path = where;
    if (where == ".")
        path = base;
    else if (!where.isEmpty() && !where.startsWith('/') && where != "relative")
        path = base + '/' + where;
    const platform::GameDirectory game = platform::GameDirectory::open(native(path), places);
    qputenv("HOME", QFile::encodeName(env.home()));
    QCOMPARE(int(game.refusal()), refusal);
    if (refusal != int(GameDirRefusal::None))
        QVERIFY(std::string(platform::refusalText(game.refusal())).size() > 0);
}

void GameRemovalTest::onlyWhatTheRecordNames()
{
    TestEnv env;
    const QString game = env.path() + "/game";
    // The game's files, the launcher's own, a kept folder with one of the game's files in it,
    // and the player's beside and inside the game's folders.
    makeTree(game, {"Lumivale.exe", "Q7Game/Content/base.pak", "Q7Game/Content/Movies/intro.bk2", "Engine/",
                    "Q7Game/Saved/Photos/default.png", "product.db", "productVersion.json",
                    "DownloadCache/Lumivale_100.7z", "DownloadCache/extract-abc123/x",
                    "notes.txt", "OtherGame/save.sav", "Q7Game/Content/mod.pak", "Q7Game/Saved/Photos/mine.png"});
    writeRecord(game, {"Lumivale.exe", "Q7Game/", "Q7Game/Content/", "Q7Game/Content/base.pak",
                       "Q7Game/Content/Movies/intro.bk2", "Engine/", "Q7Game/Saved/Photos/default.png"});
    QCOMPARE(::mkfifo(QFile::encodeName(game + "/Q7Game/fifo").constData(), 0644), 0);

    std::vector<std::string> told;
    const platform::GameDirectory directory = platform::GameDirectory::open(native(game), {});
    QCOMPARE(directory.refusal(), GameDirRefusal::None);
    platform::InstalledRecord record;
    std::string error;
    QVERIFY(directory.readRecord(&record, &error));
    platform::GameRemovalOptions options;
    options.keptDirs = {"Q7Game/Saved/Photos"};
    options.onFile = [&told](const std::string &path, bool removed) {
        if (removed)
            told.push_back(path);
    };
    const GameRemovalReport report = platform::removeGameFiles(directory, record, options);
    QVERIFY(report.succeeded());
    QCOMPARE(report.leftCount, std::size_t(0));
    QCOMPARE(treeOf(game), (QStringList{"OtherGame", "OtherGame/save.sav", "Q7Game", "Q7Game/Content",
                                        "Q7Game/Content/mod.pak", "Q7Game/Saved", "Q7Game/Saved/Photos",
                                        "Q7Game/Saved/Photos/default.png", "Q7Game/Saved/Photos/mine.png",
                                        "Q7Game/fifo", "notes.txt"}));
    // notes.txt, OtherGame, the pipe and mod.pak; Q7Game and Q7Game/Saved lie on the way to
    // the kept folder.
    QCOMPARE(report.foreignCount, std::size_t(4));
    QVERIFY(report.kept.size() >= 1);
    QVERIFY(told.size() >= 6);
    QVERIFY(!report.directoryRemoved);
}

void GameRemovalTest::noUsableRecord_data()
{
    QTest::addColumn<QString>("record");
    QTest::newRow("none") << "none";
    QTest::newRow("a link") << "link";
    QTest::newRow("a directory") << "dir";
    QTest::newRow("a pipe") << "fifo";
}

void GameRemovalTest::noUsableRecord()
{
    QFETCH(QString, record);
    TestEnv env;
    const QString game = env.path() + "/game";
    makeTree(game, {"Lumivale.exe", "notes.txt"});
    const QString path = game + "/installed-files.txt";
    if (record == "link") {
        TestEnv::writeFile(env.path() + "/elsewhere.txt", "Lumivale.exe\nnotes.txt\n");
        QVERIFY(QFile::link(env.path() + "/elsewhere.txt", path));
    } else if (record == "dir") {
        QVERIFY(QDir().mkpath(path));
    } else if (record == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    }
    const platform::GameDirectory directory = platform::GameDirectory::open(native(game), {});
    QCOMPARE(directory.refusal(), GameDirRefusal::None);
    platform::InstalledRecord parsed;
    std::string error;
    QVERIFY(!directory.readRecord(&parsed, &error));
    QVERIFY(!error.empty());
    QCOMPARE(readFile(game + "/notes.txt"), QByteArray("notes.txt"));
}

void GameRemovalTest::swappedAfterTheCheck_data()
{
    QTest::addColumn<QString>("swapped");   // relative to the game directory's parent
    QTest::addColumn<QString>("swapFor");   // "link" or "mount"
    QTest::addColumn<bool>("succeeds");
    // Between the check and the removal (the anti-cheat uninstall's time) another program
    // puts a link, or a bind mount, where the game's folders were.
    QTest::newRow("the game directory for a link") << "game" << "link" << true;
    QTest::newRow("Q7Game for a link") << "game/Q7Game" << "link" << false;
    QTest::newRow("Q7Game/Content for a link") << "game/Q7Game/Content" << "link" << false;
    QTest::newRow("Q7Game for a mount") << "game/Q7Game" << "mount" << false;
}

void GameRemovalTest::swappedAfterTheCheck()
{
    QFETCH(QString, swapped);
    QFETCH(QString, swapFor);
    QFETCH(bool, succeeds);
    if (swapFor == "mount" && !superUser())
        QSKIP("a bind mount needs the super-user");
    TestEnv env;
    const QString game = env.path() + "/game";
    const QStringList files{"Lumivale.exe", "Q7Game/Binaries/game.exe", "Q7Game/Content/base.pak"};
    makeTree(game, files);
    writeRecord(game, files);
    // The player's folder, with files of the game's names.
    const QString players = env.path() + "/players";
    const QStringList playersFiles{"Lumivale.exe", "Binaries/game.exe", "Content/base.pak", "base.pak",
                                   "installed-files.txt"};
    makeTree(players, playersFiles);

    const platform::GameDirectory directory = platform::GameDirectory::open(native(game), {});
    QCOMPARE(directory.refusal(), GameDirRefusal::None);
    platform::InstalledRecord record;
    std::string error;
    QVERIFY(directory.readRecord(&record, &error));

    const QString path = env.path() + '/' + swapped;
    QVERIFY(QFile::rename(path, path + ".moved-aside"));
    std::unique_ptr<Mount> mount;
    if (swapFor == "link") {
        QVERIFY(QFile::link(players, path));
    } else {
        QVERIFY(QDir().mkpath(path));
        mount = std::make_unique<Mount>(QStringList{"--bind", players}, path);
        QVERIFY(mount->ok);
    }

    const GameRemovalReport report = platform::removeGameFiles(directory, record, {});
    QCOMPARE(report.succeeded(), succeeds);
    for (const QString &file : playersFiles)
        QCOMPARE(readFile(players + '/' + file), file.toUtf8());
    if (swapFor == "link")
        QVERIFY(QFileInfo(path).isSymLink());
    if (!succeeds) {
        QVERIFY(report.leftCount > 0);
        QVERIFY(!report.left.empty());
    }
}

void GameRemovalTest::programOfTheGame_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("change");   // what happens between the check and the lookup
    QTest::addColumn<bool>("found");
    QTest::newRow("the game's own program") << "ACE/setup.exe" << "" << true;
    QTest::newRow("a program beside the game") << "../other/setup.exe" << "" << false;
    QTest::newRow("a link to a program elsewhere") << "linked.exe" << "" << false;
    QTest::newRow("its folder a link elsewhere") << "linkedACE/setup.exe" << "" << false;
    QTest::newRow("a directory") << "ACE" << "" << false;
    QTest::newRow("missing") << "ACE/missing.exe" << "" << false;
    QTest::newRow("no path") << "" << "" << false;
    QTest::newRow("the game directory swapped for a link") << "ACE/setup.exe" << "swap game" << false;
    QTest::newRow("its folder swapped for a link") << "ACE/setup.exe" << "swap ACE" << false;
}

// The anti-cheat component's uninstaller is run only when it is the game's own file, below
// the very directory that was checked.
void GameRemovalTest::programOfTheGame()
{
    QFETCH(QString, relative);
    QFETCH(QString, change);
    QFETCH(bool, found);
    TestEnv env;
    const QString game = env.path() + "/game";
    makeTree(game, {"ACE/setup.exe"});
    makeTree(env.path() + "/other", {"setup.exe", "ACE/setup.exe"});
    QVERIFY(QFile::link(env.path() + "/other/setup.exe", game + "/linked.exe"));
    QVERIFY(QFile::link(env.path() + "/other/ACE", game + "/linkedACE"));

    const platform::GameDirectory directory = platform::GameDirectory::open(native(game), {});
    QCOMPARE(directory.refusal(), GameDirRefusal::None);
    if (!change.isEmpty()) {
        const QString swapped = change == "swap game" ? game : game + "/ACE";
        const QString target = change == "swap game" ? env.path() + "/other" : env.path() + "/other/ACE";
        QVERIFY(QFile::rename(swapped, swapped + ".moved-aside"));
        QVERIFY(QFile::link(target, swapped));
    }
    const QString program = QString::fromStdString(directory.programPath(native(relative)));
    QCOMPARE(!program.isEmpty(), found);
    if (found)
        QCOMPARE(program, game + '/' + relative);
}

void GameRemovalTest::mountsInsideAreLeftAlone_data()
{
    QTest::addColumn<QString>("at");       // where the folder is mounted in the game directory
    QTest::addColumn<QString>("kind");     // "bind" (the same file system) or "tmpfs"
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("a bind mount at the download cache") << "DownloadCache" << "bind" << false;
    QTest::newRow("a tmpfs at the download cache") << "DownloadCache" << "tmpfs" << false;
    QTest::newRow("a bind mount at a game folder") << "Q7Game/Content" << "bind" << false;
    QTest::newRow("a bind mount deeper in the download cache") << "DownloadCache/deep" << "bind" << false;
    // Not the game's: it stays, like everything else of the player's.
    QTest::newRow("a bind mount at a folder of the player's") << "Mods" << "bind" << true;
}

void GameRemovalTest::mountsInsideAreLeftAlone()
{
    QFETCH(QString, at);
    QFETCH(QString, kind);
    QFETCH(bool, succeeds);
    if (!superUser())
        QSKIP("mounts need the super-user");
    TestEnv env;
    const QString game = env.path() + "/game";
    const QStringList files{"Lumivale.exe", "Q7Game/Content/base.pak"};
    makeTree(game, files + QStringList{"DownloadCache/package.7z", "DownloadCache/deep/", "Mods/", "Q7Game/Content/"});
    writeRecord(game, files);
    const QString home = env.path() + "/home-of-the-player";
    const QStringList homeFiles{"Documents/letter.txt", "photo.png", "base.pak"};
    makeTree(home, homeFiles);
    Mount mount(kind == "bind" ? QStringList{"--bind", home} : QStringList{"-t", "tmpfs", "-o", "size=1m", "tmpfs"},
                game + '/' + at);
    QVERIFY(mount.ok);
    if (kind == "tmpfs")
        makeTree(game + '/' + at, homeFiles);

    const GameRemovalReport report = removeGame(game);
    QCOMPARE(report.succeeded(), succeeds);
    for (const QString &file : homeFiles)
        QCOMPARE(readFile(game + '/' + at + '/' + file), file.toUtf8());
    if (kind == "bind") {
        for (const QString &file : homeFiles)
            QCOMPARE(readFile(home + '/' + file), file.toUtf8());
    }
    QVERIFY(!QFileInfo::exists(game + "/Lumivale.exe"));
}

void GameRemovalTest::incompleteRemovalIsNoSuccess()
{
    if (!superUser())
        QSKIP("an immutable file needs the super-user (a read-only directory does not stop it)");
    TestEnv env;
    const QString game = env.path() + "/game";
    const QStringList files{"Lumivale.exe", "Q7Game/Content/base.pak", "Q7Game/Content/more.pak"};
    makeTree(game, files);
    writeRecord(game, files);
    const QString stuck = game + "/Q7Game/Content/base.pak";
    QCOMPARE(QProcess::execute("chattr", {"+i", stuck}), 0);
    const GameRemovalReport report = removeGame(game);
    QProcess::execute("chattr", {"-i", stuck});
    QCOMPARE(report.outcome, GameRemovalReport::Outcome::Incomplete);
    QCOMPARE(report.leftCount, std::size_t(1));
    QVERIFY(QString::fromStdString(report.left.front()).startsWith(stuck + ": "));
    // The record stays: a later try still knows the game's files.
    QVERIFY(QFileInfo::exists(game + "/installed-files.txt"));
    QVERIFY(!QFileInfo::exists(game + "/Lumivale.exe"));
}

void GameRemovalTest::treeRemovalStaysOnItsMount()
{
    if (!superUser())
        QSKIP("mounts need the super-user");
    TestEnv env;
    const QString tree = env.path() + "/tree";
    const QString home = env.path() + "/home-of-the-player";
    makeTree(tree, {"a/b.txt", "inside/"});
    makeTree(home, {"letter.txt"});
    {
        Mount mount({"--bind", home}, tree + "/inside");
        QVERIFY(mount.ok);
        int error = 0;
        QVERIFY(!platform::removeDirectoryTree(native(tree), &error));
        QCOMPARE(error, EXDEV);
        QCOMPARE(readFile(home + "/letter.txt"), QByteArray("letter.txt"));
        QVERIFY(!QFileInfo::exists(tree + "/a"));
        // A tree that is the top of a mount is not emptied either.
        QVERIFY(!platform::removeDirectoryTree(native(tree + "/inside"), &error));
        QCOMPARE(error, EXDEV);
        QCOMPARE(readFile(home + "/letter.txt"), QByteArray("letter.txt"));
    }
    QVERIFY(platform::removeDirectoryTree(native(tree)));
    QVERIFY(!QFileInfo::exists(tree));
}

void GameRemovalTest::moveIntoPlace_data()
{
    QTest::addColumn<QString>("inPlace");   // what the target holds before: "", "old", "link-dir", "link-file", "file-for-dir", "dir-for-file"
    QTest::addColumn<bool>("moved");
    QTest::newRow("into an empty directory") << "" << true;
    QTest::newRow("over an older installation") << "old" << true;
    QTest::newRow("a link where a directory goes") << "link-dir" << false;
    QTest::newRow("a link where a file goes") << "link-file" << true;
    QTest::newRow("a file where a directory goes") << "file-for-dir" << false;
    QTest::newRow("a directory where a file goes") << "dir-for-file" << false;
}

void GameRemovalTest::moveIntoPlace()
{
    QFETCH(QString, inPlace);
    QFETCH(bool, moved);
    TestEnv env;
    const QString game = env.path() + "/game";
    const QString scratch = env.path() + "/game/DownloadCache/extract-test";
    makeTree(scratch, {"Q7Game/Content/base.pak", "Lumivale.exe"});
    makeTree(game, {"notes.txt"});
    const QString outside = env.path() + "/outside";
    makeTree(outside, {"Content/base.pak", "Lumivale.exe"});
    if (inPlace == "old") {
        TestEnv::writeFile(game + "/Q7Game/Content/base.pak", "old");
        TestEnv::writeFile(game + "/Q7Game/keep", "k");
    }
    if (inPlace == "link-dir")
        QVERIFY(QFile::link(outside, game + "/Q7Game"));
    if (inPlace == "link-file")
        QVERIFY(QFile::link(outside + "/Lumivale.exe", game + "/Lumivale.exe"));
    if (inPlace == "file-for-dir")
        TestEnv::writeFile(game + "/Q7Game", "a file");
    if (inPlace == "dir-for-file")
        QVERIFY(QDir().mkpath(game + "/Lumivale.exe"));

    platform::TreeMove report;
    QCOMPARE(platform::moveTreeInto(native(scratch), native(game), &report), moved);
    // Nothing reached through a link.
    QCOMPARE(readFile(outside + "/Content/base.pak"), QByteArray("Content/base.pak"));
    QCOMPARE(readFile(outside + "/Lumivale.exe"), QByteArray("Lumivale.exe"));
    QCOMPARE(readFile(game + "/notes.txt"), QByteArray("notes.txt"));
    if (moved) {
        QCOMPARE(readFile(game + "/Q7Game/Content/base.pak"), QByteArray("Q7Game/Content/base.pak"));
        QCOMPARE(readFile(game + "/Lumivale.exe"), QByteArray("Lumivale.exe"));
        QVERIFY(!QFileInfo(game + "/Lumivale.exe").isSymLink());
        QCOMPARE(treeOf(scratch), QStringList());
        if (inPlace == "old")
            QCOMPARE(readFile(game + "/Q7Game/keep"), QByteArray("k"));
    } else {
        QVERIFY(report.failedCount > 0);
        QVERIFY(!report.failures.empty());
    }
}

void GameRemovalTest::cleanEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("clean");
    QTest::newRow("plain") << "Q7Game/Content/base.pak" << "Q7Game/Content/base.pak";
    QTest::newRow("backslashes") << "Q7Game\\Content\\base.pak" << "Q7Game/Content/base.pak";
    QTest::newRow("dots and doubled slashes") << "./Q7Game//Content/./x/../base.pak" << "Q7Game/Content/base.pak";
    QTest::newRow("a directory") << "Q7Game/" << "Q7Game";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("dot") << "." << "";
    QTest::newRow("climbing out") << "../outside" << "";
    QTest::newRow("climbing out later") << "a/../../outside" << "";
    QTest::newRow("absolute") << "/etc/passwd" << "";
    QTest::newRow("a drive") << "C:/Windows" << "";
}

void GameRemovalTest::cleanEntries()
{
    QFETCH(QString, entry);
    QFETCH(QString, clean);
    QCOMPARE(QString::fromStdString(platform::cleanRelativeEntry(entry.toStdString())), clean);
}

QTEST_GUILESS_MAIN(GameRemovalTest)
#include "game-removal-test.moc"

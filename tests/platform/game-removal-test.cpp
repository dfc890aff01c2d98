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
#include "platform/processes.h"
#include "platform/remove-tree.h"
#include "platform/stop-points.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QtTest>

#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using platform::GameDirRefusal;
using platform::GameRemovalReport;

namespace {

using filetree::makeTree;
using filetree::treeOf;

// Gives a marker text when the file cannot be opened, so a missing file fails a content comparison
// instead of passing for an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The launcher's record naming the entries (a directory with its trailing '/').
void writeRecord(const QString &root, const QStringList &entries)
{
    // The mark goes first because a record is taken for the launcher's only by its first line; the
    // entries follow one to a line, written as given and not cleaned.
    TestEnv::writeFile(root + "/installed-files.txt",
                       QByteArray(platform::kInstalledRecordMark) + '\n' + entries.join('\n').toUtf8() + '\n');
}

// What the record at root names, its mark left out.
QStringList recordedEntries(const QString &root)
{
    // An unopened record reads as "<unreadable>", which is not the mark, so a missing record ends
    // in the marker list below and cannot be confused with a record that names nothing.
    const QList<QByteArray> lines = readFile(root + "/installed-files.txt").split('\n');
    if (lines.isEmpty() || lines.first() != platform::kInstalledRecordMark)
        return {"<not the launcher's record>"};
    QStringList entries;
    // Starts at 1 to pass over the mark. The file ends in a newline, so split() yields an empty
    // last element, which the check for emptiness drops.
    for (int i = 1; i < lines.size(); ++i) {
        if (!lines.at(i).isEmpty())
            entries << QString::fromUtf8(lines.at(i));
    }
    return entries;
}

// A program for KESTRUN_STEP_PROGRAM: a shell script that runs `commands` when the removal
// reaches `step`.
QString stepScript(const QString &dir, const QMap<QString, QString> &commands)
{
    // Builds one shell `case` on the first argument, the step's name. A step without a branch
    // matches nothing and the script ends quietly, so only the steps in the map do something.
    QByteArray text = "#!/bin/sh\ncase \"$1\" in\n";
    // The keys are pasted in as shell patterns and the commands as shell text, with no quoting
    // added: a caller must quote the paths in its commands itself.
    for (auto it = commands.cbegin(); it != commands.cend(); ++it)
        text += it.key().toUtf8() + ") " + it.value().toUtf8() + " ;;\n";
    text += "esac\n";
    const QString path = dir + "/step-program.sh";
    TestEnv::writeFile(path, text);
    // Without the owner's execute bit the script could not be started as a program.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Turns a Qt path into the bytes the file system uses, which is the form the platform functions
// take.
std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Runs the usual sequence in one call: open and check the directory, read its record through the
// opened directory, then remove. Tests that change something between those steps call them one by
// one instead.
platform::GameRemovalReport removeGame(const QString &dir, const QStringList &kept = {},
                                       const platform::ProtectedPlaces &places = {})
{
    const platform::GameDirectory game = platform::GameDirectory::open(native(dir), places);
    platform::InstalledRecord record;
    std::string error;
    // The `||` keeps readRecord from being called on a refused directory, in which case `error`
    // stays empty. Either failure comes back as an Incomplete report, so a test that expects
    // success fails at its own check and nothing is removed.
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
    // The mount point goes last on the command line, after the options and the source. An
    // execute() result other than 0 covers both a refused mount and a `mount` program that could
    // not be started.
    Mount(const QStringList &arguments, const QString &where) : path(where)
    {
        ok = QProcess::execute(QStringLiteral("mount"), arguments + QStringList{where}) == 0;
    }
    ~Mount()
    {
        // Unmounts only what was mounted here. Locals are destroyed in reverse order, so a Mount
        // declared after the TestEnv is gone before the environment is, and the bound folder is no
        // longer reachable through the test's tree by then.
        if (ok)
            QProcess::execute(QStringLiteral("umount"), {path});
    }
    QString path;
    bool ok = false;
};

// Asks for the effective user, since that is whose rights decide about mounts and immutable files.
bool superUser()
{
    return ::geteuid() == 0;
}

} // namespace

// Each test works on a tree of its own under a new TestEnv. The removal tests keep to one order:
// build the tree and its record, open the directory, read the record, remove, then compare what is
// left on disk with the report. The slots ending in _data supply the rows that QFETCH reads in the
// slot of the same name.
class GameRemovalTest : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void onlyWhatTheRecordNames();
    void keptFoldersOfEveryRemoval();
    void noUsableRecord_data();
    void noUsableRecord();
    void recordLines_data();
    void recordLines();
    void swappedAfterTheCheck_data();
    void swappedAfterTheCheck();
    void movedAwayDuringTheWalk();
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
    // `where` is a path below the test's base directory, with "." for the base itself; an empty
    // text, an absolute path and the word "relative" are passed on unchanged. A part after '|'
    // asks for a special setup: another HOME, or a bind mount.
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("refusal");
    // The three accepted rows set the limit of the protection: lying inside the home folder or the
    // launcher root is no reason for a refusal, being that folder or holding it is.
    QTest::newRow("a game directory") << "world/games/Lumivale" << int(GameDirRefusal::None);
    QTest::newRow("inside the home folder") << "home/Games/Lumivale" << int(GameDirRefusal::None);
    QTest::newRow("inside the launcher root") << "world/root/Lumivale" << int(GameDirRefusal::None);
    QTest::newRow("empty") << "" << int(GameDirRefusal::NotAbsolute);
    QTest::newRow("relative") << "relative" << int(GameDirRefusal::NotAbsolute);
    QTest::newRow("the file-system root") << "/" << int(GameDirRefusal::FileSystemRoot);
    QTest::newRow("the root, not clean") << "/tmp/.." << int(GameDirRefusal::FileSystemRoot);
    QTest::newRow("missing") << "world/games/none" << int(GameDirRefusal::Missing);
    QTest::newRow("a file") << "world/games/file" << int(GameDirRefusal::NotDirectory);
    // The link is the last part of this path and a middle part of the next one. Both are refused,
    // although both lead to a game directory that is accepted by its real path.
    QTest::newRow("a link to the game") << "world/link-to-game" << int(GameDirRefusal::ThroughLink);
    QTest::newRow("reached through a linked parent") << "world/linked-games/Lumivale" << int(GameDirRefusal::ThroughLink);
    QTest::newRow("the home folder") << "home" << int(GameDirRefusal::Home);
    // The base holds the home folder and the launcher root alike, so this row also fixes which
    // reason is reported when both apply: Home. In the same way "world/root", which holds the
    // program's directory, is reported as LauncherRoot.
    QTest::newRow("a folder holding the home folder") << "." << int(GameDirRefusal::Home);
    QTest::newRow("the launcher root") << "world/root" << int(GameDirRefusal::LauncherRoot);
    QTest::newRow("a folder holding the launcher root") << "world" << int(GameDirRefusal::LauncherRoot);
    QTest::newRow("the program's directory") << "world/root/1.2.5" << int(GameDirRefusal::ProgramDir);
    // The program's directory is protected more strictly than the home folder or the launcher
    // root: a folder inside it is refused too.
    QTest::newRow("inside the program's directory") << "world/root/1.2.5/Lumivale" << int(GameDirRefusal::ProgramDir);
    // HOME names the home folder through a link: the folder itself is refused by what it is.
    QTest::newRow("the home folder, HOME through a link") << "home|HOME=linked-home" << int(GameDirRefusal::Home);
    QTest::newRow("a folder holding it, HOME through a link") << ".|HOME=linked-home" << int(GameDirRefusal::Home);
    // The home folder bind-mounted as the game directory: another path, the same folder.
    QTest::newRow("the home folder bind-mounted as the game directory") << "world/games/bound-home|mount"
                                                                         << int(GameDirRefusal::Home);
}

void GameRemovalTest::refusals()
{
    QFETCH(QString, where);
    QFETCH(int, refusal);
    // For "home|HOME=linked-home" this gives "HOME=linked-home", and `where` is then cut to
    // "home". A row without '|' leaves `how` empty.
    const QString how = where.section('|', 1);
    where = where.section('|', 0, 0);
    if (how == "mount" && !superUser())
        QSKIP("a bind mount needs the super-user");
    TestEnv env;
    // Links in the temporary directory's own path are resolved first, so the only links a row can
    // meet are those made below; otherwise a row could be refused as ThroughLink for the wrong
    // reason.
    const QString base = QFileInfo(env.path()).canonicalFilePath();
    const QString home = base + "/home";
    // A name ending in '/' makes an empty directory; any other makes a file whose content is its
    // own relative name. The tests below rely on that to tell by content which file they are
    // looking at.
    makeTree(base, {"home/Documents/letter.txt", "world/games/Lumivale/Lumivale.exe", "world/games/file",
                    "world/root/launcher", "world/root/1.2.5/kestrun", "world/root/1.2.5/Lumivale/x",
                    "world/root/Lumivale/y", "home/Games/Lumivale/z", "world/games/bound-home/"});
    QVERIFY(QFile::link(base + "/world/games/Lumivale", base + "/world/link-to-game"));
    QVERIFY(QFile::link(base + "/world/games", base + "/world/linked-games"));
    QVERIFY(QFile::link(home, base + "/linked-home"));
    // The home folder is not among the ProtectedPlaces passed to open(), so HOME must be set
    // before the call. mid(5) drops "HOME=": "HOME=linked-home" becomes base + "/linked-home".
    qputenv("HOME", QFile::encodeName(how.startsWith("HOME=") ? base + '/' + how.mid(5) : home));
    // Declared at function level so that the mount outlives the block that makes it and is still
    // there when the directory is opened.
    std::unique_ptr<Mount> mount;
    if (how == "mount") {
        mount = std::make_unique<Mount>(QStringList{"--bind", home}, base + "/world/games/bound-home");
        QVERIFY(mount->ok);
    }
    platform::ProtectedPlaces places;
    places.launcherRoot = native(base + "/world/root");
    places.programDir = native(base + "/world/root/1.2.5");

    // Examples: "." becomes the base, "world/root" becomes base + "/world/root", while "", "/",
    // "/tmp/.." and "relative" reach open() as they stand, since their form is what is tested.
    QString path = where;
    if (where == ".")
        path = base;
    else if (!where.isEmpty() && !where.startsWith('/') && where != "relative")
        path = base + '/' + where;
    const platform::GameDirectory game = platform::GameDirectory::open(native(path), places);
    // HOME is put back before the result is compared, because a failing QCOMPARE returns from the
    // function at once and would leave the changed value to the next row.
    qputenv("HOME", QFile::encodeName(env.home()));
    QCOMPARE(int(game.refusal()), refusal);
    // A refusal has to come with a text that can be shown; for None no text is asked for.
    if (refusal != int(GameDirRefusal::None))
        QVERIFY(std::string(platform::refusalText(game.refusal())).size() > 0);
}

void GameRemovalTest::onlyWhatTheRecordNames()
{
    TestEnv env;
    const QString game = env.path() + "/game";
    // The game's files, the launcher's own, a kept folder with one of the game's files in it,
    // and the player's beside and inside the game's folders.
    // In the download cache, the launcher's package and extraction folder (the record names
    // them) beside another launcher's files and a folder of a like name it did not make.
    makeTree(game, {"Lumivale.exe", "Q7Game/Content/base.pak", "Q7Game/Content/Movies/intro.bk2", "Engine/",
                    "Q7Game/Saved/Photos/default.png", "product.db", "productVersion.json",
                    "DownloadCache/Lumivale_100.7z", "DownloadCache/extract-abc123/x",
                    "DownloadCache/extract-abc123/Q7Game/y", "DownloadCache/OtherLauncher/big.pkg",
                    "DownloadCache/extract-zzz999/other.pkg", "notes.txt", "OtherGame/save.sav",
                    "Q7Game/Content/mod.pak", "Q7Game/Saved/Photos/mine.png"});
    // Recorded directories are treated in two ways. "Q7Game/Content/" goes only if nothing foreign
    // is in it, so mod.pak holds it in place; "DownloadCache/extract-abc123/" goes with its
    // content, although x and Q7Game/y are not named. "Q7Game/Content/Movies" has no line of its
    // own and still goes once intro.bk2 is removed, as a folder on the way to a recorded file.
    writeRecord(game, {"Lumivale.exe", "Q7Game/", "Q7Game/Content/", "Q7Game/Content/base.pak",
                       "Q7Game/Content/Movies/intro.bk2", "Engine/", "Q7Game/Saved/Photos/default.png",
                       "DownloadCache/Lumivale_100.7z", "DownloadCache/extract-abc123/"});
    // A pipe is neither file nor directory and is not in the record, so it must be left and
    // counted as foreign. Opening it for reading in the ordinary way would wait for a writer and
    // hang the test.
    QCOMPARE(::mkfifo(QFile::encodeName(game + "/Q7Game/fifo").constData(), 0644), 0);

    std::vector<std::string> told;
    const platform::GameDirectory directory = platform::GameDirectory::open(native(game), {});
    QCOMPARE(directory.refusal(), GameDirRefusal::None);
    platform::InstalledRecord record;
    std::string error;
    QVERIFY(directory.readRecord(&record, &error));
    platform::GameRemovalOptions options;
    // default.png is named by the record and lies in this folder: being kept outweighs being
    // recorded.
    options.keptDirs = {"Q7Game/Saved/Photos"};
    // The callback is also told of files that were not removed, hence the look at `removed` before
    // counting.
    options.onFile = [&told](const std::string &path, bool removed) {
        if (removed)
            told.push_back(path);
    };
    const GameRemovalReport report = platform::removeGameFiles(directory, record, options);
    QVERIFY(report.succeeded());
    // What was left on purpose, kept or foreign, does not count here. leftCount is for things that
    // should have gone and did not, which is why it can be 0 with so much still in the tree.
    QCOMPARE(report.leftCount, std::size_t(0));
    QCOMPARE(treeOf(game), (QStringList{"DownloadCache", "DownloadCache/OtherLauncher",
                                        "DownloadCache/OtherLauncher/big.pkg", "DownloadCache/extract-zzz999",
                                        "DownloadCache/extract-zzz999/other.pkg", "OtherGame",
                                        "OtherGame/save.sav", "Q7Game", "Q7Game/Content",
                                        "Q7Game/Content/mod.pak", "Q7Game/Saved", "Q7Game/Saved/Photos",
                                        "Q7Game/Saved/Photos/default.png", "Q7Game/Saved/Photos/mine.png",
                                        "Q7Game/fifo", "notes.txt"}));
    // notes.txt, OtherGame, the pipe, mod.pak and the other launcher's two folders; Q7Game
    // and Q7Game/Saved lie on the way to the kept folder.
    QCOMPARE(report.foreignCount, std::size_t(6));
    // Lower bounds, not exact counts. Lumivale.exe, base.pak, intro.bk2 and the package are
    // recorded files that go; the extraction folder's two files, product.db, productVersion.json
    // and the record itself go as well.
    QVERIFY(report.kept.size() >= 1);
    QVERIFY(told.size() >= 6);
    // The game directory still holds the player's files, so it must stay and the report must not
    // claim otherwise.
    QVERIFY(!report.directoryRemoved);
}

// The saved games and the screenshots stay whatever the record names there (a default save
// a package brought, then played), with no reserved paths given.
void GameRemovalTest::keptFoldersOfEveryRemoval()
{
    TestEnv env;
    const QString game = env.path() + "/game";
    // One list serves as tree and as record, so all four files are named for removal. Only the
    // first two may go: the other two lie in the saved games and the screenshots.
    const QStringList recorded{"Lumivale.exe", "Q7Game/Content/base.pak", "Q7Game/Saved/SaveGames/default.sav",
                               "Q7Game/ScreenShot/shipped.png"};
    makeTree(game, recorded + QStringList{"Q7Game/Saved/Photos/mine.png", "Q7Game/ScreenShot/mine.png"});
    writeRecord(game, recorded);
    const GameRemovalReport report = removeGame(game);
    QVERIFY(report.succeeded());
    // Q7Game/Content is gone with its one file. Photos/mine.png stays because the record does not
    // name it, shipped.png although the record does.
    QCOMPARE(treeOf(game), (QStringList{"Q7Game", "Q7Game/Saved", "Q7Game/Saved/Photos", "Q7Game/Saved/Photos/mine.png",
                                        "Q7Game/Saved/SaveGames", "Q7Game/Saved/SaveGames/default.sav",
                                        "Q7Game/ScreenShot", "Q7Game/ScreenShot/mine.png",
                                        "Q7Game/ScreenShot/shipped.png"}));
    // The content shows that the save was left untouched, and not removed and made anew.
    QCOMPARE(readFile(game + "/Q7Game/Saved/SaveGames/default.sav"), QByteArray("Q7Game/Saved/SaveGames/default.sav"));
}

void GameRemovalTest::noUsableRecord_data()
{
    QTest::addColumn<QString>("record");
    QTest::newRow("none") << "none";
    QTest::newRow("a link") << "link";
    QTest::newRow("a directory") << "dir";
    QTest::newRow("a pipe") << "fifo";
    // Another tool's list of the same name, naming its own files.
    QTest::newRow("another tool's list") << "foreign";
    QTest::newRow("the mark not on the first line") << "mark later";
}

// Whatever is wrong with the record, reading it must fail with a message and hand back no entries,
// so a caller that missed the failure would still have no list to delete by.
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
        // Reading the record must not wait on the pipe for a writer; if it did, this row would
        // hang and not fail.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (record == "foreign") {
        TestEnv::writeFile(path, "Lumivale.exe\nnotes.txt\n");
    } else if (record == "mark later") {
        // An entry stands before the mark. Finding the mark somewhere in the file is not enough;
        // it has to be the first line.
        TestEnv::writeFile(path, "Lumivale.exe\n" + QByteArray(platform::kInstalledRecordMark) + "\nnotes.txt\n");
    }
    const platform::GameDirectory directory = platform::GameDirectory::open(native(game), {});
    // A bad record does not make the directory a refused one: the two checks are separate, and a
    // caller has to pass both before it removes anything.
    QCOMPARE(directory.refusal(), GameDirRefusal::None);
    platform::InstalledRecord parsed;
    std::string error;
    QVERIFY(!directory.readRecord(&parsed, &error));
    QVERIFY(!error.empty());
    QVERIFY(parsed.entries.empty());
    QCOMPARE(readFile(game + "/notes.txt"), QByteArray("notes.txt"));
}

void GameRemovalTest::recordLines_data()
{
    // `files` and `dirs` are what the parser must make of one line. The distinction matters
    // because a line that means a directory must not delete a file of the same name.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("dirs");
    // A file line also yields the folders above it: "a/mine.txt" gives the directory "a", so an
    // emptied folder can go without a line of its own.
    QTest::newRow("a file") << "a/mine.txt" << QStringList{"a/mine.txt"} << QStringList{"a"};
    QTest::newRow("a directory") << "a/mine.txt/" << QStringList{} << QStringList{"a", "a/mine.txt"};
    // Once cleaned, the "/." is gone and the name looks like that of a file. The parser has to
    // remember that the line named a directory.
    QTest::newRow("a directory by a last dot") << "a/mine.txt/." << QStringList{} << QStringList{"a", "a/mine.txt"};
    QTest::newRow("at the top, a last dot") << "mine.txt/." << QStringList{} << QStringList{"mine.txt"};
    QTest::newRow("backslashes, a last dot") << "a\\mine.txt\\." << QStringList{} << QStringList{"a", "a/mine.txt"};
    // "a/mine.txt/.." cleans to "a", and as a directory. One level less, as in the next row,
    // nothing remains and the line yields no entry at all.
    QTest::newRow("a last dot-dot") << "a/mine.txt/.." << QStringList{} << QStringList{"a"};
    QTest::newRow("cleaned to nothing") << "mine.txt/.." << QStringList{} << QStringList{};
}

void GameRemovalTest::recordLines()
{
    QFETCH(QString, line);
    QFETCH(QStringList, files);
    QFETCH(QStringList, dirs);
    platform::InstalledRecord record;
    std::size_t skipped = 0;
    const std::string text = std::string(platform::kInstalledRecordMark) + '\n' + line.toStdString() + '\n';
    QCOMPARE(platform::parseInstalledRecord(text, 10, &record, &skipped), platform::RecordParse::Ok);
    QStringList gotFiles;
    for (const std::string &file : record.files)
        gotFiles << QString::fromStdString(file);
    QStringList gotDirs;
    for (const std::string &dir : record.dirs)
        gotDirs << QString::fromStdString(dir);
    // The order of the parsed entries is not part of what is tested, so both lists are sorted; the
    // expected lists in the rows are written in sorted order.
    gotFiles.sort();
    gotDirs.sort();
    QCOMPARE(gotFiles, files);
    QCOMPARE(gotDirs, dirs);

    // Through a removal: the player's file of that name stays.
    TestEnv env;
    const QString game = env.path() + "/game";
    makeTree(game, {"Lumivale.exe", "mine.txt", "a/mine.txt"});
    writeRecord(game, {"Lumivale.exe", line});
    const GameRemovalReport report = removeGame(game);
    // A line that names a directory where a file stands is no failure: the file is not the
    // recorded thing, so it stays and the removal still succeeds.
    QVERIFY(report.succeeded());
    // Of the rows, "a/mine.txt" alone puts that path in `files`, so there the file must go. With
    // "a/mine.txt/" or "a/mine.txt/." the same file must stay.
    QCOMPARE(treeOf(game).contains("a/mine.txt"), !files.contains("a/mine.txt"));
    QVERIFY(treeOf(game).contains("mine.txt"));
    // Shows that the removal did run; otherwise the files that stayed would prove nothing.
    QVERIFY(!QFileInfo::exists(game + "/Lumivale.exe"));
}

void GameRemovalTest::swappedAfterTheCheck_data()
{
    QTest::addColumn<QString>("swapped");   // relative to the game directory's parent
    QTest::addColumn<QString>("swapFor");   // "link" or "mount"
    QTest::addColumn<bool>("succeeds");
    // Between the check and the removal (the anti-cheat uninstall's time) another program
    // puts a link, or a bind mount, where the game's folders were.
    QTest::newRow("the game directory for a link") << "game" << "link" << true;
    // Here the swapped folder is looked up by name below the opened directory, so the walk meets
    // the link and must stop there. In the row above, the opened directory is itself what was
    // moved, and the removal goes on inside it under its new name.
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
    // The names fit each swap: in place of the game directory Lumivale.exe would be hit, in place
    // of Q7Game it would be Binaries/game.exe and Content/base.pak, in place of Content it would
    // be base.pak. A removal that followed the link or the mount would therefore delete something
    // here.
    const QStringList playersFiles{"Lumivale.exe", "Binaries/game.exe", "Content/base.pak", "base.pak",
                                   "installed-files.txt"};
    makeTree(players, playersFiles);

    const platform::GameDirectory directory = platform::GameDirectory::open(native(game), {});
    QCOMPARE(directory.refusal(), GameDirRefusal::None);
    platform::InstalledRecord record;
    std::string error;
    QVERIFY(directory.readRecord(&record, &error));

    const QString path = env.path() + '/' + swapped;
    // The real folder moves to a name beside the old one, which frees the old path for the link or
    // the mount.
    QVERIFY(QFile::rename(path, path + ".moved-aside"));
    std::unique_ptr<Mount> mount;
    if (swapFor == "link") {
        QVERIFY(QFile::link(players, path));
    } else {
        // A mount needs an existing directory to cover, so an empty one is made where the folder
        // was.
        QVERIFY(QDir().mkpath(path));
        mount = std::make_unique<Mount>(QStringList{"--bind", players}, path);
        QVERIFY(mount->ok);
    }

    // `directory` and `record` date from before the swap. Opening the path again here would check
    // the new state and miss the case being tested.
    const GameRemovalReport report = platform::removeGameFiles(directory, record, {});
    QCOMPARE(report.succeeded(), succeeds);
    for (const QString &file : playersFiles)
        QCOMPARE(readFile(players + '/' + file), file.toUtf8());
    // The link is neither followed nor deleted: the record names what had been there, not the link
    // that took its place.
    if (swapFor == "link")
        QVERIFY(QFileInfo(path).isSymLink());
    if (!succeeds) {
        QVERIFY(report.leftCount > 0);
        QVERIFY(!report.left.empty());
        // The record names what is left of the game: the files below the swapped folder,
        // not reached, stay the game's; the rest went.
        const QString below = QDir(game).relativeFilePath(path) + '/';
        QStringList left;
        // For a swapped "game/Q7Game/Content" the prefix is "Q7Game/Content/" and only base.pak is
        // expected to be left; for "game/Q7Game" it is "Q7Game/", and game.exe and base.pak both
        // are.
        for (const QString &file : files) {
            if (file.startsWith(below))
                left << file;
        }
        QCOMPARE(recordedEntries(game), left);
    }
}

// Another program moves one of the game's folders away while the walk runs and back once it
// is over: the game's files are there at the end, so the removal is not complete, and the
// record names what is left.
void GameRemovalTest::movedAwayDuringTheWalk()
{
    TestEnv env;
    const QString game = env.path() + "/game";
    const QStringList files{"Lumivale.exe", "Q7Game/Binaries/game.exe", "Q7Game/Content/base.pak",
                            "Q7Game/Content/more.pak", "Engine/engine.dll"};
    makeTree(game, files + QStringList{"notes.txt"});
    // Recording the two directories as well shows below that the rewritten record keeps the line
    // of a folder that is still there, "Q7Game/", and drops that of one that went, "Engine/".
    writeRecord(game, QStringList{"Q7Game/", "Engine/"} + files);
    const QString q7 = game + "/Q7Game";
    const QString away = env.path() + "/Q7Game.away";
    // The first step takes Q7Game out of the tree after it was listed, so its files look as if
    // they were already gone; the second puts it back after the walk. Only another look at the
    // disk after that step can find them.
    qputenv(platform::kStepProgramVariable,
            QFile::encodeName(stepScript(env.path(), {{"game-removal-listed", "mv '" + q7 + "' '" + away + "'"},
                                                      {"game-removal-walked", "mv '" + away + "' '" + q7 + "'"}})));
    const GameRemovalReport report = removeGame(game);
    // Cleared before the first check, which may return early, and before the second removal, which
    // has to run without the moves.
    qunsetenv(platform::kStepProgramVariable);
    QCOMPARE(report.outcome, GameRemovalReport::Outcome::Incomplete);
    // Counts the three files in Q7Game. The folders holding them are not counted, and Lumivale.exe
    // and Engine are really gone.
    QCOMPARE(report.leftCount, std::size_t(3));
    QCOMPARE(treeOf(game), (QStringList{"Q7Game", "Q7Game/Binaries", "Q7Game/Binaries/game.exe", "Q7Game/Content",
                                        "Q7Game/Content/base.pak", "Q7Game/Content/more.pak", "installed-files.txt",
                                        "notes.txt"}));
    QCOMPARE(recordedEntries(game), (QStringList{"Q7Game/", "Q7Game/Binaries/game.exe", "Q7Game/Content/base.pak",
                                                 "Q7Game/Content/more.pak"}));
    // A later removal takes what is left.
    const GameRemovalReport again = removeGame(game);
    // Works from the record that the first run rewrote. This time nothing is left to do later, so
    // the record file goes as well and the player's notes.txt is all that stays.
    QVERIFY(again.succeeded());
    QCOMPARE(treeOf(game), QStringList{"notes.txt"});
}

void GameRemovalTest::programOfTheGame_data()
{
    QTest::addColumn<QString>("relative");
    // "swap game" and "swap ACE" act before openProgram is called; the two values ending in
    // "after" act between that call and the start of the program.
    QTest::addColumn<QString>("change");   // what happens between the check and the lookup
    QTest::addColumn<bool>("found");
    QTest::newRow("the game's own program") << "ACE/setup.exe" << "" << true;
    // The program exists and could be run; it is turned down because its path climbs out of the
    // game directory.
    QTest::newRow("a program beside the game") << "../other/setup.exe" << "" << false;
    QTest::newRow("a link to a program elsewhere") << "linked.exe" << "" << false;
    // The link is a folder in the middle of the path, so looking at the last part alone would not
    // catch it.
    QTest::newRow("its folder a link elsewhere") << "linkedACE/setup.exe" << "" << false;
    QTest::newRow("a directory") << "ACE" << "" << false;
    QTest::newRow("missing") << "ACE/missing.exe" << "" << false;
    QTest::newRow("no path") << "" << "" << false;
    // The checked directory is where the program is looked for, wherever it was moved.
    QTest::newRow("the game directory swapped for a link") << "ACE/setup.exe" << "swap game" << true;
    // Below the checked directory each part is looked up anew, so a link that took the place of
    // ACE is met and refused.
    QTest::newRow("its folder swapped for a link") << "ACE/setup.exe" << "swap ACE" << false;
    // Swapped after the open, before the start: the file that was opened runs, a script (its
    // interpreter reads it through the handle) as well as a program.
    QTest::newRow("a script, its folder swapped after the open") << "ACE/setup.exe" << "swap ACE after" << true;
    QTest::newRow("a program, itself swapped after the open") << "ACE/setup.exe" << "swap file after" << true;
}

// The anti-cheat component's uninstaller is run only when it is the game's own file, below
// the very directory that was checked, and what runs is the file that was opened.
void GameRemovalTest::programOfTheGame()
{
    QFETCH(QString, relative);
    QFETCH(QString, change);
    QFETCH(bool, found);
    TestEnv env;
    const QString game = env.path() + "/game";
    const QString ran = env.path() + "/ran.txt";
    // The game's setup and another program of the same names: each says who it is.
    auto writeScript = [&](const QString &path, const QByteArray &who) {
        // Appends who it is and its arguments to ran.txt, for instance "game -q". The file lies
        // outside the game directory, so swapping folders does not move it.
        TestEnv::writeFile(path, "#!/bin/sh\necho " + who + " \"$@\" >> '" + QFile::encodeName(ran) + "'\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    makeTree(game, {"ACE/"});
    makeTree(env.path() + "/other", {"ACE/"});
    writeScript(game + "/ACE/setup.exe", "game");
    // The two "other" scripts lie where a wrong lookup would end: this one for
    // "../other/setup.exe" and linked.exe, the next for linkedACE and for both swaps of a folder.
    writeScript(env.path() + "/other/setup.exe", "other");
    writeScript(env.path() + "/other/ACE/setup.exe", "other");
    QVERIFY(QFile::link(env.path() + "/other/setup.exe", game + "/linked.exe"));
    QVERIFY(QFile::link(env.path() + "/other/ACE", game + "/linkedACE"));
    const bool binary = change == "swap file after";
    if (binary) {
        // A program file: the shell itself, told what to do by its arguments.
        QFile::remove(game + "/ACE/setup.exe");
        QVERIFY(QFile::copy("/bin/sh", game + "/ACE/setup.exe"));
    }

    const platform::GameDirectory directory = platform::GameDirectory::open(native(game), {});
    QCOMPARE(directory.refusal(), GameDirRefusal::None);
    if (change == "swap game" || change == "swap ACE") {
        // When the whole game directory is swapped, "other" takes its place, and "ACE/setup.exe"
        // exists there too. A lookup by path would find that script and succeed with the wrong
        // program.
        const QString swapped = change == "swap game" ? game : game + "/ACE";
        const QString target = change == "swap game" ? env.path() + "/other" : env.path() + "/other/ACE";
        QVERIFY(QFile::rename(swapped, swapped + ".moved-aside"));
        QVERIFY(QFile::link(target, swapped));
    }
    // Returns an open descriptor, or a negative value if the program is not acceptable. The caller
    // owns the descriptor and closes it after the run.
    const int program = directory.openProgram(native(relative));
    QCOMPARE(program >= 0, found);
    // No descriptor was opened in these rows, so there is nothing to run or close.
    if (!found)
        return;
    if (change == "swap ACE after") {
        QVERIFY(QFile::rename(game + "/ACE", game + "/ACE.moved-aside"));
        QVERIFY(QFile::link(env.path() + "/other/ACE", game + "/ACE"));
    } else if (binary) {
        // QFile::copy does not overwrite, so the old file is removed first. Its content lives on
        // as long as the descriptor is open, which is what lets it still be run.
        QVERIFY(QFile::remove(game + "/ACE/setup.exe"));
        QVERIFY(QFile::copy(env.path() + "/other/setup.exe", game + "/ACE/setup.exe"));
    }
    // Starts at -1 so that the later comparison with 0 passes only if the call stored an exit
    // code.
    int exitCode = -1;
    int error = 0;
    // Both forms must write the same line. The script adds "-q" from its arguments; the copied
    // shell is given a command that echoes "game -q" itself.
    const std::vector<std::string> arguments = binary
        ? std::vector<std::string>{"-c", "echo game -q >> '" + native(ran) + "'"}
        : std::vector<std::string>{"-q"};
    // After a swap the path given here leads to the other program. Starting by path would write a
    // line beginning with "other", so the descriptor has to decide what runs.
    const bool ended = platform::runProgramFile(program, native(game + '/' + relative), arguments, 30000, &exitCode, &error);
    ::close(program);
    QVERIFY2(ended, std::strerror(error));
    QCOMPARE(exitCode, 0);
    // The scripts append, so an exact match also shows that the program ran once and that no other
    // one ran beside it.
    QCOMPARE(readFile(ran), QByteArray("game -q\n"));
}

void GameRemovalTest::mountsInsideAreLeftAlone_data()
{
    QTest::addColumn<QString>("at");       // where the folder is mounted in the game directory
    QTest::addColumn<QString>("kind");     // "bind" (the same file system) or "tmpfs"
    // False where the mount covers something recorded, package.7z or base.pak: the game's file
    // below cannot be reached, so the removal is incomplete. True where nothing recorded lies
    // under the mount.
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("a bind mount at the download cache") << "DownloadCache" << "bind" << false;
    // A tmpfs has a device number of its own, while a bind mount from the same file system keeps
    // the number of its source. Comparing device numbers would find this mount but not the ones
    // above and below.
    QTest::newRow("a tmpfs at the download cache") << "DownloadCache" << "tmpfs" << false;
    QTest::newRow("a bind mount at a game folder") << "Q7Game/Content" << "bind" << false;
    // Not the launcher's (the record names the package only): it stays.
    QTest::newRow("a bind mount deeper in the download cache") << "DownloadCache/deep" << "bind" << true;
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
    // The empty directories serve as mount points; a mount needs one to be there.
    makeTree(game, files + QStringList{"DownloadCache/package.7z", "DownloadCache/deep/", "Mods/", "Q7Game/Content/"});
    writeRecord(game, files + QStringList{"DownloadCache/package.7z"});
    const QString home = env.path() + "/home-of-the-player";
    // base.pak is there for the mount at Q7Game/Content: the recorded path
    // "Q7Game/Content/base.pak" then leads to the player's file, which must not be taken for the
    // game's.
    const QStringList homeFiles{"Documents/letter.txt", "photo.png", "base.pak"};
    makeTree(home, homeFiles);
    Mount mount(kind == "bind" ? QStringList{"--bind", home} : QStringList{"-t", "tmpfs", "-o", "size=1m", "tmpfs"},
                game + '/' + at);
    QVERIFY(mount.ok);
    // A new tmpfs is empty and hides what was below it, so the files can only be put in once it is
    // mounted.
    if (kind == "tmpfs")
        makeTree(game + '/' + at, homeFiles);

    const GameRemovalReport report = removeGame(game);
    QCOMPARE(report.succeeded(), succeeds);
    // Read through the mount point, so this also shows that the mount is still in place. For a
    // bind mount the same files are read again by their own path.
    for (const QString &file : homeFiles)
        QCOMPARE(readFile(game + '/' + at + '/' + file), file.toUtf8());
    if (kind == "bind") {
        for (const QString &file : homeFiles)
            QCOMPARE(readFile(home + '/' + file), file.toUtf8());
    }
    // The mount stops the removal only where it lies; the rest of the game goes in the failing
    // rows too.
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
    // An immutable file cannot be deleted even by the super-user, which makes it a dependable way
    // to have one removal fail.
    QCOMPARE(QProcess::execute("chattr", {"+i", stuck}), 0);
    const GameRemovalReport report = removeGame(game);
    // Lifted before the checks: a failing check returns at once, and a file still immutable could
    // not be deleted with the temporary directory.
    QProcess::execute("chattr", {"-i", stuck});
    QCOMPARE(report.outcome, GameRemovalReport::Outcome::Incomplete);
    // Only base.pak is counted. Its two folders stay as well because they are not empty, but they
    // add nothing, and more.pak beside it went.
    QCOMPARE(report.leftCount, std::size_t(1));
    // An entry of `left` is the full path, then ": ", then further text, so the file can be read
    // off the report.
    QVERIFY(QString::fromStdString(report.left.front()).startsWith(stuck + ": "));
    // The record stays, naming what is left: a later try still knows the game's files.
    QCOMPARE(recordedEntries(game), QStringList{"Q7Game/Content/base.pak"});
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
        // The inner block limits the life of the mount, so the same tree can be removed again
        // after it without one.
        Mount mount({"--bind", home}, tree + "/inside");
        QVERIFY(mount.ok);
        int error = 0;
        // The refusal at the mount does not end the walk: the error is EXDEV, yet the folder "a"
        // beside the mount is gone afterwards.
        QVERIFY(!platform::removeDirectoryTree(native(tree), &error));
        QCOMPARE(error, EXDEV);
        QCOMPARE(readFile(home + "/letter.txt"), QByteArray("letter.txt"));
        QVERIFY(!QFileInfo::exists(tree + "/a"));
        // A tree that is the top of a mount is not emptied either.
        QVERIFY(!platform::removeDirectoryTree(native(tree + "/inside"), &error));
        QCOMPARE(error, EXDEV);
        QCOMPARE(readFile(home + "/letter.txt"), QByteArray("letter.txt"));
    }
    // With the mount gone, "inside" is an empty directory and the same call succeeds, which shows
    // that the mount alone had stopped it.
    QVERIFY(platform::removeDirectoryTree(native(tree)));
    QVERIFY(!QFileInfo::exists(tree));
}

void GameRemovalTest::moveIntoPlace_data()
{
    QTest::addColumn<QString>("inPlace");   // what the target holds before: "", "old", "link-dir", "link-file", "file-for-dir", "dir-for-file"
    QTest::addColumn<bool>("moved");
    QTest::newRow("into an empty directory") << "" << true;
    QTest::newRow("over an older installation") << "old" << true;
    // Moving on through this link would put the game's files into the outside folder, so the move
    // has to fail.
    QTest::newRow("a link where a directory goes") << "link-dir" << false;
    // No failure here: the link is itself replaced by the file, and the file it pointed to keeps
    // its content.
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
    // The source lies inside the target, so the move has to bring files up out of a folder of the
    // very tree it fills.
    const QString scratch = env.path() + "/game/DownloadCache/extract-test";
    makeTree(scratch, {"Q7Game/Content/base.pak", "Lumivale.exe"});
    makeTree(game, {"notes.txt"});
    const QString outside = env.path() + "/outside";
    // Laid out to match what the links would lead to: Q7Game/Content/base.pak through a link at
    // Q7Game, and Lumivale.exe through a link at that file.
    makeTree(outside, {"Content/base.pak", "Lumivale.exe"});
    if (inPlace == "old") {
        // base.pak has a new version in the source and must be replaced; "keep" has none and must
        // stay, so the directories are merged and not exchanged whole.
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
        // A moved file still holds its path relative to the source. "old", or the outside file's
        // "Content/base.pak", would mean that the wrong file is here.
        QCOMPARE(readFile(game + "/Q7Game/Content/base.pak"), QByteArray("Q7Game/Content/base.pak"));
        QCOMPARE(readFile(game + "/Lumivale.exe"), QByteArray("Lumivale.exe"));
        QVERIFY(!QFileInfo(game + "/Lumivale.exe").isSymLink());
        // The files were moved and not copied: nothing remains in the source.
        QCOMPARE(treeOf(scratch), QStringList());
        if (inPlace == "old")
            QCOMPARE(readFile(game + "/Q7Game/keep"), QByteArray("k"));
    } else {
        // A failed move has to say what failed, both as a count and as a list.
        QVERIFY(report.failedCount > 0);
        QVERIFY(!report.failures.empty());
    }
}

void GameRemovalTest::cleanEntries_data()
{
    QTest::addColumn<QString>("entry");
    // An empty `clean` means the entry is not usable: it names nothing, or something outside the
    // game directory.
    QTest::addColumn<QString>("clean");
    QTest::newRow("plain") << "Q7Game/Content/base.pak" << "Q7Game/Content/base.pak";
    QTest::newRow("backslashes") << "Q7Game\\Content\\base.pak" << "Q7Game/Content/base.pak";
    // The single dots and the empty part between the slashes drop out, and "x/.." cancels itself,
    // which leaves Q7Game, Content and base.pak.
    QTest::newRow("dots and doubled slashes") << "./Q7Game//Content/./x/../base.pak" << "Q7Game/Content/base.pak";
    // The trailing slash is lost in cleaning, so the cleaned name alone no longer tells a
    // directory from a file.
    QTest::newRow("a directory") << "Q7Game/" << "Q7Game";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("dot") << "." << "";
    QTest::newRow("climbing out") << "../outside" << "";
    // The first ".." takes back "a", the second would leave the game directory. The whole entry is
    // turned down; it is not shortened to "outside".
    QTest::newRow("climbing out later") << "a/../../outside" << "";
    QTest::newRow("absolute") << "/etc/passwd" << "";
    // To Linux this is an ordinary relative path, so the drive letter has to be recognised on
    // purpose.
    QTest::newRow("a drive") << "C:/Windows" << "";
}

void GameRemovalTest::cleanEntries()
{
    QFETCH(QString, entry);
    QFETCH(QString, clean);
    QCOMPARE(QString::fromStdString(platform::cleanRelativeEntry(entry.toStdString())), clean);
}

// Runs the slots under a QCoreApplication, so no display is needed. The .moc file has to be
// included because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(GameRemovalTest)
#include "game-removal-test.moc"

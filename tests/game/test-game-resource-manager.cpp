// Game resource deletion on real trees in a temp directory: only what the record of
// installed files names goes, reserved paths, links, the anti-cheat stand-in run with "-q",
// the progress, the refusals (running game, no record, the home folder, the launcher, links)
// and the failure shown for files that cannot be removed, and the properties changing on
// the object's own thread while the deletion runs on the pool.

#include "game/game-resource-manager.h"

#include "../common/game-stub-fixture.h"
#include "file-tree.h"
#include "log-capture.h"
#include "test-env.h"

#include "common/common-installed.h"
#include "common/common-process.h"
#include "common/ui/root-context.h"

#include <platform/processes.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

#include <unistd.h>

// Each test function, and each data row, starts on a fresh temporary environment with a small game
// directory that init() sets up and cleanup() takes down again. A typical case builds a file tree,
// calls recordAsInstalled() to fix what belongs to the game, adds the player's own files after
// that, runs the deletion and compares the directory listing with the expected one. The moment of
// recording is therefore the dividing line: whatever is created later is foreign to the game.
// Direct calls to DeleteGameResource() finish before they return, while start() reports its end
// through deletionFinished and needs the event loop.
Q_DECLARE_METATYPE(DeleteStep::Type)

namespace {

using filetree::makeTree;
using filetree::treeOf;

// Relative to the game directory. Many cases pass this path without installing a program there, so
// the deletion takes the branch that logs the missing setup and goes on.
const QString kAce = QStringLiteral("Q7Game/Binaries/Win64/ACE/ACE-Setup64.exe");

// Records everything below root now as what the game's packages installed, through the
// launcher's own record (links as entries of their own, never followed).
bool recordAsInstalled(const QString &root)
{
    QList<qCommon::ArchiveEntry> entries;
    for (const QString &relative : treeOf(root)) {
        // Skipped so that recording a tree that already holds a record does not list the record as
        // one of the installed files.
        if (relative == QLatin1String(qCommon::kInstalledRecordName))
            continue;
        const QFileInfo info(root + QLatin1Char('/') + relative);
        // isDir() follows links, so a link to a directory would pass as a directory; the second
        // test makes it a plain entry instead.
        entries.append({relative, info.isDir() && !info.isSymLink()});
    }
    QString error;
    return qCommon::recordInstalledFiles(root, entries, &error);
}

// A file that cannot be opened gives the same empty result as an empty one. The callers compare
// with non-empty text, so a missing file still fails their check.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes files and directories immune to removal for the life of the guard: without write
// permission, and for a super-user (whom permissions do not stop) immutable as well.
class Unremovable
{
public:
    explicit Unremovable(const QStringList &paths) : m_paths(paths)
    {
        // For an ordinary user, taking the write permission from a directory is what stops the
        // removal of its entries; a file's own mode does not protect it. That is why the caller
        // lists directories.
        for (const QString &path : m_paths)
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        // Runs after the permission change because the mode of an immutable file cannot be changed
        // any more. execute() gives the exit code, or a negative number when chattr cannot be
        // started, so anything but 0 clears m_ok.
        if (::geteuid() == 0 && !m_paths.isEmpty())
            m_ok = QProcess::execute(QStringLiteral("chattr"), QStringList{QStringLiteral("+i")} + m_paths) == 0;
    }
    ~Unremovable()
    {
        // The reverse order of the constructor: the immutable flag has to go first, or the
        // permissions below could not be restored and the temporary directory could not be
        // cleared.
        if (::geteuid() == 0 && !m_paths.isEmpty())
            QProcess::execute(QStringLiteral("chattr"), QStringList{QStringLiteral("-i")} + m_paths);
        for (const QString &path : m_paths)
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // To be checked before relying on the guard: as super-user without a working chattr, the files
    // would be removable after all.
    bool ok() const { return m_ok; }

private:
    QStringList m_paths;
    // Stays true for an ordinary user and for an empty list, where chattr is not run.
    bool m_ok = true;
};

// The stand-in main program started from the game directory, the way the player starts it.
struct RunningGame
{
    QProcess process;
    // Also runs when a failed check leaves the test function early, so no game process outlives
    // its test.
    ~RunningGame()
    {
        if (process.state() != QProcess::NotRunning) {
            // Takes the whole tree, since ending the started process alone could leave its
            // children running. The wait that follows lets QProcess see the end before it is
            // destroyed.
            platform::killProcessTree(static_cast<int>(process.processId()));
            process.waitForFinished(10000);
        }
    }
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and each row of its data. A
// function ending in _data runs once before the first init() of its test, so it cannot use the
// members below; rows that depend on a path carry a word or a relative path instead.
class TestGameResourceManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reservedPaths_data();
    void reservedPaths();
    void onlyTheGamesFilesGo();
    void refusedDirectories_data();
    void refusedDirectories();
    void failureWhenTheGameStays_data();
    void failureWhenTheGameStays();
    void linksAreRemovedAsLinks();
    void reservedLinkIsKept();
    void antiCheatSetupRunsQuietlyAndProgressMoves();
    void missingAntiCheatSetupOnlyLogs();
    void antiCheatSetupOutsideTheGameIsNotRun_data();
    void antiCheatSetupOutsideTheGameIsNotRun();
    void hiddenFilesAreDeletedButNotCounted();
    void countNeverFollowsADirectoryLink();
    void missingDirectoryIsSuccess();
    void broadRootsAreRefused_data();
    void broadRootsAreRefused();
    void canDelete_data();
    void canDelete();
    void poolRunChangesPropertiesOnTheObjectsThread();
    void secondStartWhileRunningIsRefused();
    void destructionWaitsForTheDeletion();
    void publishedToQml();

private:
    // Owns the temporary directory that the other paths lie in, so it is created first and
    // released last.
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlEngine> engine;
    QString gameDir;
    QString recordFile;
};

void TestGameResourceManager::init()
{
    env = std::make_unique<TestEnv>();
    engine = std::make_unique<QQmlEngine>();
    // Has to happen before a GameResourceManager is constructed, because the manager publishes
    // itself in this root context, as publishedToQml() checks.
    RootContext::instance()->setContext(engine->rootContext());
    registerGameResourceTypes();
    gameDir = gamestub::makeGameDir(*env);
    // A failed check in init() makes Qt Test skip the test function, so no deletion is tried with
    // an empty path.
    QVERIFY(!gameDir.isEmpty());
    gamestub::configure(gameDir);
    recordFile = env->path() + QStringLiteral("/record.jsonl");
    qputenv("GAME_STUB_RECORD", recordFile.toUtf8());
    qputenv("GAME_STUB_TIMEOUT_MS", "60000");
}

void TestGameResourceManager::cleanup()
{
    // Only some tests set this one, yet it is cleared here and not in them: a failed check returns
    // from the test function at once, and a leftover "sleep 8000" would slow the tests that
    // follow.
    qunsetenv("GAME_STUB_STEPS_ANTICHEAT");
    qunsetenv("GAME_STUB_RECORD");
    qunsetenv("GAME_STUB_TIMEOUT_MS");
    // The root context belongs to the engine, so the shared pointer to it is cleared before the
    // engine goes; otherwise it would dangle until the next init().
    RootContext::instance()->setContext(nullptr);
    engine.reset();
    qCommon::killAllGameProcess({gamestub::kMainExe, gamestub::kShippingExe}, gameDir);
    env.reset();
}

void TestGameResourceManager::reservedPaths_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("reserved");
    QTest::addColumn<QStringList>("left");  // null: the game directory itself is gone
    // The number of directories reported as kept: the reserved one and each directory on the way
    // to it, but nothing below it. For "Game/Saved/Config" these are Game, Game/Saved and
    // Game/Saved/Config, hence 3.
    QTest::addColumn<int>("keepLines");

    const QStringList tree{"a.pak", "Saved/save1.sav", "Saved/Sub/s2.sav", "Other/o.txt", "Game/Saved/Config/c.ini",
                           "Game/Saved/Logs/l.log", "Game/x.bin", "A/B/b.txt", "A/c.txt", "A/D/d.txt"};
    QTest::newRow("one reserved directory") << tree << QStringList{"Saved"}
                                            << QStringList{"Saved", "Saved/Sub", "Saved/Sub/s2.sav", "Saved/save1.sav"}
                                            << 1;
    // The parents stay only as the way to the reserved directory, so their other contents go:
    // Game/x.bin and Game/Saved/Logs are missing from the expected list.
    QTest::newRow("deep reserved directory")
        << tree << QStringList{"Game/Saved/Config"}
        << QStringList{"Game", "Game/Saved", "Game/Saved/Config", "Game/Saved/Config/c.ini"} << 3;
    // The order of the reserved list decides. With A/B first, A counts as a parent of something
    // reserved, so A/c.txt and A/D are deleted although "A" itself follows in the list.
    QTest::newRow("A/B before A: A only lies on the way")
        << tree << QStringList{"A/B", "A"} << QStringList{"A", "A/B", "A/B/b.txt"} << 2;
    // The same two paths the other way round: A matches first and is kept with all its contents,
    // and A/B adds no line of its own.
    QTest::newRow("A before A/B: A stays whole")
        << tree << QStringList{"A", "A/B"} << QStringList{"A", "A/B", "A/B/b.txt", "A/D", "A/D/d.txt", "A/c.txt"} << 1;
    // The name "Saved" is the beginning of the text "Saved2", so the directory Saved is treated
    // like a parent of the reserved one: its files go, but the empty directory stays and is
    // reported, which makes 2 lines.
    QTest::newRow("Saved2 enters Saved") << tree + QStringList{"Saved2/k.txt"} << QStringList{"Saved2"}
                                         << QStringList{"Saved", "Saved2", "Saved2/k.txt"} << 2;
    // Reserving works for directories only. The file a.pak goes like the rest, nothing is left,
    // and the game directory itself is removed.
    QTest::newRow("a reserved file is deleted") << tree << QStringList{"a.pak"} << QStringList() << 0;
    QTest::newRow("nothing reserved exists") << tree << QStringList{"Missing"} << QStringList() << 0;
}

void TestGameResourceManager::reservedPaths()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, reserved);
    QFETCH(QStringList, left);
    QFETCH(int, keepLines);
    makeTree(gameDir, tree);
    QVERIFY(recordAsInstalled(gameDir));

    GameResourceManager manager;
    LogCapture log;
    QVERIFY(manager.DeleteGameResource(gameDir, reserved, kAce));
    QCOMPARE(manager.deleteStep(), DeleteStep::Type::Finish);
    QCOMPARE(manager.progressValue(), 1.0);
    QCOMPARE(manager.progressText(), QString("100%"));
    // An empty expectation means more than an empty directory: the game directory must no longer
    // exist.
    if (left.isEmpty()) {
        QVERIFY(!QFileInfo::exists(gameDir));
    } else {
        QVERIFY(QFileInfo(gameDir).isDir());
        QCOMPARE(treeOf(gameDir), left);
    }
    QCOMPARE(log.messagesStartingWith(QStringLiteral("reserveFolder keep: ")).size(), keepLines);
}

void TestGameResourceManager::onlyTheGamesFilesGo()
{
    // A folder of the player's holding the game at its top beside another game and a note,
    // and things of the player's inside the game's own directories.
    const QStringList game{"Q7Game/Content/Paks/base.pak", "Q7Game/Content/Movies/intro.bk2", ".hidden-game-file",
                           "Engine/Binaries/x.dll", "Empty/"};
    // The trailing slash in "Empty/" asks for an empty directory. It is recorded as the game's and
    // has to disappear, unlike "EmptyOfThePlayer/", which is created after the recording.
    makeTree(gameDir, game);
    makeTree(gameDir, {"DownloadCache/Lumivale_100.7z", "DownloadCache/pre-patch.db"});
    TestEnv::writeFile(gameDir + "/product.db", R"({"name":"Lumivale","version":100})");
    // From here on, new files belong to the player. Moving this line below the foreign files would
    // have the deletion take them too.
    QVERIFY(recordAsInstalled(gameDir));
    QVERIFY(QFile::remove(gameDir + "/DownloadCache/Lumivale_100.7z"));  // recorded, and gone already
    // Another launcher's package in the shared download cache.
    const QStringList foreign{"notes.txt", "OtherGame/other.exe", "OtherGame/data/level.dat", "Q7Game/Content/Paks/mod.pak",
                              "Engine/.player-hidden", "Saved/s.sav", "EmptyOfThePlayer/",
                              "DownloadCache/OtherLauncher/big.pkg"};
    // Foreign files are placed next to recorded ones on purpose: mod.pak shares Paks with
    // base.pak, so the deletion has to choose file by file and cannot drop a whole directory.
    makeTree(gameDir, foreign);
    const QString outside = env->path() + "/outside";
    makeTree(outside, {"keep.txt"});
    QVERIFY(QFile::link(outside, gameDir + "/Q7Game/player-link"));
    // Both links are made after the recording, so they count as the player's and must survive as
    // links, with their targets untouched.
    QVERIFY(QFile::link(outside + "/keep.txt", gameDir + "/file-link"));

    GameResourceManager manager;
    LogCapture log;
    QVERIFY(manager.DeleteGameResource(gameDir, {"Saved"}, kAce));
    QCOMPARE(manager.deleteStep(), DeleteStep::Type::Finish);
    QCOMPARE(manager.progressText(), QString("100%"));
    // Every file of the player's is there as it was; the game's and the launcher's are gone,
    // with the game's directories they left empty.
    for (const QString &entry : foreign) {
        // makeTree() writes each file's relative path into it as content, so the comparison also
        // notices a file that was replaced or emptied. Entries with a trailing slash have no
        // content and are checked as directories.
        if (entry.endsWith('/'))
            QVERIFY2(QFileInfo(gameDir + "/" + entry).isDir(), qPrintable(entry));
        else
            QVERIFY2(contentOf(gameDir + "/" + entry) == entry.toUtf8(), qPrintable(entry));
    }
    QVERIFY(QFileInfo(gameDir + "/Q7Game/player-link").isSymLink());
    QVERIFY(QFileInfo(gameDir + "/file-link").isSymLink());
    QCOMPARE(treeOf(outside), QStringList{"keep.txt"});
    // A directory of the game survives only where something foreign is in it. Engine stays for
    // .player-hidden while Engine/Binaries goes; Q7Game/Content/Paks stays for mod.pak while
    // Movies goes. The record itself and product.db are gone too.
    QStringList left{"DownloadCache", "DownloadCache/OtherLauncher", "DownloadCache/OtherLauncher/big.pkg",
                     "Engine", "Engine/.player-hidden", "EmptyOfThePlayer", "OtherGame", "OtherGame/data",
                     "OtherGame/data/level.dat", "OtherGame/other.exe", "Q7Game", "Q7Game/Content",
                     "Q7Game/Content/Paks", "Q7Game/Content/Paks/mod.pak", "Q7Game/player-link", "Saved",
                     "Saved/s.sav", "file-link", "notes.txt"};
    // Brings the hand-written list into the order in which treeOf() gives its entries.
    left.sort();
    QCOMPARE(treeOf(gameDir), left);
    QVERIFY(log.messagesStartingWith("not the game's, kept:").join('\n').contains(gameDir + "/notes.txt"));
    QVERIFY(!log.messagesStartingWith("files and directories that are not the game's stay in").isEmpty());
}

void TestGameResourceManager::refusedDirectories_data()
{
    // A keyword and not a path, since the temporary environment does not exist yet when the rows
    // are made; refusedDirectories() turns it into a directory.
    QTest::addColumn<QString>("where");
    // The game directory of a damaged config.ini, or adopted by locating the game.
    QTest::newRow("the home folder") << "home";
    QTest::newRow("the launcher root") << "launcher root";
    QTest::newRow("a folder holding the launcher root and the home folder") << "above launcher root";
    QTest::newRow("inside the program directory") << "program directory";
    QTest::newRow("a link to the game") << "link";
    QTest::newRow("reached through a linked folder") << "linked parent";
    // Adopted by locating the game: nothing tells the game's files from the player's.
    QTest::newRow("no record of the installed files") << "no record";
    // The record keeps its contents and can still be read through the link, so the refusal is
    // about the link and not about missing data.
    QTest::newRow("a record that is a link") << "record link";
}

void TestGameResourceManager::refusedDirectories()
{
    QFETCH(QString, where);
    // A launcher that can start: the bootstrapper in the root, its program in the version
    // directory.
    const QString launcherRoot = env->rootDir();
    // The paths are taken relative to the launcher root, so that one makeTree() call there fills
    // both the root and the version directory, and the same strings serve as the expected contents
    // later.
    const QStringList launcher{"launcher", QDir(launcherRoot).relativeFilePath(env->appDir()) + "/kestrun",
                               QDir(launcherRoot).relativeFilePath(env->appDir()) + "/7za.so"};
    makeTree(launcherRoot, launcher);

    QString dir = gameDir;
    if (where == "home")
        dir = env->home();
    else if (where == "launcher root")
        dir = launcherRoot;
    else if (where == "above launcher root")
        dir = QFileInfo(launcherRoot).absolutePath();
    else if (where == "program directory")
        dir = env->appDir() + "/Lumivale";
    // Some of the chosen places, such as the one inside the program directory, need not exist yet.
    QVERIFY(QDir().mkpath(dir));
    dir = QDir::cleanPath(dir);

    // The game's files, recorded as installed, beside the player's.
    QVERIFY(gamestub::installProgram(dir, gamestub::kMainExe));
    makeTree(dir, {"Q7Game/Content/base.pak"});
    // A valid record is written even for the forbidden places. Without it, the refusal could come
    // from the missing record and would prove nothing about the location.
    QVERIFY(recordAsInstalled(dir));
    const QStringList foreign{"notes.txt", "Documents/letter.txt", ".config/app.conf"};
    makeTree(dir, foreign);
    if (where == "no record")
        QVERIFY(QFile::remove(qCommon::installedRecordPath(dir)));
    if (where == "record link") {
        const QString elsewhere = env->path() + "/elsewhere-record.txt";
        // Moving the record and linking back to it leaves its contents reachable under the usual
        // name.
        QVERIFY(QFile::rename(qCommon::installedRecordPath(dir), elsewhere));
        QVERIFY(QFile::link(elsewhere, qCommon::installedRecordPath(dir)));
    }
    if (where == "link") {
        // The link is made only after the files and the record are in place, so the target is a
        // complete game that could be deleted through its real path.
        QVERIFY(QFile::link(gameDir, env->path() + "/game-link"));
        dir = env->path() + "/game-link";
    } else if (where == "linked parent") {
        QVERIFY(QFile::link(env->path(), env->path() + "/base-link"));
        // The last part of the path is the real game directory; only its parent is reached through
        // a link. Checking just the final component would not notice this.
        dir = env->path() + "/base-link/game";
    }
    // The listings before and after are taken from the real directory, so they show its contents
    // whichever link the deletion was given.
    const QString realDir = QFileInfo(dir).canonicalFilePath();
    const QStringList before = treeOf(realDir);

    GameResourceManager manager;
    manager.setDeleteStep(DeleteStep::Type::Finish);  // a previous deletion's end
    LogCapture log;
    // Refusal has to come before any work: the answer is false, the step moves to Failed, and the
    // listing and the contents below are unchanged.
    QVERIFY(!manager.DeleteGameResource(dir, {"Q7Game/Saved"}, kAce));
    QCOMPARE(manager.deleteStep(), DeleteStep::Type::Failed);
    QVERIFY(!log.messagesStartingWith("refusing to delete the game resource below:").isEmpty());
    // Nothing went: not the game's, not the player's, not the launcher's.
    QCOMPARE(treeOf(realDir), before);
    for (const QString &entry : foreign)
        QCOMPARE(contentOf(realDir + "/" + entry), entry.toUtf8());
    // The launcher's files are compared separately, since for the home folder or a linked game
    // they need not lie in the directory that was listed.
    for (const QString &entry : launcher)
        QCOMPARE(contentOf(launcherRoot + "/" + entry), entry.toUtf8());
    QVERIFY(gamestub::records(recordFile).isEmpty());  // nor was the anti-cheat setup run
}

void TestGameResourceManager::failureWhenTheGameStays_data()
{
    QTest::addColumn<bool>("readOnly");
    // A read-only game directory: nothing of it can be removed.
    QTest::newRow("read-only directory") << true;
    // The record names only what is gone already: nothing is removed.
    QTest::newRow("nothing left to remove") << false;
}

void TestGameResourceManager::failureWhenTheGameStays()
{
    QFETCH(bool, readOnly);
    makeTree(gameDir, {"Q7Game/Content/base.pak", "Q7Game/Content/more.pak", "Engine/x.dll"});
    QVERIFY(recordAsInstalled(gameDir));
    // The game directory itself is part of the list, because its write permission governs the
    // removal of its top-level entries, among them the record.
    QStringList directories{gameDir};
    for (const QString &entry : treeOf(gameDir)) {
        const QString path = gameDir + "/" + entry;
        if (QFileInfo(path).isDir())
            directories.append(path);
        else if (!readOnly && entry != QLatin1String(qCommon::kInstalledRecordName))
            QVERIFY(QFile::remove(path));
    }
    if (!readOnly) {
        // Removes the directories that the loop above left empty, so that no recorded directory in
        // them can be removed either.
        QVERIFY(QDir(gameDir + "/Q7Game").removeRecursively());
        QVERIFY(QDir(gameDir + "/Engine").removeRecursively());
    }
    const QStringList before = treeOf(gameDir);
    GameResourceManager manager;
    LogCapture log;
    // Starts as true so that the check for a refusal below can only pass on the value the deletion
    // really returned.
    bool answer = true;
    {
        // Lives only in this block, so the permissions are back before the tree is examined. With
        // an empty list, the guard does nothing and reports ok.
        Unremovable guard(readOnly ? directories : QStringList());
        QVERIFY(guard.ok());
        answer = manager.DeleteGameResource(gameDir, {}, kAce);
    }
    QVERIFY(!answer);
    QCOMPARE(manager.deleteStep(), DeleteStep::Type::Failed);
    // The progress reaches its end on a failure as well; the returned value and the step are what
    // tell it from a success.
    QCOMPARE(manager.progressText(), QString("100%"));
    if (readOnly) {
        QCOMPARE(treeOf(gameDir), before);  // the record too: a later try knows the game
        QVERIFY(!log.messagesStartingWith("delete file failed: ").isEmpty());
        QVERIFY(!log.messagesStartingWith("delete game resource failed").isEmpty());
    } else {
        QVERIFY(!log.messagesStartingWith("nothing of the game was removed below:").isEmpty());
    }
}

void TestGameResourceManager::linksAreRemovedAsLinks()
{
    // Outside the game directory: what the links point at must survive.
    const QString outside = env->path() + "/outside";
    makeTree(outside, {"keep.txt", "deep/keep2.txt"});
    makeTree(gameDir, {"data/a.bin", "Saved/s.sav"});
    QVERIFY(QFile::link(outside, gameDir + "/linkToDir"));
    // Lies inside a directory that has to go itself. Following this link would empty the outside
    // directory; leaving it would keep data from being removed.
    QVERIFY(QFile::link(outside, gameDir + "/data/nestedLink"));
    QVERIFY(QFile::link(outside + "/keep.txt", gameDir + "/linkToFile"));
    // The target does not exist, so QFileInfo::exists() is false for this link. A deletion that
    // relied on it would leave the link behind.
    QVERIFY(QFile::link(env->path() + "/nowhere", gameDir + "/brokenLink"));
    // The package brought them as links.
    QVERIFY(recordAsInstalled(gameDir));

    GameResourceManager manager;
    QVERIFY(manager.DeleteGameResource(gameDir, {"Saved"}, kAce));
    QCOMPARE(treeOf(gameDir), (QStringList{"Saved", "Saved/s.sav"}));
    QCOMPARE(treeOf(outside), (QStringList{"deep", "deep/keep2.txt", "keep.txt"}));
}

void TestGameResourceManager::reservedLinkIsKept()
{
    // A reserved directory that is a link stays as it is; the deletion does not enter it.
    const QString saves = env->path() + "/saves";
    makeTree(saves, {"s.sav"});
    makeTree(gameDir, {"Game/x.bin"});
    QVERIFY(QFile::link(saves, gameDir + "/Game/Saved"));
    // The link is recorded as installed, so it would be removed as in linksAreRemovedAsLinks() if
    // the path were not reserved.
    QVERIFY(recordAsInstalled(gameDir));

    GameResourceManager manager;
    QVERIFY(manager.DeleteGameResource(gameDir, {"Game/Saved"}, kAce));
    QCOMPARE(treeOf(gameDir), (QStringList{"Game", "Game/Saved"}));
    QVERIFY(QFileInfo(gameDir + "/Game/Saved").isSymLink());
    QCOMPARE(treeOf(saves), QStringList{"s.sav"});
}

void TestGameResourceManager::antiCheatSetupRunsQuietlyAndProgressMoves()
{
    // 250 counted files: the stand-ins and the anti-cheat program are counted too.
    QVERIFY(gamestub::installProgram(gameDir, kAce));
    // Counted before the filler files are added, so that the total comes to exactly 250 and the
    // shares are easy to follow: 247 files, f000.pak to f246.pak, join the 3 present.
    const int existing = GameResourceManager::CountFiles(QDir(gameDir));
    QCOMPARE(existing, 3);  // main, shipping, anti-cheat
    QStringList tree;
    for (int i = 0; i < 250 - existing; ++i)
        tree << QStringLiteral("Content/f%1.pak").arg(i, 3, 10, QLatin1Char('0'));
    makeTree(gameDir, tree);
    QCOMPARE(GameResourceManager::CountFiles(QDir(gameDir)), 250);
    QVERIFY(recordAsInstalled(gameDir));

    GameResourceManager manager;
    QStringList texts;
    QList<double> values;
    // The direct call to DeleteGameResource() does its work on this thread, so the slots run
    // during it and both lists are complete when it returns.
    connect(&manager, &GameResourceManager::progressTextChanged, this, [&] { texts << manager.progressText(); });
    connect(&manager, &GameResourceManager::progressValueChanged, this, [&] { values << manager.progressValue(); });
    LogCapture log;
    QVERIFY(manager.DeleteGameResource(gameDir, {}, kAce));

    // The anti-cheat share first: 25 of 250 at factor 1.
    QCOMPARE(texts.value(0), QString("10%"));
    QCOMPARE(values.value(0), 0.1);
    QCOMPARE(texts.last(), QString("100%"));
    QCOMPARE(values.last(), 1.0);
    // Rounding to one decimal must give the value back, so 0.1 passes and 0.15 would not.
    for (const double value : values)
        QCOMPARE(value, QString::number(value, 'f', 1).toDouble());  // steps of a tenth
    // The record of the installed files is one more file in the directory.
    QVERIFY(log.has(QtInfoMsg, "game resources count:  251"));
    QVERIFY(!log.messagesStartingWith("uninstall ace components... true").isEmpty());

    const QList<QJsonObject> runs = gamestub::records(recordFile);
    // Exactly one run, with "-q" as its only argument. It also shows that the setup was started
    // before its own file was deleted.
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().value("mode").toString(), QString("anticheat"));
    QCOMPARE(runs.first().value("exe").toString(), gameDir + "/" + kAce);
    QCOMPARE(gamestub::argvOf(runs.first()), QStringList{"-q"});
    QVERIFY(!QFileInfo::exists(gameDir));
}

void TestGameResourceManager::missingAntiCheatSetupOnlyLogs()
{
    makeTree(gameDir, {"a.pak"});
    QVERIFY(recordAsInstalled(gameDir));
    GameResourceManager manager;
    LogCapture log;
    // The setup program was never installed, yet the answer is true: its absence is logged and
    // does not stop the deletion.
    QVERIFY(manager.DeleteGameResource(gameDir, {}, kAce));
    QVERIFY(!log.messagesStartingWith("ACE-Setup64.exe file is not exist.").isEmpty());
    QVERIFY(!QFileInfo::exists(gameDir));
    QVERIFY(gamestub::records(recordFile).isEmpty());
}

void TestGameResourceManager::antiCheatSetupOutsideTheGameIsNotRun_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("dot-dot") << "../outside/ACE-Setup64.exe" << false;
    // As text, this path stays below the game directory; only resolving the link shows that the
    // program lies elsewhere.
    QTest::newRow("link to a directory outside") << "ACE/ACE-Setup64.exe" << true;
}

void TestGameResourceManager::antiCheatSetupOutsideTheGameIsNotRun()
{
    QFETCH(QString, relative);
    QFETCH(bool, throughLink);
    const QString outside = env->path() + "/outside";
    // The program exists and could be started, so an empty run record is due to its location and
    // not to a missing file.
    QVERIFY(gamestub::installProgram(outside, "ACE-Setup64.exe"));
    if (throughLink)
        QVERIFY(QFile::link(outside, gameDir + "/ACE"));
    QVERIFY(recordAsInstalled(gameDir));
    GameResourceManager manager;
    LogCapture log;
    // Declining to run the setup is no failure of the deletion: the game still goes, and the ACE
    // link, being recorded, goes as a link without its target.
    QVERIFY(manager.DeleteGameResource(gameDir, {}, relative));
    QVERIFY(!log.messagesStartingWith("ACE-Setup64.exe lies outside the game directory").isEmpty());
    QVERIFY(gamestub::records(recordFile).isEmpty());
    QVERIFY(QFileInfo::exists(outside + "/ACE-Setup64.exe"));
    QVERIFY(!QFileInfo::exists(gameDir));
}

void TestGameResourceManager::hiddenFilesAreDeletedButNotCounted()
{
    QStringList tree{".hidden", ".cache/x.bin", "Saved/.keep", "visible.txt"};
    // With .hidden and .cache/x.bin, these make 22 files that are handled but not counted. A plain
    // ratio of handled to counted files would end at 25/3, more than 8, so the limit on the
    // progress is really put to work.
    for (int i = 0; i < 20; ++i)
        tree << QStringLiteral(".cache/h%1").arg(i);
    makeTree(gameDir, tree);
    // Two stand-ins and visible.txt; nothing hidden (and nothing in a hidden directory).
    QCOMPARE(GameResourceManager::CountFiles(QDir(gameDir)), 3);
    QVERIFY(recordAsInstalled(gameDir));
    GameResourceManager manager;
    QList<double> values;
    QStringList texts;
    connect(&manager, &GameResourceManager::progressValueChanged, this, [&] { values << manager.progressValue(); });
    connect(&manager, &GameResourceManager::progressTextChanged, this, [&] { texts << manager.progressText(); });
    QVERIFY(manager.DeleteGameResource(gameDir, {"Saved"}, kAce));
    // Hidden files follow the same rule as visible ones: .keep stays because Saved is reserved,
    // the others are deleted.
    QCOMPARE(treeOf(gameDir), (QStringList{"Saved", "Saved/.keep"}));
    QCOMPARE(manager.progressText(), QString("100%"));
    // 25 files handled against 3 counted: the progress passes 0.9 early but never the whole.
    QVERIFY(!values.isEmpty());
    for (const double value : values)
        QVERIFY2(value <= 1.0, qPrintable(QString::number(value)));
    // chopped(1) drops the percent sign, so "100%" is compared as 100.
    for (const QString &text : texts)
        QVERIFY2(text.chopped(1).toInt() <= 100, qPrintable(text));
}

void TestGameResourceManager::countNeverFollowsADirectoryLink()
{
    makeTree(gameDir, {"sub/a.txt"});
    QVERIFY(QFile::link(gameDir, gameDir + "/sub/loop"));  // would never end
    QCOMPARE(GameResourceManager::CountFiles(QDir(gameDir)), 3);
    QVERIFY(recordAsInstalled(gameDir));
    GameResourceManager manager;
    QVERIFY(manager.DeleteGameResource(gameDir, {}, kAce));
    QVERIFY(!QFileInfo::exists(gameDir));
}

void TestGameResourceManager::missingDirectoryIsSuccess()
{
    GameResourceManager manager;
    QSignalSpy steps(&manager, &GameResourceManager::deleteStepChanged);
    LogCapture log;
    const QString missing = env->path() + "/no-game";
    QVERIFY(manager.CanDeleteGameResource(missing));
    QVERIFY(manager.DeleteGameResource(missing, {}, kAce));
    // Nothing to delete is answered before the step is touched, so an observer sees no deletion
    // begin.
    QCOMPARE(steps.count(), 0);
    // One message from CanDeleteGameResource() and one from DeleteGameResource().
    QCOMPARE(log.messagesStartingWith("the game resource is not exist: ").size(), 2);
}

void TestGameResourceManager::broadRootsAreRefused_data()
{
    QTest::addColumn<QString>("dir");
    QTest::newRow("root") << "/";
    // Cleans to "/", so comparing the text as given would not recognize it.
    QTest::newRow("root, not clean") << "/tmp/..";
    // Would mean whatever directory the process happens to run in.
    QTest::newRow("relative") << ".";
}

void TestGameResourceManager::broadRootsAreRefused()
{
    QFETCH(QString, dir);
    GameResourceManager manager;
    QVERIFY(!manager.DeleteGameResource(dir, {}, kAce));
    // A new manager starts with the step Deleting, so Failed can only come from this call.
    QCOMPARE(manager.deleteStep(), DeleteStep::Type::Failed);
}

void TestGameResourceManager::canDelete_data()
{
    QTest::addColumn<bool>("gameRuns");
    QTest::addColumn<QStringList>("ipcExes");
    QTest::addColumn<bool>("allowed");
    const QStringList exes{gamestub::kMainExe, gamestub::kShippingExe};
    QTest::newRow("game not running") << false << exes << true;
    QTest::newRow("game running") << true << exes << false;
    // An empty list counts as running.
    QTest::newRow("no executables configured") << false << QStringList() << false;
}

void TestGameResourceManager::canDelete()
{
    QFETCH(bool, gameRuns);
    QFETCH(QStringList, ipcExes);
    QFETCH(bool, allowed);
    // Declared before the first check, so that its destructor ends the game however the function
    // is left.
    RunningGame game;
    if (gameRuns) {
        game.process.setProcessEnvironment(gamestub::stubEnvironment(recordFile));
        game.process.start(gameDir + "/" + gamestub::kMainExe, QStringList());
        QVERIFY(game.process.waitForStarted(10000));
        // A started process may need a moment before it can be found by its executable in the game
        // directory, so the test polls for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(qCommon::isProcessExists(ipcExes, gameDir), 10000);
    }
    AppCoreData core = qCommon::AppConfig::instance()->appCoreData();
    GameConfig config = qCommon::AppConfig::instance()->gameConfig();
    // Only the list of executables changes; the rest of the settings is read first and handed back
    // as it was.
    config.ipcExes = ipcExes;
    qCommon::AppConfig::instance()->setAppConfig(core, config, GameAuditConfig());

    GameResourceManager manager;
    LogCapture log;
    QCOMPARE(manager.CanDeleteGameResource(gameDir), allowed);
    // The warning has to appear exactly when the deletion is not allowed, so an allowed case also
    // fails if it is logged.
    QCOMPARE(log.has(QtWarningMsg, "Game Is Running Close And Try Again"), !allowed);
}

void TestGameResourceManager::poolRunChangesPropertiesOnTheObjectsThread()
{
    QVERIFY(gamestub::installProgram(gameDir, kAce));
    QStringList tree;
    // Spread over the seven directories d0 to d6 by the remainder, so the deletion on the pool has
    // several directories to empty and enough files to report progress.
    for (int i = 0; i < 400; ++i)
        tree << QStringLiteral("d%1/f%2.bin").arg(i % 7).arg(i);
    makeTree(gameDir, tree);
    makeTree(gameDir, {"Saved/s.sav"});
    QVERIFY(recordAsInstalled(gameDir));

    GameResourceManager manager;
    // Deleting is also the initial step. Starting from Finish makes the move to Deleting a real
    // change that the list of steps can show.
    manager.setDeleteStep(DeleteStep::Type::Finish);  // a previous deletion's end
    QList<QThread *> threads;
    QList<DeleteStep::Type> steps;
    connect(&manager, &GameResourceManager::deleteStepChanged, this, [&] {
        threads << QThread::currentThread();
        steps << manager.deleteStep();
    });
    connect(&manager, &GameResourceManager::progressValueChanged, this, [&] { threads << QThread::currentThread(); });
    connect(&manager, &GameResourceManager::progressTextChanged, this, [&] { threads << QThread::currentThread(); });
    QSignalSpy finished(&manager, &GameResourceManager::deletionFinished);

    QVERIFY(manager.start(gameDir, {"Saved"}, kAce));
    QVERIFY(manager.isRunning());
    // Waiting runs the event loop, which the changes coming from the worker need to be delivered.
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), true);
    // The two changes of the step alone give two entries, so more than four means that progress
    // signals arrived as well.
    QVERIFY(threads.size() > 4);
    for (QThread *thread : threads)
        QCOMPARE(thread, QThread::currentThread());
    // Deleting again at the start, then the end; the properties were all delivered first.
    QCOMPARE(steps, (QList<DeleteStep::Type>{DeleteStep::Type::Deleting, DeleteStep::Type::Finish}));
    QCOMPARE(manager.progressText(), QString("100%"));
    QCOMPARE(treeOf(gameDir), (QStringList{"Saved", "Saved/s.sav"}));
    QCOMPARE(gamestub::records(recordFile).size(), 1);
}

void TestGameResourceManager::secondStartWhileRunningIsRefused()
{
    QVERIFY(gamestub::installProgram(gameDir, kAce));
    // Holds the first deletion for 800 ms in the anti-cheat run, so it is still going when the
    // second start() is called.
    qputenv("GAME_STUB_STEPS_ANTICHEAT", "sleep 800;exit 0");
    QVERIFY(recordAsInstalled(gameDir));
    GameResourceManager manager;
    QSignalSpy finished(&manager, &GameResourceManager::deletionFinished);
    QVERIFY(manager.start(gameDir, {}, kAce));
    QVERIFY(!manager.start(gameDir, {}, kAce));
    QVERIFY(finished.wait(30000));
    // Gives a second, unwanted signal time to arrive before the count is taken.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!manager.isRunning());
}

void TestGameResourceManager::destructionWaitsForTheDeletion()
{
    // The anti-cheat run holds the worker several seconds (within the 10 s limit for it, and
    // long enough for a loaded machine to see it start); the owner goes away meanwhile, as
    // the window does when the player quits from the tray during a deletion.
    QVERIFY(gamestub::installProgram(gameDir, kAce));
    makeTree(gameDir, {"a/b.bin", "Saved/s.sav"});
    QVERIFY(recordAsInstalled(gameDir));
    qputenv("GAME_STUB_STEPS_ANTICHEAT", "sleep 8000;exit 0");
    // The manager is destroyed through its parent, not directly.
    auto *owner = new QObject;
    auto *manager = new GameResourceManager(owner);
    bool answered = false;
    // The test object is the context of this connection, so it outlives the manager and would
    // still receive an answer that came late.
    connect(manager, &GameResourceManager::deletionFinished, this, [&] { answered = true; });
    QVERIFY(manager->start(gameDir, {"Saved"}, kAce));
    QTRY_COMPARE_WITH_TIMEOUT(gamestub::records(recordFile).size(), 1, 20000);
    delete owner;  // waits for the worker
    // The files go after the anti-cheat run, so this listing can only be right at once if the
    // destructor waited for the whole deletion and did not cut it short.
    QCOMPARE(treeOf(gameDir), (QStringList{"Saved", "Saved/s.sav"}));
    // Nothing posted to the deleted object arrives anywhere.
    QCoreApplication::sendPostedEvents();
    QTest::qWait(50);
    QVERIFY(!answered);
}

void TestGameResourceManager::publishedToQml()
{
    GameResourceManager manager;
    // Constructing the manager is enough; no separate call registers it with the context set in
    // init().
    QCOMPARE(engine->rootContext()->contextProperty("deleteManager").value<QObject *>(), &manager);
    // Deleting is the value before any deletion has begun, so the step alone does not tell that
    // one is running; isRunning() does.
    QCOMPARE(manager.deleteStep(), DeleteStep::Type::Deleting);
    QCOMPARE(manager.progressValue(), 0.0);
    QCOMPARE(manager.progressText(), QString());
    QCOMPARE(manager.contentMsgText(), QString());
}

// The moc include after it is needed because the class with Q_OBJECT is declared in this source
// file and not in a header.
QTEST_MAIN(TestGameResourceManager)
#include "test-game-resource-manager.moc"

// Game resource deletion on real trees in a temp directory: reserved paths, links, the
// anti-cheat stand-in run with "-q", the progress, the running-game refusal, and the
// properties changing on the object's own thread while the deletion runs on the pool.

#include "game/game-resource-manager.h"

#include "../common/game-stub-fixture.h"
#include "log-capture.h"
#include "test-env.h"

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

Q_DECLARE_METATYPE(DeleteStep::Type)

namespace {

const QString kAce = QStringLiteral("Q7Game/Binaries/Win64/ACE/ACE-Setup64.exe");

// Every file and directory below root, relative, sorted; links are listed, never followed.
QStringList treeOf(const QString &root)
{
    QStringList list;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        list << QDir(root).relativeFilePath(it.next());
    list.sort();
    return list;
}

void makeTree(const QString &root, const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (entry.endsWith(QLatin1Char('/')))
            QDir().mkpath(root + QLatin1Char('/') + entry);
        else
            TestEnv::writeFile(root + QLatin1Char('/') + entry, entry.toUtf8());
    }
}

// The stand-in main program started from the game directory, the way the player starts it.
struct RunningGame
{
    QProcess process;
    ~RunningGame()
    {
        if (process.state() != QProcess::NotRunning) {
            platform::killProcessTree(static_cast<int>(process.processId()));
            process.waitForFinished(10000);
        }
    }
};

} // namespace

class TestGameResourceManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reservedPaths_data();
    void reservedPaths();
    void reserveFolderIsATextPrefixTest_data();
    void reserveFolderIsATextPrefixTest();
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
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlEngine> engine;
    QString gameDir;
    QString recordFile;
};

void TestGameResourceManager::init()
{
    env = std::make_unique<TestEnv>();
    engine = std::make_unique<QQmlEngine>();
    RootContext::instance()->setContext(engine->rootContext());
    registerGameResourceTypes();
    gameDir = gamestub::makeGameDir(*env);
    QVERIFY(!gameDir.isEmpty());
    gamestub::configure(gameDir);
    recordFile = env->path() + QStringLiteral("/record.jsonl");
    qputenv("GAME_STUB_RECORD", recordFile.toUtf8());
    qputenv("GAME_STUB_TIMEOUT_MS", "60000");
}

void TestGameResourceManager::cleanup()
{
    qunsetenv("GAME_STUB_STEPS_ANTICHEAT");
    qunsetenv("GAME_STUB_RECORD");
    qunsetenv("GAME_STUB_TIMEOUT_MS");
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
    QTest::addColumn<int>("keepLines");

    const QStringList tree{"a.pak", "Saved/save1.sav", "Saved/Sub/s2.sav", "Other/o.txt", "Game/Saved/Config/c.ini",
                           "Game/Saved/Logs/l.log", "Game/x.bin", "A/B/b.txt", "A/c.txt", "A/D/d.txt"};
    QTest::newRow("one reserved directory") << tree << QStringList{"Saved"}
                                            << QStringList{"Saved", "Saved/Sub", "Saved/Sub/s2.sav", "Saved/save1.sav"}
                                            << 1;
    QTest::newRow("deep reserved directory")
        << tree << QStringList{"Game/Saved/Config"}
        << QStringList{"Game", "Game/Saved", "Game/Saved/Config", "Game/Saved/Config/c.ini"} << 3;
    QTest::newRow("A/B before A: A only lies on the way")
        << tree << QStringList{"A/B", "A"} << QStringList{"A", "A/B", "A/B/b.txt"} << 2;
    QTest::newRow("A before A/B: A stays whole")
        << tree << QStringList{"A", "A/B"} << QStringList{"A", "A/B", "A/B/b.txt", "A/D", "A/D/d.txt", "A/c.txt"} << 1;
    QTest::newRow("Saved2 enters Saved") << tree + QStringList{"Saved2/k.txt"} << QStringList{"Saved2"}
                                         << QStringList{"Saved", "Saved2", "Saved2/k.txt"} << 2;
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

    GameResourceManager manager;
    LogCapture log;
    QVERIFY(manager.DeleteGameResource(gameDir, reserved, kAce));
    QCOMPARE(manager.deleteStep(), DeleteStep::Type::Finish);
    QCOMPARE(manager.progressValue(), 1.0);
    QCOMPARE(manager.progressText(), QString("100%"));
    if (left.isEmpty()) {
        QVERIFY(!QFileInfo::exists(gameDir));
    } else {
        QVERIFY(QFileInfo(gameDir).isDir());
        QCOMPARE(treeOf(gameDir), left);
    }
    QCOMPARE(log.messagesStartingWith(QStringLiteral("reserveFolder keep: ")).size(), keepLines);
}

void TestGameResourceManager::reserveFolderIsATextPrefixTest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<bool>("exact");
    QTest::newRow("the entry") << "Saved" << "Saved" << true << true;
    QTest::newRow("on the way") << "Game" << "Game/Saved" << true << false;
    QTest::newRow("a text prefix") << "Saved" << "Saved2" << true << false;
    QTest::newRow("below the entry") << "Saved/Sub" << "Saved" << false << false;
    QTest::newRow("letter case counts") << "saved" << "Saved" << false << false;
    QTest::newRow("another directory") << "Other" << "Saved" << false << false;
}

void TestGameResourceManager::reserveFolderIsATextPrefixTest()
{
    QFETCH(QString, path);
    QFETCH(QString, entry);
    QFETCH(bool, matches);
    QFETCH(bool, exact);
    bool isExact = false;
    QCOMPARE(GameResourceManager::IsReserveFolder(gameDir + "/" + path, gameDir, entry, isExact), matches);
    QCOMPARE(isExact, exact);
}

void TestGameResourceManager::linksAreRemovedAsLinks()
{
    // Outside the game directory: what the links point at must survive.
    const QString outside = env->path() + "/outside";
    makeTree(outside, {"keep.txt", "deep/keep2.txt"});
    makeTree(gameDir, {"data/a.bin", "Saved/s.sav"});
    QVERIFY(QFile::link(outside, gameDir + "/linkToDir"));
    QVERIFY(QFile::link(outside, gameDir + "/data/nestedLink"));
    QVERIFY(QFile::link(outside + "/keep.txt", gameDir + "/linkToFile"));
    QVERIFY(QFile::link(env->path() + "/nowhere", gameDir + "/brokenLink"));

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
    const int existing = GameResourceManager::CountFiles(QDir(gameDir));
    QCOMPARE(existing, 3);  // main, shipping, anti-cheat
    QStringList tree;
    for (int i = 0; i < 250 - existing; ++i)
        tree << QStringLiteral("Content/f%1.pak").arg(i, 3, 10, QLatin1Char('0'));
    makeTree(gameDir, tree);
    QCOMPARE(GameResourceManager::CountFiles(QDir(gameDir)), 250);

    GameResourceManager manager;
    QStringList texts;
    QList<double> values;
    connect(&manager, &GameResourceManager::progressTextChanged, this, [&] { texts << manager.progressText(); });
    connect(&manager, &GameResourceManager::progressValueChanged, this, [&] { values << manager.progressValue(); });
    LogCapture log;
    QVERIFY(manager.DeleteGameResource(gameDir, {}, kAce));

    // The anti-cheat share first: 25 of 250 at factor 1.
    QCOMPARE(texts.value(0), QString("10%"));
    QCOMPARE(values.value(0), 0.1);
    QCOMPARE(texts.last(), QString("100%"));
    QCOMPARE(values.last(), 1.0);
    for (const double value : values)
        QCOMPARE(value, QString::number(value, 'f', 1).toDouble());  // steps of a tenth
    QVERIFY(log.has(QtInfoMsg, "game resources count:  250"));
    QVERIFY(!log.messagesStartingWith("uninstall ace components... true").isEmpty());

    const QList<QJsonObject> runs = gamestub::records(recordFile);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().value("mode").toString(), QString("anticheat"));
    QCOMPARE(runs.first().value("exe").toString(), gameDir + "/" + kAce);
    QCOMPARE(gamestub::argvOf(runs.first()), QStringList{"-q"});
    QVERIFY(!QFileInfo::exists(gameDir));
}

void TestGameResourceManager::missingAntiCheatSetupOnlyLogs()
{
    makeTree(gameDir, {"a.pak"});
    GameResourceManager manager;
    LogCapture log;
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
    QTest::newRow("link to a directory outside") << "ACE/ACE-Setup64.exe" << true;
}

void TestGameResourceManager::antiCheatSetupOutsideTheGameIsNotRun()
{
    QFETCH(QString, relative);
    QFETCH(bool, throughLink);
    const QString outside = env->path() + "/outside";
    QVERIFY(gamestub::installProgram(outside, "ACE-Setup64.exe"));
    if (throughLink)
        QVERIFY(QFile::link(outside, gameDir + "/ACE"));
    GameResourceManager manager;
    LogCapture log;
    QVERIFY(manager.DeleteGameResource(gameDir, {}, relative));
    QVERIFY(!log.messagesStartingWith("ACE-Setup64.exe lies outside the game directory").isEmpty());
    QVERIFY(gamestub::records(recordFile).isEmpty());
    QVERIFY(QFileInfo::exists(outside + "/ACE-Setup64.exe"));
    QVERIFY(!QFileInfo::exists(gameDir));
}

void TestGameResourceManager::hiddenFilesAreDeletedButNotCounted()
{
    QStringList tree{".hidden", ".cache/x.bin", "Saved/.keep", "visible.txt"};
    for (int i = 0; i < 20; ++i)
        tree << QStringLiteral(".cache/h%1").arg(i);
    makeTree(gameDir, tree);
    // Two stand-ins and visible.txt; nothing hidden (and nothing in a hidden directory).
    QCOMPARE(GameResourceManager::CountFiles(QDir(gameDir)), 3);
    GameResourceManager manager;
    QList<double> values;
    QStringList texts;
    connect(&manager, &GameResourceManager::progressValueChanged, this, [&] { values << manager.progressValue(); });
    connect(&manager, &GameResourceManager::progressTextChanged, this, [&] { texts << manager.progressText(); });
    QVERIFY(manager.DeleteGameResource(gameDir, {"Saved"}, kAce));
    QCOMPARE(treeOf(gameDir), (QStringList{"Saved", "Saved/.keep"}));
    QCOMPARE(manager.progressText(), QString("100%"));
    // 25 files handled against 3 counted: the progress passes 0.9 early but never the whole.
    QVERIFY(!values.isEmpty());
    for (const double value : values)
        QVERIFY2(value <= 1.0, qPrintable(QString::number(value)));
    for (const QString &text : texts)
        QVERIFY2(text.chopped(1).toInt() <= 100, qPrintable(text));
}

void TestGameResourceManager::countNeverFollowsADirectoryLink()
{
    makeTree(gameDir, {"sub/a.txt"});
    QVERIFY(QFile::link(gameDir, gameDir + "/sub/loop"));  // would never end
    QCOMPARE(GameResourceManager::CountFiles(QDir(gameDir)), 3);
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
    QCOMPARE(steps.count(), 0);
    QCOMPARE(log.messagesStartingWith("the game resource is not exist: ").size(), 2);
}

void TestGameResourceManager::broadRootsAreRefused_data()
{
    QTest::addColumn<QString>("dir");
    QTest::newRow("root") << "/";
    QTest::newRow("root, not clean") << "/tmp/..";
    QTest::newRow("relative") << ".";
}

void TestGameResourceManager::broadRootsAreRefused()
{
    QFETCH(QString, dir);
    GameResourceManager manager;
    QVERIFY(!manager.DeleteGameResource(dir, {}, kAce));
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
    RunningGame game;
    if (gameRuns) {
        game.process.setProcessEnvironment(gamestub::stubEnvironment(recordFile));
        game.process.start(gameDir + "/" + gamestub::kMainExe, QStringList());
        QVERIFY(game.process.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(qCommon::isProcessExists(ipcExes, gameDir), 10000);
    }
    AppCoreData core = qCommon::AppConfig::instance()->appCoreData();
    GameConfig config = qCommon::AppConfig::instance()->gameConfig();
    config.ipcExes = ipcExes;
    qCommon::AppConfig::instance()->setAppConfig(core, config, GameAuditConfig());

    GameResourceManager manager;
    LogCapture log;
    QCOMPARE(manager.CanDeleteGameResource(gameDir), allowed);
    QCOMPARE(log.has(QtWarningMsg, "Game Is Running Close And Try Again"), !allowed);
}

void TestGameResourceManager::poolRunChangesPropertiesOnTheObjectsThread()
{
    QVERIFY(gamestub::installProgram(gameDir, kAce));
    QStringList tree;
    for (int i = 0; i < 400; ++i)
        tree << QStringLiteral("d%1/f%2.bin").arg(i % 7).arg(i);
    makeTree(gameDir, tree);
    makeTree(gameDir, {"Saved/s.sav"});

    GameResourceManager manager;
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
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), true);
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
    qputenv("GAME_STUB_STEPS_ANTICHEAT", "sleep 800;exit 0");
    GameResourceManager manager;
    QSignalSpy finished(&manager, &GameResourceManager::deletionFinished);
    QVERIFY(manager.start(gameDir, {}, kAce));
    QVERIFY(!manager.start(gameDir, {}, kAce));
    QVERIFY(finished.wait(30000));
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!manager.isRunning());
}

void TestGameResourceManager::destructionWaitsForTheDeletion()
{
    // The anti-cheat run holds the worker a moment; the owner goes away meanwhile, as the
    // window does when the player quits from the tray during a deletion.
    QVERIFY(gamestub::installProgram(gameDir, kAce));
    makeTree(gameDir, {"a/b.bin", "Saved/s.sav"});
    qputenv("GAME_STUB_STEPS_ANTICHEAT", "sleep 800;exit 0");
    auto *owner = new QObject;
    auto *manager = new GameResourceManager(owner);
    bool answered = false;
    connect(manager, &GameResourceManager::deletionFinished, this, [&] { answered = true; });
    QVERIFY(manager->start(gameDir, {"Saved"}, kAce));
    QTRY_COMPARE_WITH_TIMEOUT(gamestub::records(recordFile).size(), 1, 20000);
    delete owner;  // waits for the worker
    QCOMPARE(treeOf(gameDir), (QStringList{"Saved", "Saved/s.sav"}));
    // Nothing posted to the deleted object arrives anywhere.
    QCoreApplication::sendPostedEvents();
    QTest::qWait(50);
    QVERIFY(!answered);
}

void TestGameResourceManager::publishedToQml()
{
    GameResourceManager manager;
    QCOMPARE(engine->rootContext()->contextProperty("deleteManager").value<QObject *>(), &manager);
    QCOMPARE(manager.deleteStep(), DeleteStep::Type::Deleting);
    QCOMPARE(manager.progressValue(), 0.0);
    QCOMPARE(manager.progressText(), QString());
    QCOMPARE(manager.contentMsgText(), QString());
}

QTEST_MAIN(TestGameResourceManager)
#include "test-game-resource-manager.moc"

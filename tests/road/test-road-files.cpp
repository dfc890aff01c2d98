// The engine's file helpers and the space need of the queue: the depth-first search for a
// file below the game directory, the anti-cheat setup run, and checkedSpaceCapacity for the
// counted tasks of a queue.

#include "road-world.h"

#include <unistd.h>

using road::RoadWorld;
using Task = MainController::TaskType;

class TestRoadFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void findFileInDir_data();
    void findFileInDir();
    void findFileInDirSurvivesALinkLoop();
    void antiCheatSetupRunsTheConfiguredProgram();
    void spaceNeedOfTheQueue_data();
    void spaceNeedOfTheQueue();
    void largeNeedDoesNotOverflow();

private:
    std::unique_ptr<RoadWorld> w;
    QString root;
};

void TestRoadFiles::initTestCase()
{
    registerMainControllerTypes();
}

void TestRoadFiles::init()
{
    w = std::make_unique<RoadWorld>();
    QVERIFY(w->ready);
    root = QFileInfo(w->env->path()).canonicalFilePath() + "/tree";
    QDir().mkpath(root);
}

void TestRoadFiles::cleanup()
{
    w.reset();
}

void TestRoadFiles::findFileInDir_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("found");
    // Trees whose answer does not depend on the directory listing's order.
    QTest::newRow("missing") << QStringList{"a/other.exe"} << QString();
    QTest::newRow("deep") << QStringList{"a/b/c/ACE-Setup64.exe", "x/y.txt"} << "a/b/c/ACE-Setup64.exe";
    QTest::newRow("a directory's own file before its sub-directories")
        << QStringList{"a/ACE-Setup64.exe", "a/b/ACE-Setup64.exe"} << "a/ACE-Setup64.exe";
    QTest::newRow("top level first") << QStringList{"ACE-Setup64.exe", "a/ACE-Setup64.exe"} << "ACE-Setup64.exe";
    QTest::newRow("exact name only") << QStringList{"a/ace-setup64.exe", "b/ACE-Setup64.exe.bak"} << QString();
}

void TestRoadFiles::findFileInDir()
{
    QFETCH(QStringList, files);
    QFETCH(QString, found);
    for (const QString &file : files)
        TestEnv::writeFile(root + "/" + file, "x");
    QCOMPARE(MainController::findFileInDir(root, "ACE-Setup64.exe"), found.isEmpty() ? QString() : root + "/" + found);
    QCOMPARE(MainController::findFileInDir(root + "/none", "ACE-Setup64.exe"), QString());
}

void TestRoadFiles::findFileInDirSurvivesALinkLoop()
{
    QDir().mkpath(root + "/a");
    QVERIFY(::symlink(root.toUtf8().constData(), (root + "/a/loop").toUtf8().constData()) == 0);
    QCOMPARE(MainController::findFileInDir(root, "ACE-Setup64.exe"), QString());
    TestEnv::writeFile(root + "/a/b/ACE-Setup64.exe", "x");
    QCOMPARE(MainController::findFileInDir(root, "ACE-Setup64.exe"), root + "/a/b/ACE-Setup64.exe");
}

void TestRoadFiles::antiCheatSetupRunsTheConfiguredProgram()
{
    // The configured program, not another copy met first in the tree.
    w->game.aceRelativePath = "Q7Game/Binaries/Win64/ACE/ACE-Setup64.exe";
    qCommon::AppConfig::instance()->setAppConfig(w->core, w->game, GameAuditConfig());
    QVERIFY(w->installProgram(w->game.aceRelativePath));
    QVERIFY(w->installProgram("ACE-Setup64.exe"));
    qputenv("GAME_STUB_STEPS_MAIN", "exit 0");
    w->controller->unIninstallGameACE(w->gameDir);
    QTRY_COMPARE_WITH_TIMEOUT(w->records().size(), 1, road::kLongMs);
    qunsetenv("GAME_STUB_STEPS_MAIN");
    const QJsonObject run = w->records().first();
    QCOMPARE(run.value("exe").toString(), w->gamePath(w->game.aceRelativePath));
    QCOMPARE(run.value("argv").toArray(), QJsonArray{"-q"});
}

void TestRoadFiles::spaceNeedOfTheQueue_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("asset");
    QTest::addColumn<int>("unzipMb");
    QTest::addColumn<int>("patchMb");
    QTest::addColumn<int>("need");
    // Package and patch: both sizes count.
    QTest::newRow("first install") << 1 << 0 << 8 << 64 << 72;
    // The patch level is reached: the hot update needs nothing.
    QTest::newRow("package only") << 3 << 2 << 8 << 64 << 8;
    QTest::newRow("patch only") << 4 << 1 << 8 << 64 << 64;
}

void TestRoadFiles::spaceNeedOfTheQueue()
{
    QFETCH(int, code);
    QFETCH(int, asset);
    QFETCH(int, unzipMb);
    QFETCH(int, patchMb);
    QFETCH(int, need);
    // A sync whose queue runs into the download step and stops there to ask where to
    // install: the asker reads the need.
    if (code != 1)
        QVERIFY(w->install(code == 3 ? 99 : 100, asset));
    QJsonObject document = w->description();
    QJsonObject latest = document.value("latest").toObject();
    latest.insert("unzipSpaceCapacity", unzipMb);
    document.insert("latest", latest);
    document.insert("diff", QJsonArray());
    w->setDescription(document);
    QJsonObject patchList = road::readJsonObject(w->dataDir + "/patchlist.json");
    QJsonObject patch = patchList.value("game_config_patch").toObject();
    QJsonObject extra = patch.value("extra").toObject();
    extra.insert("space_capacity", patchMb);
    patch.insert("extra", extra);
    patchList.insert("game_config_patch", patch);
    TestEnv::writeFile(w->dataDir + "/patchlist.json", QJsonDocument(patchList).toJson());

    int asked = -1;
    w->controller->setInstallPathPrompt([&](int neededMb, QObject *, std::function<void(bool)> answer) {
        asked = neededMb;
        answer(false);
    });
    // The hot update alone never asks: its need is read straight from the controller.
    w->controller->setStep(MainController::HotUpdate, [&] { asked = w->controller->checkedSpaceCapacity(); });
    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(asked, need, road::kLongMs);
}

void TestRoadFiles::largeNeedDoesNotOverflow()
{
    // 3000 MB of package and 64 MB of patch against 10 GiB free: enough, the download starts.
    QJsonObject document = w->description();
    QJsonObject latest = document.value("latest").toObject();
    latest.insert("unzipSpaceCapacity", 3000);
    document.insert("latest", latest);
    w->setDescription(document);
    qCommon::setConfigValue("Download", "askGameDir", false);
    RoadWorld::setFreeSpace(quint64(10) << 30);
    QVERIFY(w->service->script({{"method", "GET"}, {"path", road::kFullPackagePath}, {"rate", 50000}}));
    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), GameBtn::Status::DownloadStarted, road::kLongMs);
    QVERIFY(!w->promptOpen());
    QCOMPARE(w->controller->checkedSpaceCapacity(), 3064);
}

QTEST_MAIN(TestRoadFiles)
#include "test-road-files.moc"

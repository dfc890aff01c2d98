// Starting the game from the main window and watching it: "Start Game" through the
// launcher's own check, the file check and the engine's play step to the running stand-in
// game with the window hidden, and back when the game ends; the failed checks and starts;
// the core's "game gone" signal; the watch's life.

#include "view/main-controller.h"
#include "view/main-view.h"

#include "common/config/app-config.h"
#include "common/common-process.h"
#include "common/global-signals.h"
#include "common/ui/qml-utils.h"
#include "application/qml-types.h"
#include "common/ui/ui-setup.h"
#include "dialog/prompt-helper.h"

#include "log-capture.h"
#include "launcher-world.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

using world::LauncherWorld;
using world::Telemetry;
using Status = GameBtn::Status;

namespace {

const QString kPatchListPath = QStringLiteral("/v1/accessories/gameconfig/patchlist");
// Long enough for a loaded machine; the watch looks every 2 s.
constexpr int kLongMs = 60000;

bool hasEvent(const QString &name, int code, const QString &extra)
{
    for (const QJsonObject &event : Telemetry::events(name)) {
        if (event.value("actioncode").toInt() == code && event.value("extra").toString() == extra)
            return true;
    }
    return false;
}

} // namespace

class TestGameLaunch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startGameAndComeBack();
    void preStartCheckFails_data();
    void preStartCheckFails();
    void detachedStartFails_data();
    void detachedStartFails();
    void gameGoneSignal_data();
    void gameGoneSignal();
    void watchLivesOnlyInPlay();
    void lateResultAfterAStatusChangeIsIgnored();
    void slowScanIsOvertaken();
    void watchWithoutListedExecutables();
    void noWatchWithoutAnyProgram();

private:
    QList<QJsonObject> records(const QString &mode) const;
    bool gameRuns() const { return qCommon::isProcessExists({world::kMainExe}, w->gameDir); }
    bool startGameByHand();
    MainView *makeView();

    std::unique_ptr<LauncherWorld> w;
    MainController *controller = nullptr;
    MainView *view = nullptr;
    QString recordFile;
    std::unique_ptr<QProcess> game;
};

void TestGameLaunch::initTestCase()
{
    registerMainControllerTypes();
    registerUiTypes();
}

void TestGameLaunch::init()
{
    w = std::make_unique<LauncherWorld>();
    QVERIFY(w->ready());
    recordFile = w->env->path() + "/game-record.jsonl";
    // The stand-in game inherits these from us, also when it is started detached.
    qputenv("GAME_STUB_RECORD", recordFile.toUtf8());
    qputenv("GAME_STUB_TIMEOUT_MS", "60000");
}

void TestGameLaunch::cleanup()
{
    if (w)
        qCommon::killAllGameProcess({world::kMainExe, world::kShippingExe}, w->gameDir);
    if (game) {
        game->kill();
        game->waitForFinished(10000);
        game.reset();
    }
    if (controller) {
        delete controller;   // the window goes with it
        controller = nullptr;
        view = nullptr;
    }
    delete view;
    view = nullptr;
    QMLCppUtils::instance()->closeModalDialog();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.reset();
}

QList<QJsonObject> TestGameLaunch::records(const QString &mode) const
{
    QList<QJsonObject> list;
    QFile file(recordFile);
    if (!file.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (!record.isEmpty() && record.value("mode").toString() == mode)
            list.append(record);
    }
    return list;
}

bool TestGameLaunch::startGameByHand()
{
    game = std::make_unique<QProcess>();
    game->start(w->gameDir + "/" + world::kMainExe, QStringList());
    return game->waitForStarted(10000) && QTest::qWaitFor([this] { return gameRuns(); }, 10000);
}

MainView *TestGameLaunch::makeView()
{
    view = new MainView(nullptr);
    view->loadMainQml();
    view->show();
    return view;
}

void TestGameLaunch::startGameAndComeBack()
{
    QVERIFY(w->install(10, 5));
    QVERIFY(w->setState({{"patchlist", LauncherWorld::patchList(10, "5")}}));
    controller = new MainController;
    view = controller->mainView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    view->syncGameStatus(true);
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Setup, kLongMs);
    QVERIFY(qCommon::getConfigBool("Other", "firstrun"));
    Telemetry::clear();

    // "Start Game": the launcher's own check, the file check, the engine's play step.
    view->onBtnClicked();
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Play, kLongMs);
    QVERIFY(!view->isVisible());
    QCOMPARE(view->btnStateText(), QString("Game Running"));
    QVERIFY(!view->btnEnableClicked());
    QCOMPARE(w->service->requests("/v1/accessories/gameconfig/checklauncherpkgupdate").size(), 1);
    QVERIFY(QFileInfo::exists(w->gameDir + "/productVersion.json"));
    QTRY_VERIFY_WITH_TIMEOUT(gameRuns(), kLongMs);
    QTRY_COMPARE(records("main").size(), 1);
    const QJsonObject run = records("main").first();
    const QStringList arguments = run.value("argv").toVariant().toStringList();
    QCOMPARE(arguments, QStringList({QStringLiteral("-pid=%1").arg(QCoreApplication::applicationPid()), "-launcher"}));
    QTRY_VERIFY(hasEvent("rungame", 0, QString()));
    QTRY_VERIFY(hasEvent("firstrungame", 0, QString()));
    QVERIFY(!qCommon::getConfigBool("Other", "firstrun"));

    // While the game runs the watch keeps its one timer.
    const QTimer *timer = view->processWatchTimer();
    QVERIFY(timer);
    QTest::qWait(4500);
    QCOMPARE(view->btnStatus(), Status::Play);
    QCOMPARE(view->processWatchTimer(), timer);

    // The game ends: the window comes back, the button offers the game again and the
    // game information is fetched once more.
    const int before = w->service->requests(kPatchListPath).size();
    qCommon::killAllGameProcess({world::kMainExe, world::kShippingExe}, w->gameDir);
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Setup, kLongMs);
    QVERIFY(view->isVisible());
    QVERIFY(!view->processWatchTimer());
    QTRY_COMPARE_WITH_TIMEOUT(w->service->requests(kPatchListPath).size(), before + 2, kLongMs);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), kLongMs);
    QCOMPARE(view->btnStatus(), Status::Setup);
    QCOMPARE(view->btnStateText(), QString("Start Game"));

    // A second start reports the start, not the first start.
    view->onBtnClicked();
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Play, kLongMs);
    QTRY_COMPARE(Telemetry::count("rungame"), 2);
    QTest::qWait(200);
    QCOMPARE(Telemetry::count("firstrungame"), 1);
    qCommon::killAllGameProcess({world::kMainExe, world::kShippingExe}, w->gameDir);
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Setup, kLongMs);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), kLongMs);
}

void TestGameLaunch::preStartCheckFails_data()
{
    QTest::addColumn<bool>("shippingExe");
    QTest::addColumn<QString>("productName");
    QTest::addColumn<QString>("message");

    QTest::newRow("an executable missing") << false << world::kUniqueName << QString::fromUtf8("找不到游戏EXE");
    QTest::newRow("another package's directory") << true << "OtherGame"
                                                 << QString::fromUtf8("找不到游戏渠道信息EXE");
}

void TestGameLaunch::preStartCheckFails()
{
    QFETCH(bool, shippingExe);
    QFETCH(QString, productName);
    QFETCH(QString, message);

    QVERIFY(w->installProgram(world::kMainExe));
    if (shippingExe)
        QVERIFY(w->installProgram(world::kShippingExe));
    w->writeProductDb(10, productName);
    w->writeAssetVersion(5);
    makeView();
    view->onSyncBtnStatus(Status::Setup);

    view->onLaunchGame();
    QCOMPARE(view->btnStatus(), Status::StartDownload);
    QCOMPARE(view->btnStateText(), QString("Download Now"));
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(PromptHelper::kPromptSource));
    QCOMPARE(PromptHelper::instance()->contentString(), QString("Game Resources Damaged"));
    QCOMPARE(PromptHelper::instance()->okString(), QString("OK"));
    QCOMPARE(PromptHelper::instance()->cancelString(), QString("Later"));
    QTRY_VERIFY(hasEvent("rungame", -1, message));
    QVERIFY(!view->isSyncInFlight());
    QTest::qWait(300);
    QVERIFY(records("main").isEmpty());
    QCOMPARE(w->service->requests(kPatchListPath).size(), 0);
    // Closing the prompt starts nothing.
    emit PromptHelper::instance()->sigRejected();
    QVERIFY(!view->isSyncInFlight());
}

void TestGameLaunch::detachedStartFails_data()
{
    QTest::addColumn<bool>("present");   // the program file exists, but cannot run
    QTest::newRow("program missing") << false;
    QTest::newRow("program not executable") << true;
}

void TestGameLaunch::detachedStartFails()
{
    QFETCH(bool, present);
    if (present)
        TestEnv::writeFile(w->gameDir + "/" + world::kMainExe, "not a program");
    makeView();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    view->onSyncBtnStatus(Status::Waiting);   // as the engine's play step finds it

    view->onSetupGame();
    QCOMPARE(view->btnStatus(), Status::Waiting);
    QVERIFY(view->isVisible());
    QVERIFY(!view->processWatchTimer());
    QCOMPARE(PromptHelper::instance()->contentString(), QString("Game Resources Damaged"));
    const QString text = QString::fromUtf8("启动游戏进程失败");
    QTRY_VERIFY(hasEvent("rungame", -1, text));
    QTRY_VERIFY(hasEvent("firstrungame", -1, text));
    QVERIFY(qCommon::getConfigBool("Other", "firstrun"));

    // Whichever button closes the prompt, the button is refreshed.
    emit PromptHelper::instance()->sigAccepted();
    QVERIFY(view->isSyncInFlight());
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), kLongMs);
}

void TestGameLaunch::gameGoneSignal_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("acts");

    QTest::newRow("still there, playing") << true << int(Status::Play) << false;
    QTest::newRow("gone, not playing") << false << int(Status::Setup) << false;
    QTest::newRow("gone, updating") << false << int(Status::BackendUpdateStarted) << false;
    QTest::newRow("gone, playing") << false << int(Status::Play) << true;
}

void TestGameLaunch::gameGoneSignal()
{
    QFETCH(bool, exists);
    QFETCH(int, status);
    QFETCH(bool, acts);

    QVERIFY(w->install(10, 5));
    QVERIFY(startGameByHand());
    makeView();
    view->onSyncBtnStatus(Status(status));
    view->hide();
    QSignalSpy stops(GlobalSignals::instance(), &GlobalSignals::sigStopCheckProcess);

    emit GlobalSignals::instance()->sigProcessExists(exists);
    QCOMPARE(stops.count(), acts ? 1 : 0);
    QCOMPARE(view->btnStatus(), acts ? Status::Setup : Status(status));
    if (acts) {
        // The rest of the game is ended and the window comes back; no sync on this road.
        QTRY_VERIFY_WITH_TIMEOUT(!gameRuns(), kLongMs);
        QVERIFY(!view->processWatchTimer());
        QVERIFY(view->isVisible());
        QVERIFY(!view->isSyncInFlight());
        // A repeat of the signal changes nothing.
        emit GlobalSignals::instance()->sigProcessExists(false);
        QCOMPARE(stops.count(), 1);
    } else {
        QVERIFY(gameRuns());
        QVERIFY(!view->isVisible());
    }
    QTest::qWait(200);
    QCOMPARE(w->service->requests(kPatchListPath).size(), 0);
}

void TestGameLaunch::watchLivesOnlyInPlay()
{
    makeView();
    LogCapture log;
    view->onSyncBtnStatus(Status::Play);
    QPointer<const QTimer> timer(view->processWatchTimer());
    QPointer<const QFutureWatcher<bool>> watcher(view->processWatcher());
    QVERIFY(timer && watcher);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 2000);
    QVERIFY(log.has(QtInfoMsg, "start listenProcess"));

    view->onSyncBtnStatus(Status::Waiting);
    QVERIFY(!view->processWatchTimer());
    QVERIFY(!view->processWatcher());
    QTRY_VERIFY(!timer && !watcher);
    QVERIFY(log.has(QtInfoMsg, "stop listenTimer."));
    QVERIFY(log.has(QtInfoMsg, "stop listenWatcher."));
    QTRY_VERIFY(log.has(QtInfoMsg, "stop listenProcess"));
}

void TestGameLaunch::lateResultAfterAStatusChangeIsIgnored()
{
    // No game runs: every scan answers "gone". Holding the process-scan lock keeps the
    // first tick's scan waiting until the status has changed; its late answer must
    // neither bring the window back nor sync.
    makeView();
    view->hide();
    qCommon::processScanMutex().lock();
    view->onSyncBtnStatus(Status::Play);
    QTest::qWait(2500);
    view->onSyncBtnStatus(Status::BackendUpdateStarted);
    qCommon::processScanMutex().unlock();
    QTest::qWait(500);
    QCOMPARE(view->btnStatus(), Status::BackendUpdateStarted);
    QVERIFY(!view->isVisible());
    QVERIFY(!view->isSyncInFlight());
    QCOMPARE(w->service->requests(kPatchListPath).size(), 0);
}

void TestGameLaunch::slowScanIsOvertaken()
{
    // Two ticks while the scans wait: the watcher follows the newer one, and the game's
    // end is acted on once.
    makeView();
    view->hide();
    QList<Status> seen;
    connect(view, &MainView::btnStatusChanged, view, [&seen, this] { seen << view->btnStatus(); });
    qCommon::processScanMutex().lock();
    view->onSyncBtnStatus(Status::Play);
    const QTimer *timer = view->processWatchTimer();
    QTest::qWait(4500);
    QCOMPARE(view->btnStatus(), Status::Play);
    QCOMPARE(view->processWatchTimer(), timer);
    qCommon::processScanMutex().unlock();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), kLongMs);
    // The window comes back before its sync starts: wait for the sync's second request to
    // arrive, then for its answer.
    QTRY_VERIFY_WITH_TIMEOUT(w->service->requests(kPatchListPath).size() >= 2, kLongMs);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), kLongMs);
    QTest::qWait(300);
    QCOMPARE(seen.count(Status::Setup), 1);
    QCOMPARE(w->service->requests(kPatchListPath).size(), 2);   // one sync: audit and list
}

void TestGameLaunch::watchWithoutListedExecutables()
{
    // With no executable listed, "every listed one runs" would hold for ever and the
    // window would never return: the watch looks for the launch string's program.
    w->game.ipcExes.clear();
    w->apply();
    QCOMPARE(MainView::watchedPrograms(), QStringList{world::kMainExe});
    QVERIFY(w->install(10, 5));
    QVERIFY(startGameByHand());
    makeView();
    view->hide();
    view->onSyncBtnStatus(Status::Play);
    QTest::qWait(4500);
    QCOMPARE(view->btnStatus(), Status::Play);

    QList<Status> seen;
    connect(view, &MainView::btnStatusChanged, view, [&seen, this] { seen << view->btnStatus(); });
    game->kill();
    // Back to "Start Game" and the window shown; the sync that follows holds the button
    // in Waiting, as no engine answers here.
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), kLongMs);
    QVERIFY(seen.contains(Status::Setup));
    QTRY_VERIFY_WITH_TIMEOUT(w->service->requests(kPatchListPath).size() >= 1, kLongMs);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), kLongMs);
}

void TestGameLaunch::noWatchWithoutAnyProgram()
{
    w->game.ipcExes.clear();
    w->game.mainExeRelativePath.clear();
    w->apply();
    QVERIFY(MainView::watchedPrograms().isEmpty());
    makeView();
    LogCapture log;
    view->onSyncBtnStatus(Status::Play);
    QVERIFY(!view->processWatchTimer());
    QVERIFY(!log.messagesStartingWith("no game executable is configured").isEmpty());
    // The core's signal still ends the play.
    emit GlobalSignals::instance()->sigProcessExists(false);
    QCOMPARE(view->btnStatus(), Status::Setup);
}

QTEST_MAIN(TestGameLaunch)
#include "test-game-launch.moc"

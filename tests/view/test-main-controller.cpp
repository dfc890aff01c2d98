// The task engine: classification of a sync into the queue and the button state, the
// step contract (order, results, a replaced queue), pause and resume, the task count and
// the window the controller owns.

#include "view/main-controller.h"

#include "common/common-process.h"
#include "common/global-signals.h"

#include "log-capture.h"
#include "launcher-world.h"

#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

using world::LauncherWorld;
using Task = MainController::TaskType;
using Status = GameBtn::Status;

Q_DECLARE_METATYPE(QList<MainController::TaskType>)

namespace {

const QList<Task> kFullQueue{MainController::DownLoadJson, MainController::DownLoad, MainController::CheckMd5,
                             MainController::Uncompress,   MainController::Dependency, MainController::HotUpdate};

} // namespace

class TestMainController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void classification_data();
    void classification();
    void successMovesOnOnALaterTurn();
    void failureEmptiesTheQueue();
    void resultOfAReplacedQueueIsDropped();
    void continuationOfAReplacedQueueIsDropped();
    void pausedQueueStartsOnlyLocalSteps_data();
    void pausedQueueStartsOnlyLocalSteps();
    void pauseAndResumeTheUpdateRun();
    void pauseAndResumeADownload();
    void localStepWhilePaused();
    void resumeWithAnEmptyQueueKeepsThePause();
    void syncThatRunsTasksEndsThePause();
    void taskCount();
    void windowFollowsTrayAndVisibility();

private:
    // Makes the controller with every step recorded instead of run; `onStart` decides what
    // a started step does (nothing by default).
    void makeController();
    // Installs package `version` and patch `patch`, and hands the controller a document
    // of package 10, patch 5.
    void sync(bool runTask);
    bool startGame();
    void stopGame();

    std::unique_ptr<LauncherWorld> w;
    MainController *controller = nullptr;
    QList<Task> started;
    std::function<void(Task)> onStart;
    QProcess *game = nullptr;
};

void TestMainController::initTestCase()
{
    registerMainControllerTypes();
    qRegisterMetaType<QList<MainController::TaskType>>();
}

void TestMainController::init()
{
    w = std::make_unique<LauncherWorld>();
    QVERIFY(w->ready());
    started.clear();
    onStart = nullptr;
}

void TestMainController::cleanup()
{
    stopGame();
    delete controller;
    controller = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.reset();
}

void TestMainController::makeController()
{
    controller = new MainController;
    for (int task = MainController::DownLoadJson; task <= MainController::WaitingPlay; ++task) {
        controller->setStep(Task(task), [this, task] {
            started.append(Task(task));
            if (onStart)
                onStart(Task(task));
        });
    }
}

void TestMainController::sync(bool runTask)
{
    controller->onSyncGameInfo(LauncherWorld::patchList(10, "5"), runTask);
}

bool TestMainController::startGame()
{
    game = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("GAME_STUB_RECORD", w->env->path() + "/game-record.jsonl");
    environment.insert("GAME_STUB_TIMEOUT_MS", "60000");
    game->setProcessEnvironment(environment);
    game->start(w->gameDir + "/" + world::kMainExe, QStringList());
    if (!game->waitForStarted(10000))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (!qCommon::isProcessExists(w->game.ipcExes) && timer.elapsed() < 20000)
        QTest::qWait(50);
    return qCommon::isProcessExists(w->game.ipcExes);
}

void TestMainController::stopGame()
{
    if (!game)
        return;
    qCommon::killAllGameProcess(w->game.ipcExes, w->gameDir);
    game->kill();
    game->waitForFinished(10000);
    delete game;
    game = nullptr;
}

void TestMainController::classification_data()
{
    QTest::addColumn<int>("installed");   // -1: another package's directory
    QTest::addColumn<int>("patch");
    QTest::addColumn<bool>("runTask");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QList<Task>>("tasks");
    QTest::addColumn<int>("status");      // the state the sync decides
    QTest::addColumn<QString>("count");   // the count text after a sync with work

    const QList<Task> hot{MainController::HotUpdate};
    const QList<Task> play{MainController::WaitingPlay};
    const QList<Task> none;
    const int download = int(Status::StartDownload);
    const int update = int(Status::StartBackendUpdate);
    const int setup = int(Status::Setup);
    const int playing = int(Status::Play);

    // Against package 10, patch 5.
    QTest::newRow("1 broken, refresh") << -1 << 5 << false << false << none << download << "";
    QTest::newRow("1 broken, run") << -1 << 5 << true << false << kFullQueue << download << "(0/2)";
    QTest::newRow("2 current, refresh") << 10 << 5 << false << false << none << setup << "";
    QTest::newRow("2 current, run") << 10 << 5 << true << false << play << setup << "(0/0)";
    QTest::newRow("3 old package, refresh") << 9 << 5 << false << false << none << update << "";
    QTest::newRow("3 old package, run") << 9 << 5 << true << false << kFullQueue << update << "(0/2)";
    QTest::newRow("4 old patch, refresh") << 10 << 4 << false << false << none << update << "";
    QTest::newRow("4 old patch, run") << 10 << 4 << true << false << hot << update << "(0/1)";
    QTest::newRow("5 both old, refresh") << 9 << 4 << false << false << none << update << "";
    QTest::newRow("5 both old, run") << 9 << 4 << true << false << kFullQueue << update << "(0/2)";
    // A running game shows Play on a refresh whatever the classification says; with work
    // to run the classification decides.
    QTest::newRow("1 broken, refresh, running") << -1 << 5 << false << true << none << playing << "";
    QTest::newRow("1 broken, run, running") << -1 << 5 << true << true << kFullQueue << download << "(0/2)";
    QTest::newRow("2 current, refresh, running") << 10 << 5 << false << true << none << playing << "";
    QTest::newRow("4 old patch, refresh, running") << 10 << 4 << false << true << none << playing << "";
    QTest::newRow("4 old patch, run, running") << 10 << 4 << true << true << hot << update << "(0/1)";
}

void TestMainController::classification()
{
    QFETCH(int, installed);
    QFETCH(int, patch);
    QFETCH(bool, runTask);
    QFETCH(bool, running);
    QFETCH(QList<Task>, tasks);
    QFETCH(int, status);
    QFETCH(QString, count);

    QVERIFY(w->installPrograms());
    if (installed < 0)
        w->writeProductDb(10, "OtherGame");
    else
        w->writeProductDb(installed);
    w->writeAssetVersion(patch);
    if (running)
        QVERIFY(startGame());

    makeController();
    MainView *view = controller->mainView();
    view->onSyncBtnStatus(Status::Waiting);   // as the window's sync leaves it
    QSignalSpy preDownload(view, &MainView::sigSyncPreDownloadInfo);
    sync(runTask);

    QCOMPARE(controller->taskQueue(), tasks);
    // The end of the sync ran once, on every way out.
    QCOMPARE(preDownload.count(), 1);
    QCOMPARE(preDownload.at(0).at(0).toBool(), status == int(Status::Setup) || status == int(Status::Play));
    if (runTask) {
        // The queue starts at once; the button stays until the first step shows its state.
        QCOMPARE(started, QList<Task>{tasks.first()});
        QCOMPARE(view->btnStatus(), Status::Waiting);
        QCOMPARE(view->currentTaskCountText(), count);
    } else {
        QVERIFY(started.isEmpty());
        QCOMPARE(int(view->btnStatus()), status);
    }
    QCOMPARE(controller->currentGameInfo().apkVersion, 10);
    QCOMPARE(controller->currentGameInfo().hotfixVersion, 5);
}

void TestMainController::successMovesOnOnALaterTurn()
{
    makeController();
    onStart = [this](Task) { controller->workResult(true); };
    LogCapture log;
    sync(true);
    // The first step reported success inside its own start: no second step yet.
    QCOMPARE(started, QList<Task>{MainController::DownLoadJson});
    QCOMPARE(controller->taskQueue(), kFullQueue.mid(1));

    QTRY_COMPARE(started, kFullQueue);
    QVERIFY(controller->taskQueue().isEmpty());
    QTRY_VERIFY(log.has(QtInfoMsg, "doWorks finished."));
}

void TestMainController::failureEmptiesTheQueue()
{
    makeController();
    MainController::StepResult result;
    onStart = [this, &result](Task task) {
        if (task == MainController::DownLoadJson)
            controller->workResult(true);
        else
            result = controller->stepResult();
    };
    sync(true);
    QTRY_COMPARE(started.size(), 2);
    QCOMPARE(started.last(), MainController::DownLoad);
    QVERIFY(result);
    controller->onPauseTask(Status::DownloadStarted);
    controller->mainView()->setProgressValue(0.5);
    QVERIFY(controller->isPaused());
    QVERIFY(!controller->taskProgressCount().isEmpty());

    LogCapture log;
    result(false);
    QVERIFY(controller->taskQueue().isEmpty());
    QVERIFY(controller->taskProgressCount().isEmpty());
    QVERIFY(!controller->isPaused());
    QCOMPARE(controller->mainView()->progressValue(), 0.0);
    QVERIFY(!log.messagesStartingWith("workResult clear tasks:").isEmpty());
    // The button keeps what the step showed.
    QCOMPARE(controller->mainView()->btnStatus(), Status::Paused);
    QTest::qWait(50);
    QCOMPARE(started.size(), 2);
}

void TestMainController::resultOfAReplacedQueueIsDropped()
{
    makeController();
    QList<MainController::StepResult> results;
    onStart = [this, &results](Task) { results.append(controller->stepResult()); };
    sync(true);
    QCOMPARE(results.size(), 1);

    // The player asks for work again while the first download description is pending.
    sync(true);
    QCOMPARE(results.size(), 2);
    QCOMPARE(controller->taskQueue(), kFullQueue);

    LogCapture log;
    results.at(0)(true);   // the first queue's late result
    QTest::qWait(50);
    QCOMPARE(controller->taskQueue(), kFullQueue);
    QCOMPARE(started.size(), 2);
    QVERIFY(!log.messagesStartingWith("workResult of a replaced task queue dropped:").isEmpty());
    results.at(0)(false);  // nor may a late failure empty the new queue
    QCOMPARE(controller->taskQueue(), kFullQueue);

    results.at(1)(true);   // the current queue's result moves it on
    QTRY_COMPARE(started.size(), 3);
    QCOMPARE(started.last(), MainController::DownLoad);
    QCOMPARE(controller->taskQueue(), kFullQueue.mid(1));
}

void TestMainController::continuationOfAReplacedQueueIsDropped()
{
    makeController();
    int calls = 0;
    onStart = [this, &calls](Task) {
        if (++calls == 1)
            controller->workResult(true);   // the next task would start on a later turn
    };
    sync(true);
    sync(true);   // replaces the queue before that turn; starts its own head
    QCOMPARE(started, (QList<Task>{MainController::DownLoadJson, MainController::DownLoadJson}));
    QTest::qWait(100);
    // The old queue's pending start did not start the new head a second time.
    QCOMPARE(started.size(), 2);
    QCOMPARE(controller->taskQueue(), kFullQueue);
}

void TestMainController::pausedQueueStartsOnlyLocalSteps_data()
{
    QTest::addColumn<int>("installed");
    QTest::addColumn<int>("skip");    // tasks removed from the head first
    QTest::addColumn<bool>("starts");
    QTest::newRow("DownLoadJson") << 9 << 0 << false;
    QTest::newRow("DownLoad") << 9 << 1 << false;
    QTest::newRow("CheckMd5") << 9 << 2 << true;
    QTest::newRow("Uncompress") << 9 << 3 << true;
    QTest::newRow("Dependency") << 9 << 4 << true;
    QTest::newRow("HotUpdate") << 9 << 5 << false;
    QTest::newRow("WaitingPlay") << 10 << 0 << false;
}

void TestMainController::pausedQueueStartsOnlyLocalSteps()
{
    QFETCH(int, installed);
    QFETCH(int, skip);
    QFETCH(bool, starts);
    QVERIFY(w->install(installed, 5));
    makeController();
    sync(true);
    controller->onPauseTask(Status::DownloadStarted);
    for (int i = 0; i < skip; ++i)
        controller->workResult(true);
    QTest::qWait(50);
    const Task head = controller->taskQueue().first();
    started.clear();
    controller->doWorks();
    QCOMPARE(started, starts ? QList<Task>{head} : QList<Task>());
}

void TestMainController::pauseAndResumeTheUpdateRun()
{
    QVERIFY(w->install(10, 4));
    makeController();
    sync(true);
    QCOMPARE(controller->taskQueue(), QList<Task>{MainController::HotUpdate});
    QSignalSpy pauses(GlobalSignals::instance(), &GlobalSignals::sigPauseUpdate);

    controller->onPauseTask(Status::BackendUpdateStarted);
    QCOMPARE(pauses.count(), 1);
    QCOMPARE(pauses.at(0).at(0).toBool(), true);
    QVERIFY(controller->isPaused());
    QCOMPARE(controller->mainView()->btnStatus(), Status::Paused);

    // The run is gone: resuming starts a new run.
    started.clear();
    controller->onContinueTask(Status::Paused);
    QVERIFY(!controller->isPaused());
    QCOMPARE(started, QList<Task>{MainController::HotUpdate});
    QCOMPARE(pauses.count(), 1);

    // The run is alive (the game's programs run): resuming only tells it to go on.
    QVERIFY(startGame());
    controller->onPauseTask(Status::BackendUpdateStarted);
    started.clear();
    controller->onContinueTask(Status::Paused);
    QVERIFY(started.isEmpty());
    QCOMPARE(pauses.count(), 3);
    QCOMPARE(pauses.at(2).at(0).toBool(), false);
    QCOMPARE(controller->mainView()->btnStatus(), Status::BackendUpdateStarted);
}

void TestMainController::pauseAndResumeADownload()
{
    makeController();
    onStart = [this](Task task) {
        if (task == MainController::DownLoadJson)
            controller->workResult(true);
    };
    sync(true);
    QTRY_COMPARE(started.size(), 2);
    QSignalSpy pauses(GlobalSignals::instance(), &GlobalSignals::sigPauseUpdate);
    controller->onPauseTask(Status::DownloadStarted);
    QCOMPARE(pauses.count(), 0);
    QCOMPARE(controller->mainView()->btnStatus(), Status::Paused);
    // The head stays; a start of the network step waits for the resume.
    controller->doWorks();
    QCOMPARE(started.size(), 2);
    controller->onContinueTask(Status::Paused);
    QCOMPARE(started, (QList<Task>{MainController::DownLoadJson, MainController::DownLoad, MainController::DownLoad}));
}

void TestMainController::localStepWhilePaused()
{
    makeController();
    QList<MainController::StepResult> results;
    onStart = [this, &results](Task task) {
        if (task == MainController::CheckMd5) {
            controller->showLocalStepStatus(Status::CheckMd5Started);
            results.append(controller->stepResult());
        } else {
            controller->workResult(true);
        }
    };
    sync(true);
    QTRY_COMPARE(started.size(), 3);
    QCOMPARE(controller->mainView()->btnStatus(), Status::CheckMd5Started);

    // Paused during the check: Paused shows at once, the check goes on to its end.
    controller->onPauseTask(Status::CheckMd5Started);
    QCOMPARE(controller->mainView()->btnStatus(), Status::Paused);
    controller->onContinueTask(Status::Paused);
    QCOMPARE(controller->mainView()->btnStatus(), Status::CheckMd5Started);

    // A local step that starts while paused shows Paused but keeps its own state.
    controller->onPauseTask(Status::CheckMd5Started);
    controller->doWorks();   // the head is the check: it starts again
    QCOMPARE(started.last(), MainController::CheckMd5);
    QCOMPARE(controller->mainView()->btnStatus(), Status::Paused);
    QCOMPARE(controller->prePauseState(), Status::CheckMd5Started);
    results.last()(true);
    // The next local step (extraction) runs although paused, and so do the others up to
    // the hot update, which waits.
    QTRY_COMPARE(started.last(), MainController::Dependency);
    QTest::qWait(50);
    QCOMPARE(controller->taskQueue(), QList<Task>{MainController::HotUpdate});
    QCOMPARE(started.count(MainController::HotUpdate), 0);
}

void TestMainController::resumeWithAnEmptyQueueKeepsThePause()
{
    makeController();
    controller->onPauseTask(Status::DownloadStarted);
    LogCapture log;
    controller->onContinueTask(Status::Paused);
    QVERIFY(log.has(QtInfoMsg, "MainController onContinueTask warning, tasks is empty."));
    QVERIFY(controller->isPaused());
}

void TestMainController::syncThatRunsTasksEndsThePause()
{
    // A refresh overwrote the Paused button, then the player pressed "Download Now": the
    // new queue runs instead of waiting for a resume no button offers.
    makeController();
    sync(true);
    controller->onPauseTask(Status::DownloadStarted);
    sync(false);
    QVERIFY(controller->isPaused());
    started.clear();
    sync(true);
    QVERIFY(!controller->isPaused());
    QCOMPARE(started, QList<Task>{MainController::DownLoadJson});
}

void TestMainController::taskCount()
{
    makeController();
    MainView *view = controller->mainView();
    sync(true);
    QCOMPARE(view->currentTaskCountText(), QString("(0/2)"));
    controller->updateTaskProgressCount(MainController::DownLoad);
    QCOMPARE(view->currentTaskCountText(), QString("(1/2)"));
    controller->updateTaskProgressCount(MainController::DownLoad);
    QCOMPARE(view->currentTaskCountText(), QString("(1/2)"));

    LogCapture log;
    controller->updateTaskProgressCount(MainController::CheckMd5);   // not counted
    QCOMPARE(view->currentTaskCountText(), QString("(1/2)"));
    QVERIFY(!log.messagesStartingWith("updateTaskProgressCount error, currrentTask:").isEmpty());

    controller->updateTaskProgressCount(MainController::HotUpdate);
    QCOMPARE(view->currentTaskCountText(), QString("(2/2)"));

    // A failure empties the count: a later mark only warns.
    controller->workResult(false);
    log.clear();
    controller->updateTaskProgressCount(MainController::DownLoad);
    QCOMPARE(view->currentTaskCountText(), QString("(2/2)"));
    QVERIFY(!log.messagesStartingWith("updateTaskProgressCount error, currrentTask:").isEmpty());

    QVERIFY(w->install(10, 5));
    sync(true);
    QCOMPARE(controller->taskQueue(), QList<Task>{MainController::WaitingPlay});
    QCOMPARE(view->currentTaskCountText(), QString("(0/0)"));
}

void TestMainController::windowFollowsTrayAndVisibility()
{
    makeController();
    MainView *view = controller->mainView();
    QCOMPARE(view->versison(), QString("v1.2.5"));
    QVERIFY(view->rootObject());
    QSignalSpy shows(controller, &VController::sigShowView);

    // Shown at any size, the window takes its fixed size, as far as the screen holds it.
    view->resize(400, 300);
    emit controller->sigShowView();
    QTRY_VERIFY(view->isVisible());
    QTRY_COMPARE(view->size(), QSize(1280, 720).boundedTo(view->screen()->availableGeometry().size()));

    // A double click on the tray brings back a hidden window only.
    emit GlobalSignals::instance()->sigTrayIconActivated(QSystemTrayIcon::DoubleClick);
    QCOMPARE(shows.count(), 1);
    view->hide();
    emit GlobalSignals::instance()->sigTrayIconActivated(QSystemTrayIcon::DoubleClick);
    QCOMPARE(shows.count(), 2);
    QTRY_VERIFY(view->isVisible());

    // "Wake Up UI" always asks for the window.
    emit GlobalSignals::instance()->sigShowMainWindow();
    QCOMPARE(shows.count(), 3);

    // Window and controller live and die together.
    QPointer<MainView> guard(view);
    delete controller;
    controller = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!guard);
}

QTEST_MAIN(TestMainController)
#include "test-main-controller.moc"

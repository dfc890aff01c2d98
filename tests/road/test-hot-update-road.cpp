// The hot update end to end, at engine level: an installed demo game one patch behind,
// the window's sync against the stand-in service, and the stand-in game's update run
// speaking over the launcher's IPC channel.

#include "road-world.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

using road::RoadWorld;
using road::Telemetry;
using Status = GameBtn::Status;

namespace {

QString uiText(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

// The launcher checks a new peer while it is connected: the run stays a moment first.
const QString kStart = QStringLiteral("spawn;connect;heartbeat 1000;sleep 300;");

} // namespace

class TestHotUpdateRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void gameErrorFromTheUpdateRun_data();
    void gameErrorFromTheUpdateRun();
    void pauseAndResumeDuringTheUpdateRun();
    void updateRunEndsWithoutAWord_data();
    void updateRunEndsWithoutAWord();
    void secondRunReplacesTheFirst();
    void settledRunLeavesTheNextAlone();
    void gameAlreadyRunning();

private:
    bool gameRunning() const { return qCommon::isProcessExists({road::kMainExe}, w->gameDir); }

    std::unique_ptr<RoadWorld> w;
    // Process checks that start while `holdChecks` is set answer only once `releaseChecks`
    // is: a loaded machine's pool thread, late with its answer. Members, as a check may
    // still be answering when the test function has returned.
    std::atomic<bool> holdChecks{false};
    std::atomic<bool> releaseChecks{false};
};

void TestHotUpdateRoad::initTestCase()
{
    registerMainControllerTypes();
}

void TestHotUpdateRoad::init()
{
    holdChecks = false;
    releaseChecks = false;
    w = std::make_unique<RoadWorld>();
    QVERIFY(w->ready);
    // Package 100 at patch level 1; the patch list asks for level 2.
    QVERIFY(w->install(100, 1));
}

void TestHotUpdateRoad::cleanup()
{
    releaseChecks = true;  // the world waits for a running check as it goes
    w.reset();
}

void TestHotUpdateRoad::gameErrorFromTheUpdateRun_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("enough");
    QTest::addColumn<QString>("text");
    QTest::newRow("code, space enough") << "1002 write error" << true << "[1002write error]" + uiText("File Write Failed");
    QTest::newRow("code, space short") << "1002 write error" << false << "[1002write error]" + uiText("Insufficient Space");
    QTest::newRow("no code") << "- pak locked" << true << "[pak locked]" + uiText("File Write Failed");
}

void TestHotUpdateRoad::gameErrorFromTheUpdateRun()
{
    QFETCH(QString, error);
    QFETCH(bool, enough);
    QFETCH(QString, text);
    // The run reports a 1 MiB patch, then fails; less than that is free when space is short.
    if (!enough)
        RoadWorld::setFreeSpace(512 * 1024);
    w->setUpdateScript(kStart + "update Downloading 0.25 262144 1048576 1000;sleep 200;error " + error + ";stay");

    w->syncAndRun();
    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
    QCOMPARE(w->promptText(), text);
    QCOMPARE(w->button(), Status::StartBackendUpdate);
    QVERIFY(w->queueEmpty());
    // The run and the game's programs are gone.
    QTRY_VERIFY(!gameRunning());
    QVERIFY(!qCommon::isProcessExists({road::kShippingExe}, w->gameDir));
    QTRY_COMPARE(Telemetry::events("downloadforgamepatchover").size(), 1);
    const QJsonObject event = Telemetry::events("downloadforgamepatchover").first();
    QCOMPARE(event.value("actioncode").toInt(), -1);
    const QJsonObject content = QJsonDocument::fromJson(event.value("extra").toString().toUtf8()).object();
    QCOMPARE(content.value("type").toString(), QString("GameError"));
    QCOMPARE(content.contains("code"), !error.startsWith('-'));

    // Only the short-space prompt counts as the storage dialog.
    const auto storageShown = [] {
        bool shown = false;
        for (const QJsonObject &ui : Telemetry::events("launcherUIEvent"))
            shown = shown || ui.value("pagename").toString() == "storagedialog";
        return shown;
    };
    // The telemetry worker delivers the page's event in its own time.
    if (!enough)
        QTRY_VERIFY(storageShown());
    QTest::qWait(200);
    QCOMPARE(storageShown(), !enough);
    // The run's end does not come back as a second result.
    QCOMPARE(w->button(), Status::StartBackendUpdate);
    QCOMPARE(Telemetry::events("downloadforgamepatchover").size(), 1);
    w->answerPrompt(true);
}

void TestHotUpdateRoad::pauseAndResumeDuringTheUpdateRun()
{
    const QString downloadingWhilePaused = QStringLiteral(
        "send {\"type\":\"gameUpdate\",\"status\":\"Downloading\",\"CurProgress\":0.75,"
        "\"CurSize\":786432,\"TotalSize\":1048576,\"CurSpeed\":1}");
    w->setUpdateScript(kStart + "update Waiting 0 0 1048576 0;update Downloading 0.5 524288 1048576 2048;"
                       "waitpause true 20000;" + downloadingWhilePaused + ";waitpause true 20000;"
                       "waitpause false 20000;update Verifying 1 1048576 1048576 0;"
                       "update Complete 1 1048576 1048576 0;asset;exit 0");
    QSignalSpy pauses(GlobalSignals::instance(), &GlobalSignals::sigPauseUpdate);

    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->view->progressValue(), 0.5, road::kLongMs);
    QCOMPARE(w->button(), Status::BackendUpdateStarted);
    QCOMPARE(w->view->downloadSpeed(), qCommon::formatSpeed(2048));
    QCOMPARE(w->view->remainingSize(),
             QString("%1 / %2").arg(qCommon::formatByteSize(524288, 0), qCommon::formatByteSize(1048576, 0)));
    QCOMPARE(w->view->downloadInfoTipsShow(), false);

    emit w->view->sigPauseTask(Status::BackendUpdateStarted);
    QCOMPARE(w->button(), Status::Paused);
    // Progress that still comes repeats the pause and leaves the window alone.
    QTRY_COMPARE_WITH_TIMEOUT(pauses.count(), 2, road::kLongMs);
    QCOMPARE(pauses.at(1).at(0).toBool(), true);
    QCOMPARE(w->view->progressValue(), 0.5);
    QCOMPARE(w->button(), Status::Paused);

    emit w->view->sigContinueTask(Status::Paused);
    QCOMPARE(pauses.last().at(0).toBool(), false);
    QCOMPARE(w->button(), Status::BackendUpdateStarted);
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    // The same run went on to its end.
    QCOMPARE(w->records("update").size(), 1);
    QCOMPARE(w->assetVersion(), 2);
    QCOMPARE(tallyhub::ins().curVersionInfo().resourceversion, QString("2"));
}

void TestHotUpdateRoad::updateRunEndsWithoutAWord_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<Status>("button");
    QTest::addColumn<QString>("errorEvent");
    QTest::newRow("crash") << "sleep 200;crash" << Status::StartBackendUpdate << "Process Error:1";
    QTest::newRow("exit before completing") << "exit 0" << Status::StartBackendUpdate << QString();
    QTest::newRow("complete, then a failing exit")
        << "update Complete 1 1048576 1048576 0;asset;exit 3" << Status::Setup << QString();
}

void TestHotUpdateRoad::updateRunEndsWithoutAWord()
{
    QFETCH(QString, ending);
    QFETCH(Status, button);
    QFETCH(QString, errorEvent);
    w->setUpdateScript(kStart + "update Downloading 0.2 209715 1048576 1;" + ending);

    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->records("update").size(), 1, road::kLongMs);
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), button, road::kLongMs);
    QVERIFY(w->queueEmpty());
    QTRY_VERIFY(!gameRunning());
    if (!errorEvent.isEmpty())
        QTRY_VERIFY(Telemetry::has("downloadforgamepatchover", -1, errorEvent));
    // Settled once: nothing moves the button afterwards.
    QTest::qWait(500);
    QCOMPARE(w->button(), button);
    QVERIFY(!w->promptOpen());
    QCOMPARE(Telemetry::events("downloadforgamepatchover").size(), errorEvent.isEmpty() && button == Status::StartBackendUpdate ? 0 : 1);
}

void TestHotUpdateRoad::secondRunReplacesTheFirst()
{
    w->setUpdateScript(kStart + "update Downloading 0.2 209715 1048576 1;sleep 100;crash");
    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::StartBackendUpdate, road::kLongMs);
    QTRY_VERIFY(w->queueEmpty());
    QPointer<QProcess> first = w->controller->hotUpdateProcess();
    QVERIFY(first);

    w->setUpdateScript(road::kQuickUpdate);
    QTRY_VERIFY(!w->view->isSyncInFlight());
    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    QVERIFY(first.isNull());
    QCOMPARE(w->records("update").size(), 2);
    QCOMPARE(w->view->currentTaskCountText(), QString("(1/1)"));
}

void TestHotUpdateRoad::settledRunLeavesTheNextAlone()
{
    w->ipc->setProcessCheck([this](const QStringList &list) {
        const bool exists = qCommon::isProcessExists(list);
        if (holdChecks) {
            const QDeadlineTimer limit(road::kLongMs);
            while (!releaseChecks && !limit.hasExpired())
                QThread::msleep(20);
        }
        return exists;
    });
    w->setUpdateScript(kStart + "update Downloading 0.2 209715 1048576 1;sleep 100;crash");
    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::StartBackendUpdate, road::kLongMs);
    QTRY_VERIFY(w->queueEmpty());

    // The first run is settled. A check started from now on answers only once the next run
    // has started: its "the programs are gone" must not end that run. The player starts the
    // next run a moment later, after the ended run's wait for its last messages.
    holdChecks = true;
    QTest::qWait(1500);
    w->setUpdateScript(road::kQuickUpdate);
    QTRY_VERIFY(!w->view->isSyncInFlight());
    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::BackendUpdateStarted, road::kLongMs);
    holdChecks = false;
    releaseChecks = true;
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    QVERIFY(w->queueEmpty());
    QCOMPARE(w->records("update").size(), 2);
    QCOMPARE(w->assetVersion(), 2);
}

void TestHotUpdateRoad::gameAlreadyRunning()
{
    // A quick process watch, so the game's end is seen soon.
    w->ipc->setTimings(100, 300);
    QVERIFY(w->startGame());

    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Play, road::kLongMs);
    // No run beside the game; the update stays due.
    QTest::qWait(500);
    QVERIFY(w->records("update").isEmpty());
    QCOMPARE(w->controller->taskQueue(), QList<MainController::TaskType>{MainController::HotUpdate});

    w->stopGame();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::StartBackendUpdate, road::kLongMs);
    QVERIFY(w->records("update").isEmpty());
}

QTEST_MAIN(TestHotUpdateRoad)
#include "test-hot-update-road.moc"

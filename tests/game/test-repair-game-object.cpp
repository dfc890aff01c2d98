// The game repair end to end at object level: the stand-in game's repair run speaking over
// the launcher's real IPC channel, from a temp game directory, to each end state, to a run
// that vanishes or crashes, with pause and resume, retry and destruction.

#include "game/repair-game-object.h"

#include "../common/game-stub-fixture.h"
#include "log-capture.h"
#include "test-env.h"

#include "common/common-process.h"
#include "common/global-signals.h"
#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "ipc/ipc-server.h"

#include <platform/firewall-rules.h>
#include <platform/processes.h>

#include <QPointer>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Lets the enum travel through the test tables by addColumn() and QFETCH(). The macro has to stand
// outside any namespace, before the first use.
Q_DECLARE_METATYPE(UIRepairStep::Type)

namespace {

using Step = UIRepairStep::Type;

const int kLongMs = 30000;
// The launcher checks a new peer while it is connected: the run stays a moment first.
const QString kStart = QStringLiteral("spawn;connect;heartbeat 1000;sleep 300;");

// Expected texts go through the same translation as the object's own, so the comparisons hold with
// or without a translator installed.
QString uiText(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

} // namespace

class TestRepairGameObject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stateTable_data();
    void stateTable();
    void repairsToSuccess();
    void endStates_data();
    void endStates();
    void runEndsWithoutAnEndState_data();
    void runEndsWithoutAnEndState();
    void standInEndsAsTheTestSays_data();
    void standInEndsAsTheTestSays();
    void programThatCannotStart();
    void otherMessagesAreIgnored();
    void gameAlreadyRunning();
    void retryReplacesTheRun();
    void pauseAndResume();
    void destructionEndsTheRun();
    void quittingEndsTheRun();

private:
    // Call it before startRepair(): a process gets its environment when it starts, and later
    // changes do not reach it.
    void setScript(const QString &steps) { qputenv("GAME_STUB_STEPS_REPAIR", steps.toUtf8()); }
    bool gameRunning() const
    {
        // Either program counts, since the run has a shipping child that may outlast it; only
        // those in this test's directory are asked for.
        return qCommon::isProcessExists({gamestub::kMainExe}, gameDir)
               || qCommon::isProcessExists({gamestub::kShippingExe}, gameDir);
    }
    QList<QJsonObject> repairRuns() const
    {
        QList<QJsonObject> runs;
        for (const QJsonObject &run : gamestub::records(recordFile))
            if (run.value("mode").toString() == "repair")
                runs << run;
        return runs;
    }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<IPCServer> ipc;
    QString gameDir;
    QString recordFile;
};

void TestRepairGameObject::initTestCase()
{
    registerRepairGameTypes();
}

void TestRepairGameObject::init()
{
    env = std::make_unique<TestEnv>();
    engine = std::make_unique<QQmlEngine>();
    RootContext::instance()->setContext(engine->rootContext());
    QMLCppUtils::instance()->closeModalDialog();
    gameDir = gamestub::makeGameDir(*env);
    QVERIFY(!gameDir.isEmpty());
    gamestub::configure(gameDir);
    // The firewall rules carry the application's display name.
    AppCoreData core = qCommon::AppConfig::instance()->appCoreData();
    core.appName = QStringLiteral("Lumivale Launcher");
    qCommon::AppConfig::instance()->setAppCoreData(core);
    recordFile = env->path() + QStringLiteral("/record.jsonl");
    // The stand-in's runs inherit these: whom they speak to, where they record, a limit on their life.
    qputenv("GAME_STUB_CLIENT", (gamestub::kAppId + gamestub::kClientId).toUtf8());
    qputenv("GAME_STUB_RECORD", recordFile.toUtf8());
    qputenv("GAME_STUB_TIMEOUT_MS", "60000");
    ipc = std::make_unique<IPCServer>();
    QVERIFY(ipc->port() != 0);
}

void TestRepairGameObject::cleanup()
{
    // The test's object is gone by now; processes it passed to deleteLater() are deleted here,
    // before the server and engine go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Ends whatever a failed test left running, before its server and directory are taken away.
    qCommon::killAllGameProcess({gamestub::kMainExe, gamestub::kShippingExe}, gameDir);
    ipc.reset();
    // The variables belong to this process and would reach the next test's runs;
    // standInEndsAsTheTestSays() relies on no script being set.
    qunsetenv("GAME_STUB_STEPS_REPAIR");
    qunsetenv("GAME_STUB_CLIENT");
    qunsetenv("GAME_STUB_RECORD");
    qunsetenv("GAME_STUB_TIMEOUT_MS");
    QMLCppUtils::instance()->closeModalDialog();
    // The context belongs to the engine, so the shared instance lets go of it first.
    RootContext::instance()->setContext(nullptr);
    engine.reset();
    env.reset();
}

void TestRepairGameObject::stateTable_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("known");
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("text");
    QTest::newRow("0 checking") << 0 << true << Step::Checking << "Checking Resources Prompt";
    QTest::newRow("1 no need") << 1 << true << Step::Finish << "No Need Repair Game";
    QTest::newRow("2 repairing") << 2 << true << Step::Checking << "Do Repair Game";
    QTest::newRow("3 success") << 3 << true << Step::Finish << "Repair Game Success";
    QTest::newRow("4 unknown failure") << 4 << true << Step::Retry << "Repair Game Failed Unkown";
    QTest::newRow("5 network") << 5 << true << Step::Retry << "Failed By NetError";
    QTest::newRow("6 needs update") << 6 << true << Step::Finish << "Please Click [Start Game]";
    // Unknown states: the object must keep what it had, so the text column is not used.
    QTest::newRow("-1") << -1 << false << Step::Checking << "";
    QTest::newRow("9") << 9 << false << Step::Checking << "";
}

void TestRepairGameObject::stateTable()
{
    QFETCH(int, state);
    QFETCH(bool, known);
    QFETCH(Step, step);
    QFETCH(QString, text);
    RepairGameObject repair;
    QCOMPARE(engine->rootContext()->contextProperty("repairGameObject").value<QObject *>(), &repair);
    // Text and progress start with values that no known row ends with, so a state that was applied
    // and one that was ignored can be told apart.
    repair.setRepairUi(Step::Checking, 0.25, "before");
    repair.applyRepairState(state, 0.456);
    QCOMPARE(repair.uiRepairStep(), step);
    QCOMPARE(repair.contentMsgText(), known ? uiText(text.toLatin1().constData()) : QString("before"));
    QCOMPARE(repair.progressValue(), known ? 0.456 : 0.25);
    // 45.6 % rounds to 46%; an unknown state leaves the 0.25 and its 25%.
    QCOMPARE(repair.progressText(), known ? QString("46%") : QString("25%"));
}

void TestRepairGameObject::repairsToSuccess()
{
    setScript(kStart + "repair 0 0;sleep 100;repair 2 0.456;sleep 200;repair 2 0.457;sleep 200;"
                       "repair 3 1;sleep 1000;exit 0");
    RepairGameObject repair;
    QList<double> values;
    QStringList texts;
    connect(&repair, &RepairGameObject::progressValueChanged, this, [&] { values << repair.progressValue(); });
    connect(&repair, &RepairGameObject::progressTextChanged, this, [&] { texts << repair.progressText(); });
    LogCapture log;

    repair.startRepair();
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(RepairGameObject::kRepairPage));
    // No event has been processed yet: startRepair() itself sets the checking step.
    QCOMPARE(repair.uiRepairStep(), Step::Checking);
    QCOMPARE(repair.contentMsgText(), uiText("Checking Resources Prompt"));
    QTRY_COMPARE_WITH_TIMEOUT(repair.uiRepairStep(), Step::Finish, kLongMs);
    QCOMPARE(repair.contentMsgText(), uiText("Repair Game Success"));
    QCOMPARE(repair.progressText(), QString("100%"));
    // Two messages with 0.456 and 0.457: the value moves, the text stays at 46 %.
    QCOMPARE(values, (QList<double>{0.456, 0.457, 1.0}));
    // The 0% of the start reaches the text but not the list of values, because a progress of 0 is
    // no change there. 0.457 changes the value but rounds to the same 46%, so the text signals
    // once for both.
    QCOMPARE(texts, (QStringList{"0%", "46%", "100%"}));

    // The run and the game's programs are ended; the later negative check changes nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!gameRunning(), kLongMs);
    // True in this message means that the end state was seen first, so the missing process is no
    // failure.
    QTRY_VERIFY_WITH_TIMEOUT(!log.messagesStartingWith("The game process does not exist. bRepairComplete: true").isEmpty(),
                             kLongMs);
    QCOMPARE(repair.uiRepairStep(), Step::Finish);
    QCOMPARE(repair.contentMsgText(), uiText("Repair Game Success"));

    // The game's own program ran with its repair argument, its rules renewed first.
    QCOMPARE(repairRuns().size(), 1);
    QCOMPARE(repairRuns().first().value("exe").toString(), gameDir + "/" + gamestub::kMainExe);
    QVERIFY(gamestub::argvOf(repairRuns().first()).contains("-Repair"));
    bool ruled = false;
    for (const platform::FirewallRule &rule : platform::readFirewallRules())
        ruled = ruled || QString::fromStdString(rule.program) == gameDir + "/" + gamestub::kMainExe;
    QVERIFY(ruled);
}

void TestRepairGameObject::endStates_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("text");
    QTest::newRow("1 no need") << 1 << Step::Finish << "No Need Repair Game";
    QTest::newRow("4 unknown failure") << 4 << Step::Retry << "Repair Game Failed Unkown";
    QTest::newRow("5 network") << 5 << Step::Retry << "Failed By NetError";
    QTest::newRow("6 needs update") << 6 << Step::Finish << "Please Click [Start Game]";
}

void TestRepairGameObject::endStates()
{
    QFETCH(int, state);
    QFETCH(Step, step);
    QFETCH(QString, text);
    // The run stays after its end state: the launcher ends it.
    setScript(kStart + QStringLiteral("repair 0 0.3;sleep 200;repair %1 0.8;stay").arg(state));
    RepairGameObject repair;
    repair.startRepair();
    // 0.8 comes only with the end state, after 0.3, so once it shows, the step and text of that
    // state can be read without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(repair.progressValue(), 0.8, kLongMs);
    QCOMPARE(repair.uiRepairStep(), step);
    QCOMPARE(repair.contentMsgText(), uiText(text.toLatin1().constData()));
    QCOMPARE(repair.progressText(), QString("80%"));
    // The script ends in stay, so the run stops within this wait only because the launcher ended
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(!gameRunning(), kLongMs);
    QVERIFY(repair.repairProcess());
    QCOMPARE(repair.repairProcess()->state(), QProcess::NotRunning);
    // The mark is kept on the process itself, so a new run with its own process starts without it.
    QCOMPARE(repair.repairProcess()->property("bRepairComplete").toBool(), true);
    // The process check that follows does not overwrite the result.
    QTest::qWait(1500);
    // Without that mark a run that is gone counts as failed: Retry with a progress of 1, as in
    // runEndsWithoutAnEndState().
    QCOMPARE(repair.uiRepairStep(), step);
    QCOMPARE(repair.progressValue(), 0.8);
}

// The exit code makes no difference: without an end state even exit 0 is a failure.
void TestRepairGameObject::runEndsWithoutAnEndState_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("exits") << "exit 0";
    QTest::newRow("exits with an error") << "exit 3";
    QTest::newRow("crashes") << "crash";
}

void TestRepairGameObject::runEndsWithoutAnEndState()
{
    QFETCH(QString, ending);
    setScript(kStart + "repair 2 0.4;sleep 300;" + ending);
    RepairGameObject repair;
    repair.startRepair();
    QTRY_COMPARE_WITH_TIMEOUT(repair.uiRepairStep(), Step::Retry, kLongMs);
    QCOMPARE(repair.contentMsgText(), uiText("Repair Game Failed Unkown"));
    // The last report was 0.4; the failure itself sets the whole, so the bar does not stop midway.
    QCOMPARE(repair.progressValue(), 1.0);
    QCOMPARE(repair.progressText(), QString("100%"));
    QTRY_VERIFY_WITH_TIMEOUT(!gameRunning(), kLongMs);
}

void TestRepairGameObject::standInEndsAsTheTestSays_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("text");
    QTest::newRow("default: success") << QString() << Step::Finish << "Repair Game Success";
    QTest::newRow("network failure") << "5" << Step::Retry << "Failed By NetError";
    QTest::newRow("vanishes") << "vanish" << Step::Retry << "Repair Game Failed Unkown";
}

void TestRepairGameObject::standInEndsAsTheTestSays()
{
    // The stand-in's own repair script, its end chosen by GAME_STUB_REPAIR_RESULT.
    QFETCH(QString, result);
    QFETCH(Step, step);
    QFETCH(QString, text);
    if (!result.isEmpty())
        qputenv("GAME_STUB_REPAIR_RESULT", result.toUtf8());
    RepairGameObject repair;
    QList<double> values;
    connect(&repair, &RepairGameObject::progressValueChanged, this, [&] { values << repair.progressValue(); });
    repair.startRepair();
    QTRY_COMPARE_WITH_TIMEOUT(repair.uiRepairStep(), step, kLongMs);
    qunsetenv("GAME_STUB_REPAIR_RESULT");
    QCOMPARE(repair.contentMsgText(), uiText(text.toLatin1().constData()));
    // Its progress came first: 0.5, then 0.75 while repairing.
    QVERIFY(values.contains(0.5));
    QVERIFY(values.contains(0.75));
    QCOMPARE(values.last(), 1.0);
}

void TestRepairGameObject::programThatCannotStart()
{
    // No directory Missing was made, so there is nothing to start and no message will arrive to
    // set the step.
    gamestub::configure(gameDir, "Lumivale.exe@-pid={pid}", "Lumivale.exe@-HotUpdate", "Missing/Repair.exe@-Repair");
    RepairGameObject repair;
    LogCapture log;
    repair.startRepair();
    // The page opens in the checking step; the failure follows, never before it.
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(RepairGameObject::kRepairPage));
    QTRY_COMPARE_WITH_TIMEOUT(repair.uiRepairStep(), Step::Retry, kLongMs);
    QCOMPARE(repair.contentMsgText(), uiText("Repair Game Failed Unkown"));
    QVERIFY(!log.messagesStartingWith("kill process, because update game error:").isEmpty());
    QVERIFY(repairRuns().isEmpty());
}

void TestRepairGameObject::otherMessagesAreIgnored()
{
    // State 9 is unknown and gameUpdate is another message type, so 0.5 and 0.9 are dropped; the
    // message without a state counts as 0 and gives 0.7; state -1 drops 0.6; 7 is cut to 1.0; then
    // 0.25 comes.
    setScript(kStart + "repair 9 0.5;send {\"type\":\"gameUpdate\",\"state\":3,\"progress\":0.9};"
                       "send {\"type\":\"gameRepair\",\"progress\":0.7};"  // no state: 0
                       "repair -1 0.6;repair 2 7;repair 2 0.25;stay");
    RepairGameObject repair;
    QList<double> values;
    connect(&repair, &RepairGameObject::progressValueChanged, this, [&] { values << repair.progressValue(); });
    repair.startRepair();
    // 0.25 is the last message, so the earlier ones have been handled when it shows. It also
    // follows 1.0: progress may go back.
    QTRY_COMPARE_WITH_TIMEOUT(repair.progressValue(), 0.25, kLongMs);
    // An out-of-range fraction shows as the whole.
    QCOMPARE(values, (QList<double>{0.7, 1.0, 0.25}));
    QCOMPARE(repair.uiRepairStep(), Step::Checking);
    QCOMPARE(repair.contentMsgText(), uiText("Do Repair Game"));
}

void TestRepairGameObject::gameAlreadyRunning()
{
    QProcess game;
    game.setProcessEnvironment(gamestub::stubEnvironment(recordFile));
    game.start(gameDir + "/" + gamestub::kMainExe, QStringList());
    QVERIFY(game.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(qCommon::isProcessExists({gamestub::kMainExe, gamestub::kShippingExe}, gameDir), kLongMs);

    RepairGameObject repair;
    LogCapture log;
    repair.startRepair();
    QVERIFY(log.has(QtWarningMsg, "The game process already exists, the reason is unknown, now kill process."));
    // startRepair() stops before making a process or opening the page: it kills the running game
    // and starts no repair in its place.
    QVERIFY(!repair.repairProcess());
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
    QVERIFY(game.waitForFinished(kLongMs));
    QTRY_VERIFY_WITH_TIMEOUT(!gameRunning(), kLongMs);
    QVERIFY(repairRuns().isEmpty());
}

void TestRepairGameObject::retryReplacesTheRun()
{
    setScript(kStart + "repair 2 0.5;sleep 100;repair 4 0.5;stay");
    RepairGameObject repair;
    LogCapture log;
    repair.startRepair();

    // The first pass ends with two runs on record, the second with three, hence retry + 1 below.
    for (int retry = 1; retry <= 2; ++retry) {
        QTRY_COMPARE_WITH_TIMEOUT(repair.uiRepairStep(), Step::Retry, kLongMs);
        QCOMPARE(repair.contentMsgText(), uiText("Repair Game Failed Unkown"));
        // The player reads the result first: the ended run's channel has settled by then.
        QTRY_VERIFY_WITH_TIMEOUT(!log.messagesStartingWith("The game process does not exist.").isEmpty(), kLongMs);
        // Emptied so that the next pass waits for its own run's message and not for this one.
        log.clear();
        // Clears itself when the process is deleted, which is how the deletion is seen below.
        QPointer<QProcess> previous = repair.repairProcess();
        QVERIFY(previous);
        repair.startRepair();  // the page's "Retry"
        QVERIFY(log.has(QtInfoMsg, "backend update process deleteLater."));
        // The old process still exists here, since deleteLater() only posts its deletion; its
        // address cannot have been reused, so different pointers do mean different runs.
        QVERIFY(repair.repairProcess() != previous.data());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!previous);
        QCOMPARE(repair.uiRepairStep(), Step::Checking);
        QTRY_COMPARE_WITH_TIMEOUT(repairRuns().size(), retry + 1, kLongMs);
    }
    QTRY_COMPARE_WITH_TIMEOUT(repair.uiRepairStep(), Step::Retry, kLongMs);
}

void TestRepairGameObject::pauseAndResume()
{
    // The script stops twice, for a pause and for a resume, so it gets to the success in time only
    // if both messages reach the run.
    setScript(kStart + "repair 2 0.2;waitpause true 20000;repair 2 0.6;waitpause false 20000;"
                       "repair 3 1;sleep 500;exit 0");
    RepairGameObject repair;
    QSignalSpy pauses(GlobalSignals::instance(), &GlobalSignals::sigPauseUpdate);
    repair.pauseRepair();  // no run: nothing to ask
    QCOMPARE(pauses.count(), 0);

    repair.startRepair();
    QTRY_COMPARE_WITH_TIMEOUT(repair.progressValue(), 0.2, kLongMs);
    repair.pauseRepair();
    QVERIFY(repair.isPaused());
    QCOMPARE(pauses.count(), 1);
    QCOMPARE(pauses.first().first().toBool(), true);
    // The run holds while paused.
    QTest::qWait(1000);
    // The script has a 0.6 between its two waits; while the object is paused the shown progress
    // must stay 0.2 regardless.
    QCOMPARE(repair.progressValue(), 0.2);
    QCOMPARE(repair.uiRepairStep(), Step::Checking);

    repair.resumeRepair();
    QVERIFY(!repair.isPaused());
    QCOMPARE(pauses.count(), 2);
    QCOMPARE(pauses.last().first().toBool(), false);
    QTRY_COMPARE_WITH_TIMEOUT(repair.uiRepairStep(), Step::Finish, kLongMs);
    QCOMPARE(repair.contentMsgText(), uiText("Repair Game Success"));
    // Resuming continues the same process: a second one would have added a record.
    QCOMPARE(repairRuns().size(), 1);
    repair.resumeRepair();  // not paused: nothing more
    QCOMPARE(pauses.count(), 2);
}

void TestRepairGameObject::destructionEndsTheRun()
{
    setScript(kStart + "repair 0 0.1;stay");
    auto repair = std::make_unique<RepairGameObject>();
    repair->startRepair();
    QTRY_COMPARE_WITH_TIMEOUT(repair->progressValue(), 0.1, kLongMs);
    // Taken now, because the process can no longer be asked for it once the repair object is gone.
    const qint64 pid = repair->repairProcess()->processId();
    QVERIFY(pid > 0);
    repair.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY_WITH_TIMEOUT(!platform::processExists(static_cast<int>(pid)), kLongMs);
    // Its shipping child follows its parent.
    QTRY_VERIFY_WITH_TIMEOUT(!gameRunning(), kLongMs);
}

void TestRepairGameObject::quittingEndsTheRun()
{
    // The launcher quits (tray's Quit, SIGTERM) while the page shows and the object is
    // still there: the run ends all the same.
    setScript(kStart + "repair 0 0.1;stay");
    RepairGameObject repair;
    repair.startRepair();
    QTRY_COMPARE_WITH_TIMEOUT(repair.progressValue(), 0.1, kLongMs);
    const qint64 pid = repair.repairProcess()->processId();
    QVERIFY(pid > 0);
    // aboutToQuit is a private signal that code outside the application class cannot emit, but it
    // can be invoked by name. The application does not quit, so the waits below still work.
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    // The object is still in scope, so it is the signal that ended the run and not the destructor.
    QTRY_VERIFY_WITH_TIMEOUT(!platform::processExists(static_cast<int>(pid)), kLongMs);
    QTRY_VERIFY_WITH_TIMEOUT(!gameRunning(), kLongMs);
}

QTEST_MAIN(TestRepairGameObject)
#include "test-repair-game-object.moc"

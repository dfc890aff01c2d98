// The leftover-process cleaner against real stand-in game programs: a bootstrap program that
// starts a shipping program, which claims windows (or none) through the window record.
//
// The programs carry names of this test process's own (so a cleaner here never touches the
// stand-ins of a test running beside it), and the cleaner is built with small ages and
// intervals: minimum age 1 s, windowless age 3 s, scan interval 1 s, kill spacing 1 s.

#include "game-stub-fixture.h"
#include "test-env.h"

#include "common/Q7CleanThread.h"

#include <platform/process-windows.h>
#include <platform/processes.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <memory>

#include <unistd.h>

namespace {

const std::string kMainClass = "UnrealWindow";
const std::string kAuxClass = "Base_PowerMessageWindow";

// A stand-in started by the test, with its tree ended when the test is done.
struct Stub
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    ~Stub()
    {
        if (process->state() != QProcess::NotRunning) {
            platform::killProcessTree(static_cast<int>(process->processId()));
            process->waitForFinished(10000);
        }
    }
    int pid() const { return static_cast<int>(process->processId()); }
};

// The first child of pid whose name is `name`; 0 while there is none.
int childNamed(int pid, const QString &name)
{
    std::vector<platform::ProcessEntry> all;
    platform::listProcesses(&all);
    for (const platform::ProcessEntry &entry : all) {
        if (entry.parentPid == pid && QString::fromStdString(entry.name) == name)
            return entry.pid;
    }
    return 0;
}

} // namespace

class TestCleanThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endsExactlyTheLeftovers();
    void windowlessCopySurvivesUntilItsWindowlessAge();
    void leftoverEndedMeanwhileIsLeftAlone();
    void stopsPromptlyDuringAKillSpacing();
    void namesMissingStartNoWorker();
    void spacingIsClampedAndDefaulted();
    void entryPointsKeepOneCleaner();
    void ownProcessesAreNeverEnded();
    void windowRecordOfAnEarlierProcessDoesNotApply();

private:
    // Starts the bootstrap (optionally with the launcher's marker) whose shipping child runs
    // childSteps; returns the shipping child's pid (0 on failure).
    int startPair(Stub &stub, const QString &childSteps, const QStringList &bootArguments = {});
    // Starts the shipping program directly as a child of the test.
    int startOrphan(Stub &stub, const QString &steps);
    Q7CleanThread *newCleaner(int minimumAge = 1, int windowlessAge = 3, int spacing = 1);

    std::unique_ptr<TestEnv> env;
    QString gameDir;
    QString shippingName;
    QString bootName;
};

void TestCleanThread::initTestCase()
{
    env = std::make_unique<TestEnv>();
    const QString suffix = QString::number(::getpid());
    shippingName = QStringLiteral("Shipping-") + suffix + QStringLiteral(".exe");
    bootName = QStringLiteral("Boot-") + suffix + QStringLiteral(".exe");
    gameDir = QFileInfo(env->path()).canonicalFilePath() + QStringLiteral("/game");
    QVERIFY(gamestub::installProgram(gameDir, bootName));
    QVERIFY(gamestub::installProgram(gameDir, shippingName));
}

int TestCleanThread::startPair(Stub &stub, const QString &childSteps, const QStringList &bootArguments)
{
    QProcessEnvironment environment = gamestub::stubEnvironment(env->path() + QStringLiteral("/record.jsonl"));
    environment.insert(QStringLiteral("GAME_STUB_STEPS_MAIN"), QStringLiteral("spawn ") + shippingName + QStringLiteral(";stay"));
    environment.insert(QStringLiteral("GAME_STUB_STEPS_CHILD"), childSteps);
    stub.process->setProcessEnvironment(environment);
    stub.process->setProcessChannelMode(QProcess::ForwardedChannels);
    stub.process->start(gameDir + QLatin1Char('/') + bootName, bootArguments);
    if (!stub.process->waitForStarted(10000))
        return 0;
    int child = 0;
    QElapsedTimer timer;
    timer.start();
    while (!(child = childNamed(stub.pid(), shippingName)) && timer.elapsed() < 20000)
        QTest::qWait(50);
    return child;
}

int TestCleanThread::startOrphan(Stub &stub, const QString &steps)
{
    QProcessEnvironment environment = gamestub::stubEnvironment(env->path() + QStringLiteral("/record.jsonl"));
    environment.insert(QStringLiteral("GAME_STUB_STEPS_MAIN"), steps);
    stub.process->setProcessEnvironment(environment);
    stub.process->setProcessChannelMode(QProcess::ForwardedChannels);
    stub.process->start(gameDir + QLatin1Char('/') + shippingName, QStringList());
    return stub.process->waitForStarted(10000) ? stub.pid() : 0;
}

Q7CleanThread *TestCleanThread::newCleaner(int minimumAge, int windowlessAge, int spacing)
{
    return new Q7CleanThread(shippingName.toStdString(), bootName.toStdString(), kMainClass, kAuxClass, minimumAge,
                             windowlessAge, 1, spacing);
}

void TestCleanThread::endsExactlyTheLeftovers()
{
    Stub auxOnly, mainWindow, noWindow, launcherStarted, otherParent;
    const int auxPid = startPair(auxOnly, QStringLiteral("windows ") + QString::fromStdString(kAuxClass) + QStringLiteral(";stay"));
    const int mainPid = startPair(mainWindow, QStringLiteral("windows Base_PowerMessageWindow,UnrealWindow;stay"));
    const int noWindowPid = startPair(noWindow, QStringLiteral("stay"));
    const int markedPid = startPair(launcherStarted, QStringLiteral("windows Base_PowerMessageWindow;stay"),
                                    {QStringLiteral("-BootLauncherProcessName=kestrun.exe")});
    const int orphanPid = startOrphan(otherParent, QStringLiteral("windows Base_PowerMessageWindow;stay"));
    for (int pid : {auxPid, mainPid, noWindowPid, markedPid, orphanPid})
        QVERIFY(pid > 0);
    QTRY_COMPARE_WITH_TIMEOUT(platform::windowClassesOf(auxPid), std::vector<std::string>{kAuxClass}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(platform::windowClassesOf(mainPid).size(), std::size_t(2), 10000);

    std::unique_ptr<Q7CleanThread> cleaner(newCleaner());
    QVERIFY(cleaner->isRunning());
    // The auxiliary-window copy goes first; the windowless one once it is 3 s old.
    QTRY_VERIFY_WITH_TIMEOUT(!platform::processExists(auxPid), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!platform::processExists(noWindowPid), 30000);
    // Two more scans with their spacings, and the others still run.
    QTest::qWait(4000);
    QVERIFY(platform::processExists(mainPid));
    QVERIFY(platform::processExists(markedPid));
    QVERIFY(platform::processExists(orphanPid));
    // The bootstraps themselves are not the cleaner's business.
    QVERIFY(platform::processExists(auxOnly.pid()));
    QVERIFY(platform::processExists(noWindow.pid()));
}

void TestCleanThread::windowlessCopySurvivesUntilItsWindowlessAge()
{
    Stub auxOnly, noWindow;
    const int auxPid = startPair(auxOnly, QStringLiteral("windows ") + QString::fromStdString(kAuxClass) + QStringLiteral(";stay"));
    const int noWindowPid = startPair(noWindow, QStringLiteral("stay"));
    QVERIFY(auxPid > 0);
    QVERIFY(noWindowPid > 0);
    QTRY_COMPARE_WITH_TIMEOUT(platform::windowClassesOf(auxPid), std::vector<std::string>{kAuxClass}, 10000);

    // The windowless copy passes every other test: with a windowless age it has reached, it
    // is collected beside the auxiliary-window copy.
    const auto collected = [this](int windowlessAge) {
        std::vector<Q7CleanThread::Candidate> candidates;
        Q7CleanThread::CollectLeftoverProcesses(shippingName.toStdString(), bootName.toStdString(), kMainClass,
                                                kAuxClass, 1, windowlessAge, candidates);
        QList<int> pids;
        for (const Q7CleanThread::Candidate &candidate : candidates)
            pids << static_cast<int>(candidate.pid);
        std::sort(pids.begin(), pids.end());
        return pids;
    };
    QList<int> both{auxPid, noWindowPid};
    std::sort(both.begin(), both.end());
    QTRY_COMPARE_WITH_TIMEOUT(collected(0), both, 20000);
    // Younger than its windowless age, it is not.
    QCOMPARE(collected(3600), QList<int>{auxPid});
    std::uint64_t createTime = 0;
    QVERIFY(Q7CleanThread::GetProcessCreateTime(static_cast<std::uint32_t>(noWindowPid), &createTime));
    QVERIFY(!Q7CleanThread::IsWindowlessLeftover(static_cast<std::uint32_t>(noWindowPid), kMainClass, kAuxClass,
                                                 3600, &createTime));
    QVERIFY(Q7CleanThread::IsWindowlessLeftover(static_cast<std::uint32_t>(noWindowPid), kMainClass, kAuxClass, 0,
                                                &createTime));

    // A running cleaner with that age ends the auxiliary-window copy; the windowless one still
    // runs after that kill and after one more whole scan with its kills.
    std::unique_ptr<Q7CleanThread> cleaner(newCleaner(1, 3600, 1));
    QVERIFY(cleaner->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!platform::processExists(auxPid), 30000);
    cleaner->ExecFunc();
    QVERIFY(platform::processExists(noWindowPid));
    QVERIFY(platform::processExists(noWindow.pid()));
}

void TestCleanThread::leftoverEndedMeanwhileIsLeftAlone()
{
    Stub young;
    const int pid = startPair(young, QStringLiteral("windows Base_PowerMessageWindow;stay"));
    QVERIFY(pid > 0);

    // Younger than the minimum age: not a candidate.
    std::vector<Q7CleanThread::Candidate> candidates;
    Q7CleanThread::CollectLeftoverProcesses(shippingName.toStdString(), bootName.toStdString(), kMainClass, kAuxClass,
                                            3600, 3, candidates);
    QVERIFY(candidates.empty());

    // Old enough: a candidate, with the creation time its /proc entry gives.
    QTRY_VERIFY_WITH_TIMEOUT((candidates.clear(),
                              Q7CleanThread::CollectLeftoverProcesses(shippingName.toStdString(), bootName.toStdString(),
                                                                      kMainClass, kAuxClass, 1, 3, candidates),
                              candidates.size() == 1),
                             10000);
    QCOMPARE(candidates[0].pid, std::uint32_t(pid));
    std::uint64_t createTime = 0;
    QVERIFY(Q7CleanThread::GetProcessCreateTime(candidates[0].pid, &createTime));
    QCOMPARE(createTime, candidates[0].createTime);

    QVERIFY(Q7CleanThread::IsSameProcess(candidates[0]));
    // Its id taken over by a newer process: another creation time, so it is not the same.
    QVERIFY(!Q7CleanThread::IsSameProcess({candidates[0].pid, candidates[0].createTime + 1}));
    QVERIFY(!Q7CleanThread::IsSameProcess({candidates[0].pid, candidates[0].createTime - 1}));

    // Gone before its kill: the creation time cannot be read again, and nothing is ended.
    platform::killProcessTree(young.pid());
    young.process->waitForFinished(10000);
    QTRY_VERIFY_WITH_TIMEOUT(!platform::processExists(pid), 10000);
    QVERIFY(!Q7CleanThread::GetProcessCreateTime(candidates[0].pid, &createTime));
    QCOMPARE(createTime, std::uint64_t(0));
    QVERIFY(!Q7CleanThread::IsSameProcess(candidates[0]));
    QVERIFY(!Q7CleanThread::TerminateProcessByPID(candidates[0].pid));
}

void TestCleanThread::stopsPromptlyDuringAKillSpacing()
{
    Stub leftover;
    const int pid = startPair(leftover, QStringLiteral("windows Base_PowerMessageWindow;stay"));
    QVERIFY(pid > 0);
    QTest::qWait(1500);  // older than the minimum age: the first scan finds it
    auto *cleaner = newCleaner(1, 3, 60);
    QTest::qWait(1000);  // the worker now waits out the 60 s spacing
    QElapsedTimer timer;
    timer.start();
    delete cleaner;
    QVERIFY2(timer.elapsed() < 10000, "the destructor waited out the kill spacing");
    QVERIFY(platform::processExists(pid));
}

void TestCleanThread::namesMissingStartNoWorker()
{
    Q7CleanThread cleaner(std::string(), bootName.toStdString(), kMainClass, kAuxClass, 1, 3, 1, 1);
    QVERIFY(!cleaner.isRunning());
    QCOMPARE(cleaner.killSpacingMs(), 0);
}

void TestCleanThread::spacingIsClampedAndDefaulted()
{
    // A spacing from the server far beyond a day must not overflow into a negative wait.
    Q7CleanThread huge(shippingName.toStdString(), bootName.toStdString(), kMainClass, kAuxClass, 3600, 3600, 3600,
                       INT_MAX);
    QCOMPARE(huge.killSpacingMs(), 24 * 60 * 60 * 1000);
    QCOMPARE(huge.scanIntervalMs(), 3600 * 1000);
}

void TestCleanThread::entryPointsKeepOneCleaner()
{
    qCommon::stopCheckAbnormalProcess();  // none: nothing happens
    QVERIFY(!qCommon::abnormalProcessCleaner());

    qCommon::startCheckAbnormalProcess(0);
    const Q7CleanThread *first = qCommon::abnormalProcessCleaner();
    QVERIFY(first);
    QVERIFY(first->isRunning());
    QCOMPARE(first->killSpacingMs(), 10000);
    QCOMPARE(first->scanIntervalMs(), 10000);
    qCommon::startCheckAbnormalProcess(5);  // a second call changes nothing
    QCOMPARE(qCommon::abnormalProcessCleaner(), first);
    QCOMPARE(first->killSpacingMs(), 10000);
    qCommon::stopCheckAbnormalProcess();
    QVERIFY(!qCommon::abnormalProcessCleaner());

    qCommon::startCheckAbnormalProcess(-3);
    QCOMPARE(qCommon::abnormalProcessCleaner()->killSpacingMs(), 10000);
    qCommon::stopCheckAbnormalProcess();
    qCommon::startCheckAbnormalProcess(7);
    QCOMPARE(qCommon::abnormalProcessCleaner()->killSpacingMs(), 7000);
    qCommon::stopCheckAbnormalProcess();
    QVERIFY(!qCommon::abnormalProcessCleaner());
}

void TestCleanThread::ownProcessesAreNeverEnded()
{
    QVERIFY(!Q7CleanThread::TerminateProcessByPID(static_cast<std::uint32_t>(::getpid())));
    QVERIFY(!Q7CleanThread::TerminateProcessByPID(static_cast<std::uint32_t>(::getppid())));
    QVERIFY(!Q7CleanThread::TerminateProcessByPID(0));
    QVERIFY(!Q7CleanThread::IsProcessImageName(0, bootName.toStdString()));
    QVERIFY(Q7CleanThread::IsStartedByLauncher(0));  // unreadable counts as started by the launcher
    QVERIFY(!Q7CleanThread::IsElapsedSince(0, nullptr));
}

void TestCleanThread::windowRecordOfAnEarlierProcessDoesNotApply()
{
    // This process claims a window, then a record with another start time takes its place.
    QVERIFY(platform::setOwnWindowClasses({kMainClass}));
    QCOMPARE(platform::windowClassesOf(::getpid()), std::vector<std::string>{kMainClass});
    TestEnv::writeFile(env->sysroot() + QStringLiteral("/windows/") + QString::number(::getpid()), "1\nUnrealWindow\n");
    QVERIFY(platform::windowClassesOf(::getpid()).empty());
    QVERIFY(platform::setOwnWindowClasses({}));
    QVERIFY(platform::windowClassesOf(::getpid()).empty());
}

QTEST_GUILESS_MAIN(TestCleanThread)
#include "test-clean-thread.moc"

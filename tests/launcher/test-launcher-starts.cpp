// Starts through the real `launcher` of this build's kestrun, made to fail by the test
// faults (platform/stop-points.h) the way a broken build would: a new version whose page
// cannot be made, one that crashes after its first frame (once, and at every start), two
// starts at once right after and during an update, a root the player cannot write. Each ends
// with a window whose page was made, the working version on the disk, and the player's
// folders whole.

#include "launcher-root.h"

#include <platform/stop-points.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <memory>

using launcherroot::Installation;
using launcherroot::endProgramsBelow;
using launcherroot::runningBelow;

namespace {

const int kRunTimeoutMs = 240000;
const QByteArray kConfirmed = "start confirmed to the bootstrapper";

// An installation whose programs write what they say into one file.
struct Root : Installation
{
    QString log() const { return env.path() + "/programs.log"; }
    QByteArray logText() const
    {
        QFile file(log());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int confirmations() const { return logText().count(kConfirmed); }

    QStringList entries() const
    {
        return QDir(root).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    void startLauncher(QProcess &process, const QString &fault = QString()) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QString::fromLatin1(platform::kStopAtVariable));
        environment.remove(QString::fromLatin1(platform::kFaultVariable));
        if (!fault.isEmpty())
            environment.insert(QString::fromLatin1(platform::kFaultVariable), fault);
        // A confirmed version is on trial for a minute unless this shortens it.
        environment.insert("KESTRUN_TRIAL_MS", "5000");
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(log(), QIODevice::Append);
        process.setStandardErrorFile(log(), QIODevice::Append);
        process.start(root + "/launcher", QStringList());
        QVERIFY2(process.waitForStarted(kRunTimeoutMs), qPrintable(process.errorString()));
    }

    // Waits for a `launcher` to end: its exit code, -1 when it did not end normally.
    static int finish(QProcess &process)
    {
        if (process.state() != QProcess::NotRunning)
            process.waitForFinished(kRunTimeoutMs);
        if (process.state() != QProcess::NotRunning || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }

    // Runs `launcher` to its end.
    int run(const QString &fault = QString()) const
    {
        QProcess process;
        startLauncher(process, fault);
        return finish(process);
    }

    // The window of `version` runs (and nothing of another version).
    bool runs(const QString &version) const
    {
        return !runningBelow(root + '/' + version).isEmpty() && runningBelow(root).size() == runningBelow(root + '/' + version).size();
    }

    // The player quits the window: it ends the normal way.
    void quit() const { endProgramsBelow(root, SIGTERM); }
};

} // namespace

class TestLauncherStarts : public QObject
{
    Q_OBJECT

private slots:
    void pageThatCannotBeMadeFallsBack();
    void crashAfterFirstFrame_data();
    void crashAfterFirstFrame();
    void twoStartsAtOnce_data();
    void twoStartsAtOnce();
    void readOnlyRootStartsNewest();
};

// The new version's window comes up without its page (a module the page imports is
// missing): it never confirms, so the kept version takes its place and stays.
void TestLauncherStarts::pageThatCannotBeMadeFallsBack()
{
    Root root;
    root.addVersion("1.2.5");
    root.addVersion("1.2.6");

    QCOMPARE(root.run("main-page-missing@1.2.6"), 0);
    QVERIFY2(root.logText().contains("playing the fault main-page-missing"), root.logText().constData());
    QVERIFY(root.runs("1.2.5"));
    QCOMPARE(root.confirmations(), 1);
    QVERIFY(root.entries().contains("1.2.5"));
}

// A new version that crashes a second after its first frame: the start after it falls back
// to the kept version; tried again, a version that works from then on takes over, and one
// that crashes again is passed over from then on.
void TestLauncherStarts::crashAfterFirstFrame_data()
{
    QTest::addColumn<bool>("everyStart");
    QTest::newRow("once") << false;
    QTest::newRow("at every start") << true;
}

void TestLauncherStarts::crashAfterFirstFrame()
{
    QFETCH(bool, everyStart);
    Root root;
    root.addVersion("1.2.5");
    root.addVersion("1.2.6");
    const QString crash = "crash-after-first-frame@1.2.6";

    QCOMPARE(root.run(crash), 1);
    QCOMPARE(root.confirmations(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(runningBelow(root.root).isEmpty(), 30000);
    QCOMPARE(root.entries(), (QStringList{"1.2.5", "1.2.6", "launcher"}));

    const QString fault = everyStart ? crash : QString();
    QCOMPARE(root.run(fault), 0);
    QVERIFY(root.runs("1.2.5"));
    QCOMPARE(root.entries(), (QStringList{"1.2.5", "1.2.6", "launcher"}));
    root.quit();

    if (!everyStart) {
        QCOMPARE(root.run(fault), 0);
        QVERIFY(root.runs("1.2.6"));
        QCOMPARE(root.entries(), (QStringList{"1.2.6", "launcher"}));
        return;
    }
    QCOMPARE(root.run(fault), 1);
    QTRY_VERIFY_WITH_TIMEOUT(runningBelow(root.root).isEmpty(), 30000);
    for (int start = 0; start < 2; ++start) {
        QCOMPARE(root.run(fault), 0);
        QVERIFY(root.runs("1.2.5"));
        QCOMPARE(root.entries(), (QStringList{"1.2.5", "1.2.6", "launcher"}));
        root.quit();
    }
    QCOMPARE(root.confirmations(), 5);
    QCOMPARE(root.logText().count("playing the fault crash-after-first-frame"), 2);
}

// A double click: two `launcher` started at once, right after an update (the new version's
// first start) or while the running version updates (the pin and the update's record
// stand). The window that comes up is the one the player keeps: nothing ends it, and
// nothing of the update's is removed under it.
void TestLauncherStarts::twoStartsAtOnce_data()
{
    QTest::addColumn<bool>("duringUpdate");
    QTest::addColumn<int>("gapMs");
    for (const int gap : {0, 500, 1000, 1500, 2000})
        QTest::addRow("right after an update, %d ms apart", gap) << false << gap;
    for (const int gap : {0, 1000, 2000})
        QTest::addRow("during an update, %d ms apart", gap) << true << gap;
}

void TestLauncherStarts::twoStartsAtOnce()
{
    QFETCH(bool, duringUpdate);
    QFETCH(int, gapMs);
    Root root;
    root.addVersion("1.2.5");
    QStringList expected{"1.2.6", "launcher"};
    if (duringUpdate) {
        // The running version has begun its update: its pin, its record and the new
        // version directory stand.
        QCOMPARE(root.run(), 0);
        QVERIFY(root.runs("1.2.5"));
        TestEnv::writeFile(root.root + "/version.txt", "1.2.5");
        TestEnv::writeFile(root.root + "/launcher-update.txt", "state=moving\n");
        expected = QStringList{"1.2.5", "1.2.6", "launcher", "launcher-update.txt", "version.txt"};
    }
    root.addVersion("1.2.6");
    const QList<qint64> before = runningBelow(root.root);

    QProcess first;
    QProcess second;
    root.startLauncher(first);
    QTest::qWait(gapMs);
    root.startLauncher(second);
    QCOMPARE(Root::finish(first), 0);
    QCOMPARE(Root::finish(second), 0);
    const QByteArray log = root.logText();
    QVERIFY2(!log.contains("ending it"), log.constData());
    QCOMPARE(root.entries(), expected);
    const QList<qint64> after = runningBelow(root.root);
    QCOMPARE(after.size(), 1);
    if (duringUpdate) {
        QCOMPARE(after, before);
    } else {
        QVERIFY(root.runs("1.2.6"));
        QCOMPARE(root.confirmations(), 1);
    }
}

// A root the player cannot write (an administrator's installation): the newest version
// confirms without writing there, runs, and is never ended; the other version stays, since
// nothing can be removed.
void TestLauncherStarts::readOnlyRootStartsNewest()
{
    Root root;
    root.addVersion("1.2.5");
    root.addVersion("1.2.6");
    const QStringList dirs{root.root + "/1.2.5", root.root + "/1.2.6", root.root};
    const auto writable = qScopeGuard([&dirs] { QProcess::execute("chattr", QStringList{"-i"} + dirs); });
    if (QProcess::execute("chattr", QStringList{"+i"} + dirs) != 0)
        QSKIP("chattr +i is not available here (it needs root and a file system that has it)");
    QVERIFY(!QFile(root.root + "/probe").open(QIODevice::WriteOnly));

    for (int start = 1; start <= 2; ++start) {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(root.run(), 0);
        QVERIFY(root.runs("1.2.6"));
        QCOMPARE(root.confirmations(), start);
        QCOMPARE(root.entries(), (QStringList{"1.2.5", "1.2.6", "launcher"}));
        // Confirmed, it was not left waiting for the end of the wait for its confirmation.
        QVERIFY2(timer.elapsed() < 55000, qPrintable(QString::number(timer.elapsed())));
        root.quit();
    }
}

QTEST_GUILESS_MAIN(TestLauncherStarts)
#include "test-launcher-starts.moc"

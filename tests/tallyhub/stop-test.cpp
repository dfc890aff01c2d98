// stop(): its own process, since a stopped worker never runs again. Links the shared
// library, the way the launcher uses it.

#include "capture.h"
#include "worker-gate.h"

#include <tallyhub.h>
#include <test-env.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

std::atomic<int> hookCalls{0};

void countingHook(const QString &, const QString &, const QString &) { ++hookCalls; }

} // namespace

class StopTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MessageLog::install();
        tallyhub::HttpInfo info;
        info.host = QStringLiteral("http://127.0.0.1:9");
        tallyhub::ins().resetInfo(info);
        tallyhub::_curlfunc = &countingHook;
        tallyhub::ins().report(QStringLiteral("before"), 0, QString());
        QTRY_COMPARE(hookCalls.load(), 1);
    }

    // The worker is held in its event loop with three steps' worth of events queued behind
    // it; stop must return within its limit and nothing may be sent afterwards, not even by
    // a step that was already posted when stop was called.
    void stopDropsQueuedEvents()
    {
        WorkerGate gate;
        for (int i = 0; i < 3; ++i)
            tallyhub::ins().report(QStringLiteral("queued"), i, QString());

        QElapsedTimer clock;
        clock.start();
        tallyhub::ins().stop();  // the worker stays held: stop gives up after its limit
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 1500 && elapsed < 10000, qPrintable(QString::number(elapsed)));
        QVERIFY(MessageLog::contains(QStringLiteral("tallyhub remainder report: 3")));

        gate.release();  // the pending step now runs, finds the library stopped, and the loop ends
        tallyhub::ins().report(QStringLiteral("after"), 0, QString());
        tallyhub::ins().reportUI("m", "p", tallyhub::Click, "e", "1", "", -1);
        QTest::qWait(1000);
        QCOMPARE(hookCalls.load(), 1);
    }

    void stopReturnsOnceWorkerEnded()
    {
        // A second stop finds the worker gone and returns at once.
        QElapsedTimer clock;
        clock.start();
        tallyhub::ins().stop();
        QVERIFY(clock.elapsed() < 1500);
        QVERIFY(MessageLog::contains(QStringLiteral("tallyhub remainder report: 5")));
        QCOMPARE(hookCalls.load(), 1);
    }

    // A worker that never comes back from its step (a stuck transport hook) holds up neither
    // stop() nor the end of the application: the program ends within its bounds, the
    // worker left to the process's end.
    void applicationEndsWithItsWorkerHeld()
    {
        QProcess program;
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tallyhub-held-worker"), QStringList());
        QVERIFY(program.waitForStarted(30000));
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (!out.contains("worker held") && program.state() == QProcess::Running && clock.elapsed() < 60000) {
            program.waitForReadyRead(100);
            out += program.readAllStandardOutput();
        }
        QVERIFY2(out.contains("worker held"), out.constData());
        clock.restart();
        const bool ended = program.waitForFinished(60000);
        if (!ended) {
            program.kill();
            program.waitForFinished(10000);
        }
        const QByteArray err = program.readAllStandardError();
        QVERIFY2(ended, "the program did not end with its telemetry worker held");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(err.contains("tallyhub worker still in a step at the end of the application"), err.constData());
        qInfo() << "ended" << clock.elapsed() << "ms after the worker was held";
    }

private:
    TestEnv m_env;
};

QTEST_GUILESS_MAIN(StopTest)
#include "stop-test.moc"

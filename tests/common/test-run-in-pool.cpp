// Work on the thread pool with its answer on the caller's thread: the result arrives on
// the context's thread, a gone context gets nothing, and many runs each answer once.

#include "common/run-in-pool.h"

#include <QAtomicInt>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

class TestRunInPool : public QObject
{
    Q_OBJECT

private slots:
    void resultOnTheContextThread()
    {
        QObject context;
        QThread *poolThread = nullptr;
        QThread *answerThread = nullptr;
        int answer = 0;
        qCommon::runInPool(
            &context,
            [&poolThread] {
                poolThread = QThread::currentThread();
                return 42;
            },
            [&](int result) {
                answerThread = QThread::currentThread();
                answer = result;
            });
        QTRY_COMPARE_WITH_TIMEOUT(answer, 42, 30000);
        QCOMPARE(answerThread, QThread::currentThread());
        QVERIFY(poolThread != QThread::currentThread());
    }

    void goneContextGetsNothing()
    {
        QSemaphore release;
        QAtomicInt finished = 0;
        bool answered = false;
        auto *context = new QObject;
        qCommon::runInPool(
            context,
            [&release, &finished] {
                release.acquire();  // held until the context is gone
                finished.storeRelease(1);
                return QStringLiteral("late");
            },
            [&answered](const QString &) { answered = true; });
        delete context;
        release.release();
        QTRY_COMPARE_WITH_TIMEOUT(finished.loadAcquire(), 1, 30000);
        // Whatever was posted for the gone watcher has had its chance to run.
        QTest::qWait(100);
        QCoreApplication::sendPostedEvents();
        QVERIFY(!answered);
    }

    void eachRunAnswersOnce()
    {
        QObject context;
        QList<int> answers;
        for (int i = 0; i < 50; ++i)
            qCommon::runInPool(&context, [i] { return i * i; }, [&answers](int result) { answers << result; });
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 50, 30000);
        QTest::qWait(50);
        QCOMPARE(answers.size(), 50);
        std::sort(answers.begin(), answers.end());
        for (int i = 0; i < 50; ++i)
            QCOMPARE(answers.at(i), i * i);
    }

    // The watchers are the context's children until they have answered, then deleted.
    void watchersDoNotPileUp()
    {
        QObject context;
        int answered = 0;
        for (int i = 0; i < 5; ++i)
            qCommon::runInPool(&context, [] { return true; }, [&answered](bool) { ++answered; });
        QTRY_COMPARE_WITH_TIMEOUT(answered, 5, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(context.children().size(), 0, 30000);
    }
};

QTEST_GUILESS_MAIN(TestRunInPool)
#include "test-run-in-pool.moc"

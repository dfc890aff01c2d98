// Local waits of the start-up: they end when their thing comes, at their deadline, and at
// once when the application is asked to end, which is kept for the application's event
// loop. The quit comes last: it holds for the rest of the process.

#include "common/config/app-config.h"
#include "common/language-settle.h"
#include "common/local-wait.h"

#include "request/request-fixture.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

class TestLocalWait : public QObject
{
    Q_OBJECT
private slots:
    void endsWhenItsThingComes();
    void endsAtItsDeadline();
    void languageStepEndsWhenTheApplicationIsAskedToEnd();
};

void TestLocalWait::endsWhenItsThingComes()
{
    QEventLoop loop;
    bool done = false;
    QTimer::singleShot(100, &loop, [&] {
        done = true;
        loop.quit();
    });
    QCOMPARE(qCommon::waitLocally(loop, [&] { return done; }, QDeadlineTimer(60000)), qCommon::LocalWaitEnd::Done);
    QVERIFY(!qCommon::quitRequested());
}

void TestLocalWait::endsAtItsDeadline()
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(qCommon::waitLocally(loop, [] { return false; }, QDeadlineTimer(300)), qCommon::LocalWaitEnd::TimedOut);
    QVERIFY(clock.elapsed() >= 250);
    QVERIFY(!qCommon::quitRequested());
}

// The location service never answers, and the application is asked to end (by Qt itself,
// as at log-out) while the language step waits: the step ends at once with the fallback
// language and asks nothing more; every later wait ends at once, without serving a single
// event; and the application's event loop ends at once.
void TestLocalWait::languageStepEndsWhenTheApplicationIsAskedToEnd()
{
    RequestFixture f;
    QVERIFY(f.ready());
    QVERIFY(f.bff->script({{"method", "POST"}, {"path", "/v1/common/ip/locate"}, {"silence", true}}));
    QVERIFY(qCommon::setConfigValue("Preference", "language", -1));
    QTimer::singleShot(300, [] { QCoreApplication::quit(); });

    QElapsedTimer clock;
    clock.start();
    const QString language = qCommon::settleLanguage();
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(language, QString("en"));
    QCOMPARE(qCommon::getConfigInt("Preference", "language"), 4);
    QVERIFY(f.bff->requests("/v1/user/resource_entry").isEmpty());
    QVERIFY(qCommon::quitRequested());

    bool served = false;
    QTimer::singleShot(0, [&served] { served = true; });
    QEventLoop loop;
    clock.restart();
    QCOMPARE(qCommon::waitLocally(loop, [] { return false; }, QDeadlineTimer(60000)),
             qCommon::LocalWaitEnd::Quitting);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!served);

    clock.restart();
    QCOMPARE(qCommon::execApplication(), 0);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestLocalWait)
#include "test-local-wait.moc"

#include "common/request/http-helper.h"
#include "common/request/request-result.h"

#include "request-fixture.h"

#include <wirelane.h>

#include <QtTest>

// The request layer's waits: 5 s for the device id, 15 s for the others that take one,
// none for the risk start-up request (Qt's coarse timers may end a wait up to 5% early).
// All run at once, so the test lasts about 18 s.
class TestRequestTimeouts : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void waitsOfEachKind();
    void noReplyAfterTheReceiverIsGone();

private:
    std::unique_ptr<RequestFixture> f;
};

void TestRequestTimeouts::init()
{
    f = std::make_unique<RequestFixture>();
    QVERIFY(f->ready());
}

void TestRequestTimeouts::cleanup()
{
    f.reset();
}

void TestRequestTimeouts::waitsOfEachKind()
{
    QVERIFY(f->risk->script({{"method", "POST"}, {"path", "/v1/risk/hd/get"}, {"silence", true}}));
    QVERIFY(f->bff->script({{"method", "POST"}, {"path", "/v1/common/ip/locate"}, {"silence", true}}));
    QVERIFY(f->risk->script({{"method", "POST"}, {"path", "/v1/risk/biz/init"}, {"delay", 17}}));

    ReplyCollector doid, locate, riskInit;
    qRequest::requestDoid("OFFERED", &doid, doid.callback());
    qRequest::locateIp(&locate, locate.callback());
    qRequest::requestRiskBizInit(&riskInit, riskInit.callback());

    const Reply doidReply = doid.wait(30000);
    QVERIFY(doidReply.arrived);
    QCOMPARE(doidReply.code, int(wirelane::CodeTimeout));
    QVERIFY2(doidReply.elapsedMs >= 4500 && doidReply.elapsedMs < 14000, qPrintable(QString::number(doidReply.elapsedMs)));
    QVERIFY(!RequestResult(doidReply.code, doidReply.body).isOk());

    const Reply locateReply = locate.wait(40000);
    QVERIFY(locateReply.arrived);
    QCOMPARE(locateReply.code, int(wirelane::CodeTimeout));
    QVERIFY2(locateReply.elapsedMs >= 13500, qPrintable(QString::number(locateReply.elapsedMs)));

    // No time-out: the slow answer still arrives.
    const Reply riskReply = riskInit.wait(60000);
    QVERIFY(riskReply.arrived);
    QCOMPARE(riskReply.code, 200);
    QVERIFY(RequestResult(riskReply.code, riskReply.body).isOk());

    QTest::qWait(200);
    QCOMPARE(doid.count(), 1);
    QCOMPARE(locate.count(), 1);
    QCOMPARE(riskInit.count(), 1);
}

void TestRequestTimeouts::noReplyAfterTheReceiverIsGone()
{
    QVERIFY(f->bff->script({{"method", "POST"}, {"path", "/v1/user/common/init"}, {"delay", 1}}));
    int calls = 0;
    auto *receiver = new QObject;
    qRequest::requestUserCommonInit(receiver, [&calls](int, QByteArray) { ++calls; });
    delete receiver;
    QTest::qWait(2500);
    QCOMPARE(calls, 0);
}

QTEST_GUILESS_MAIN(TestRequestTimeouts)
#include "test-request-timeouts.moc"

#include "common/request/request-result.h"

#include "test-env.h"

#include <QJsonObject>
#include <QTranslator>
#include <QtTest>

class TestRequestResult : public QObject
{
    Q_OBJECT
private slots:
    void envelope_data();
    void envelope();
    void errorText();
    void downloadErrorText_data();
    void downloadErrorText();
    void networkTextIsTranslated();
};

void TestRequestResult::envelope_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("requestId");
    QTest::addColumn<QJsonValue>("data");

    const QJsonValue null(QJsonValue::Null);
    QTest::newRow("success") << 200 << QByteArray(R"({"code":0,"data":{"ccr":true}})")
                             << true << 0 << QString() << QString() << QJsonValue(QJsonObject{{"ccr", true}});
    QTest::newRow("all members") << 200 << QByteArray(R"({"code":0,"info":"success","data":[1],"request_id":"r1"})")
                                 << true << 0 << "success" << "r1" << QJsonValue(QJsonArray{1});
    QTest::newRow("service refusal") << 200 << QByteArray(R"({"code":1001,"info":"busy","request_id":"r2"})")
                                     << false << 1001 << "busy" << "r2" << null;
    QTest::newRow("empty body") << 200 << QByteArray() << false << 9994 << "Data format error" << QString() << null;
    QTest::newRow("bare number") << 200 << QByteArray("5") << false << 9994 << "Data format error" << QString() << null;
    QTest::newRow("garbage") << 200 << QByteArray("garbage") << false << 9994 << "Data format error" << QString() << null;
    QTest::newRow("html error page") << 200 << QByteArray("<html>oops</html>") << false << 9994 << "Data format error"
                                     << QString() << null;
    QTest::newRow("array") << 200 << QByteArray("[1,2]") << false << 200 << QString() << QString() << null;
    QTest::newRow("object without code") << 200 << QByteArray("{}") << false << 200 << QString() << QString() << null;
    QTest::newRow("code as text") << 200 << QByteArray(R"({"code":"0"})") << true << 0 << QString() << QString() << null;
    QTest::newRow("non-text info and id") << 200 << QByteArray(R"({"code":3,"info":7,"request_id":9})")
                                          << false << 3 << QString() << QString() << null;
    QTest::newRow("explicit null data") << 200 << QByteArray(R"({"code":0,"data":null})")
                                        << true << 0 << QString() << QString() << null;
    QTest::newRow("404 ignores body") << 404 << QByteArray(R"({"code":0,"data":{"x":1}})")
                                      << false << 404 << "Failed By NetError" << QString() << null;
    QTest::newRow("time-out") << 9995 << QByteArray() << false << 9995 << "Failed By NetError" << QString() << null;
}

void TestRequestResult::envelope()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const RequestResult result(status, body);
    QTEST(result.isOk(), "ok");
    QTEST(result.code(), "code");
    QTEST(result.info(), "info");
    QTEST(result.requestId(), "requestId");
    QTEST(result.data(), "data");
}

void TestRequestResult::errorText()
{
    QCOMPARE(RequestResult(200, R"({"code":1001,"info":"busy"})").errorText(), QString("[1001] busy"));
    QCOMPARE(RequestResult(200, "").errorText(), QString("[9994] Data format error"));
}

void TestRequestResult::downloadErrorText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("local file") << 9994 << "Launcher Download Failed";
    QTest::newRow("cancelled") << 9997 << "Failed By NetError";
    QTest::newRow("server error") << 500 << "Failed By NetError";
}

void TestRequestResult::downloadErrorText()
{
    QFETCH(int, code);
    QTEST(RequestResult::downloadErrorText(code), "text");
}

void TestRequestResult::networkTextIsTranslated()
{
    QTranslator translator;
    QVERIFY(translator.load(":/qm/en.qm"));
    QCoreApplication::installTranslator(&translator);
    QCOMPARE(RequestResult(502, "").info(),
             QString("Network connection error. Please check your network connection and try again."));
    QCOMPARE(RequestResult::downloadErrorText(9994), QString("Download failed. Please try again."));
    // Left untranslated on purpose.
    QCOMPARE(RequestResult(200, "x").info(), QString("Data format error"));
    QCoreApplication::removeTranslator(&translator);
}

QTEST_GUILESS_MAIN(TestRequestResult)
#include "test-request-result.moc"

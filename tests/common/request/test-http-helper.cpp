#include "common/config/app-config.h"
#include "common/request/http-helper.h"
#include "common/language-data.h"
#include "common/request/request-result.h"

#include "request-fixture.h"

#include <tallyhub.h>
#include <wirelane.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QtTest>

#include <functional>
#include <map>

namespace {

using Send = std::function<void(QObject *, qRequest::Callback)>;

QJsonObject lastRequest(OperatorService &service, const QString &path)
{
    const QJsonArray seen = service.requests(path);
    return seen.isEmpty() ? QJsonObject() : seen.last().toObject();
}

} // namespace

class TestHttpHelper : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void requests_data();
    void requests();
    void patchListWithUnsetAuditRegionSendsMinusOne();
    void initConfigHandsOverRecordsAndLanguage();
    void hostEnvironment_data();
    void hostEnvironment();
    void hostListOfWrongLengthLeavesThatMapEmpty();
    void resetDoidStoresAndSendsTheId();
    void uploadFileSendsTheLocalFileWhateverTheForm();
    void envelopeOverTheWire_data();
    void envelopeOverTheWire();
    void contentHeadAndDownload();
    void oversizedReplyIsANetworkError();
    void loggableBodyIsCut_data();
    void loggableBodyIsCut();

private:
    Reply send(const Send &call, int timeoutMs = 30000);
    std::unique_ptr<RequestFixture> f;
};

void TestHttpHelper::init()
{
    f = std::make_unique<RequestFixture>();
    QVERIFY(f->ready());
    tallyhub::ChannelInfo channel;
    channel.adplatid = "ad-77";
    tallyhub::ins().resetChannelInfo(channel);
}

void TestHttpHelper::cleanup()
{
    f.reset();
}

Reply TestHttpHelper::send(const Send &call, int timeoutMs)
{
    ReplyCollector collector;
    call(&collector, collector.callback());
    // Never inside the call: the reply comes later, from the event loop.
    if (collector.reply().arrived)
        return Reply();
    return collector.wait(timeoutMs);
}

void TestHttpHelper::requests_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("riskHost");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QJsonObject>("body");

    // Device values are filled in by the test itself, inside its private world.
    const QString deviceId = "$DEVICE_ID";
    const QString information = "$DEVICE_INFORMATION";

    QTest::newRow("common init") << "requestUserCommonInit" << false << "/v1/user/common/init" << "0" << QJsonObject();
    QTest::newRow("risk init") << "requestRiskBizInit" << true << "/v1/risk/biz/init" << "0" << QJsonObject();
    QTest::newRow("ip locate") << "locateIp" << false << "/v1/common/ip/locate" << "0" << QJsonObject();
    QTest::newRow("language entry")
        << "requestResourceEntry:Launcher_Lang" << false << "/v1/user/resource_entry" << "1"
        << QJsonObject{{"entry_scene_code", "Launcher_GamePage"}, {"resource_entry_code", "Launcher_Lang"},
                       {"country_code", "CN"}, {"adplatid", "ad-77"}};
    QTest::newRow("news entries")
        << "requestResourceEntry:" << false << "/v1/user/resource_entry" << "1"
        << QJsonObject{{"entry_scene_code", "Launcher_GamePage"}, {"resource_entry_code", ""},
                       {"country_code", "CN"}, {"adplatid", "ad-77"}};
    QTest::newRow("device id")
        << "requestDoid" << true << "/v1/risk/hd/get" << "1"
        << QJsonObject{{"third_device_id", QJsonObject{{"sdk_DOID", "OFFERED-DOID"}}}, {"information", information}};
    QTest::newRow("parameter") << "requestGameconfigParameter" << false << "/v1/accessories/gameconfig/parameter" << "1"
                               << QJsonObject{{"key", "cleanup_leftover_processes"}};
    QTest::newRow("audit patch list") << "requestAuditPatchList" << false << "/v1/accessories/gameconfig/patchlist" << "1"
                                      << QJsonObject{{"build", "b-17"}, {"apk_version", "1.0.3"}};
    QTest::newRow("patch list, audit values") << "requestPatchList:audit" << false << "/v1/accessories/gameconfig/patchlist"
                                              << "1" << QJsonObject{{"channel", "7"}, {"region", 5}, {"env", "audit"}};
    QTest::newRow("patch list, core values") << "requestPatchList" << false << "/v1/accessories/gameconfig/patchlist"
                                             << "1" << QJsonObject{{"channel", "7"}, {"region", 3}, {"env", "prod"}};
    QTest::newRow("launcher update")
        << "checkLauncherPkgUpdate" << false << "/v1/accessories/gameconfig/checklauncherpkgupdate" << "1"
        << QJsonObject{{"launcher_app_id", "1001"}, {"launcher_client_id", "2001"}, {"version", "1.2.5"}};
    QTest::newRow("log upload slot") << "requestLogUploadUrl" << false << "/v1/user/oss/acquire" << "1"
                                     << QJsonObject{{"channel_id", "launcher_log"}, {"device_id", deviceId}, {"ext", "zip"}};
    QTest::newRow("login") << "login" << false << "/v1/user/login" << "1"
                           << QJsonObject{{"account", "tester"}, {"password", "tester123"}};
    QTest::newRow("login verify") << "loginVerify" << false << "/v1/user/login/verify" << "1"
                                  << QJsonObject{{"nid", "100001"}, {"token", "t0k3n"}};
}

void TestHttpHelper::requests()
{
    QFETCH(QString, call);
    QFETCH(bool, riskHost);
    QFETCH(QString, path);
    QFETCH(QString, flag);
    QFETCH(QJsonObject, body);

    tallyhub &telemetry = tallyhub::ins();
    const QString deviceId = telemetry.vornaDeviceId();
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.value() == QJsonValue("$DEVICE_ID"))
            it.value() = deviceId;
        else if (it.value() == QJsonValue("$DEVICE_INFORMATION"))
            it.value() = QJsonObject{
                {"os", "pc"}, {"device_id", deviceId}, {"board_id", telemetry.boardId()},
                {"guid", telemetry.machineGuid()}, {"mac_address", telemetry.macAddress()},
                {"hd_serial_number", telemetry.hdSerialNumber()}, {"cpu_id", telemetry.cpuId()},
                {"product_id_pc", telemetry.productId()}, {"vorna_device_pc", deviceId}};
    }

    const std::map<QString, Send> calls = {
        {"requestUserCommonInit", qRequest::requestUserCommonInit},
        {"requestRiskBizInit", qRequest::requestRiskBizInit},
        {"locateIp", qRequest::locateIp},
        {"requestResourceEntry:Launcher_Lang",
         [](QObject *r, qRequest::Callback c) { qRequest::requestResourceEntry("Launcher_Lang", r, c); }},
        {"requestResourceEntry:", [](QObject *r, qRequest::Callback c) { qRequest::requestResourceEntry("", r, c); }},
        {"requestDoid", [](QObject *r, qRequest::Callback c) { qRequest::requestDoid("OFFERED-DOID", r, c); }},
        {"requestGameconfigParameter", qRequest::requestGameconfigParameter},
        {"requestAuditPatchList", qRequest::requestAuditPatchList},
        {"requestPatchList:audit", [](QObject *r, qRequest::Callback c) { qRequest::requestPatchList(true, r, c); }},
        {"requestPatchList", [](QObject *r, qRequest::Callback c) { qRequest::requestPatchList(false, r, c); }},
        {"checkLauncherPkgUpdate", qRequest::checkLauncherPkgUpdate},
        {"requestLogUploadUrl", qRequest::requestLogUploadUrl},
        {"login", [](QObject *r, qRequest::Callback c) { qRequest::login("tester", "tester123", r, c); }},
        {"loginVerify", [](QObject *r, qRequest::Callback c) { qRequest::loginVerify("100001", "t0k3n", r, c); }},
    };

    const Reply reply = send(calls.at(call));
    QVERIFY2(reply.arrived, "no reply");
    QCOMPARE(reply.code, 200);

    OperatorService &target = riskHost ? *f->risk : *f->bff;
    OperatorService &other = riskHost ? *f->bff : *f->risk;
    QCOMPARE(target.requests(path).size(), 1);
    QCOMPARE(other.requests().size(), 0);
    const QJsonObject request = lastRequest(target, path);
    QCOMPARE(request.value("method").toString(), QString("POST"));
    QCOMPARE(OperatorService::header(request, "X-Flag"), flag);
    QCOMPARE(OperatorService::header(request, "Content-Type"), QString("application/json"));
    QCOMPARE(request.value("json").toObject(), body);
}

void TestHttpHelper::patchListWithUnsetAuditRegionSendsMinusOne()
{
    f->audit = GameAuditConfig();
    f->apply();
    const Reply reply = send([](QObject *r, qRequest::Callback c) { qRequest::requestPatchList(true, r, c); });
    QVERIFY(reply.arrived);
    const QJsonObject body = lastRequest(*f->bff, "/v1/accessories/gameconfig/patchlist").value("json").toObject();
    QVERIFY(body.value("region").isDouble());
    QCOMPARE(body.value("region").toInt(), -1);
    QCOMPARE(body.value("env").toString(), QString());
}

void TestHttpHelper::initConfigHandsOverRecordsAndLanguage()
{
    QCOMPARE(qRequest::configChannel(), QString("7"));
    const AppConfig config = wirelane::configInfo();
    QCOMPARE(config.appKey, QString("prod-app-key-2"));
    QCOMPARE(config.aesKey, QString("2123456789abcdef0123456789abcdef"));
    QCOMPARE(config.version, QString("1.2.5"));
    QCOMPARE(config.computerName, tallyhub::ins().computerName());
    QCOMPARE(config.systemSoftware, tallyhub::ins().systemSoftware());

    QVERIFY(send(qRequest::locateIp).arrived);
    QJsonObject request = lastRequest(*f->bff, "/v1/common/ip/locate");
    QCOMPARE(OperatorService::header(request, "X-App-Id"), QString("10086"));
    QCOMPARE(OperatorService::header(request, "X-Client-Id"), QString("70001"));
    QCOMPARE(OperatorService::header(request, "X-Sdk-Channel"), QString("7"));
    QCOMPARE(OperatorService::header(request, "X-Version"), QString("1.2.5"));
    QCOMPARE(OperatorService::header(request, "X-Language"), QString("en"));
    QCOMPARE(OperatorService::header(request, "X-Device-Id"), tallyhub::ins().vornaDeviceId());

    // The second call after the language step hands over the settled language.
    qCommon::setCurrentLanguage("jp");
    qRequest::initConfig();
    qCommon::setCurrentLanguage("en");
    QVERIFY(send(qRequest::locateIp).arrived);
    request = lastRequest(*f->bff, "/v1/common/ip/locate");
    QCOMPARE(OperatorService::header(request, "X-Language"), QString("jp"));
}

void TestHttpHelper::hostEnvironment_data()
{
    QTest::addColumn<int>("hostEnv");
    QTest::addColumn<int>("servedEnv");
    QTest::newRow("below range") << -1 << 2;
    QTest::newRow("above range") << 3 << 2;
    QTest::newRow("development") << 0 << 0;
    QTest::newRow("test") << 1 << 1;
}

void TestHttpHelper::hostEnvironment()
{
    QFETCH(int, hostEnv);
    QFETCH(int, servedEnv);
    // Only the served environment's entry reaches the service; the others lead nowhere.
    QStringList hosts{"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9"};
    hosts[servedEnv] = f->bff->baseUrl();
    f->core.hostEnv = hostEnv;
    f->core.bffHost = hosts;
    f->apply();
    qRequest::initConfig();

    const Reply reply = send(qRequest::requestUserCommonInit);
    QVERIFY(reply.arrived);
    QCOMPARE(reply.code, 200);
    QCOMPARE(f->bff->requests("/v1/user/common/init").size(), 1);
}

void TestHttpHelper::hostListOfWrongLengthLeavesThatMapEmpty()
{
    f->core.bffHost = QStringList{f->bff->baseUrl(), f->bff->baseUrl()};
    f->apply();
    QTest::ignoreMessage(QtWarningMsg, "host error. 2");
    qRequest::initConfig();
    QVERIFY(wirelane::configInfo().bffHost.isEmpty());
    QCOMPARE(wirelane::configInfo().riskHost.value(2), f->risk->baseUrl());

    const Reply account = send(qRequest::requestUserCommonInit);
    QVERIFY(account.arrived);
    QCOMPARE(account.code, int(wirelane::CodeNoHost));
    QVERIFY(!RequestResult(account.code, account.body).isOk());
    QCOMPARE(f->bff->requests().size(), 0);

    const Reply risk = send(qRequest::requestRiskBizInit);
    QVERIFY(risk.arrived);
    QCOMPARE(risk.code, 200);
}

void TestHttpHelper::resetDoidStoresAndSendsTheId()
{
    qRequest::resetDoid("SETTLED-DOID-1");
    QCOMPARE(qCommon::readDoid(), QString("SETTLED-DOID-1"));
    QVERIFY(send(qRequest::requestRiskBizInit).arrived);
    QCOMPARE(OperatorService::header(lastRequest(*f->risk, "/v1/risk/biz/init"), "X-Doid"), QString("SETTLED-DOID-1"));
}

void TestHttpHelper::uploadFileSendsTheLocalFileWhateverTheForm()
{
    const Reply slot = send(qRequest::requestLogUploadUrl);
    QVERIFY(slot.arrived);
    const RequestResult result(slot.code, slot.body);
    QVERIFY2(result.isOk(), qPrintable(result.errorText()));
    const QJsonObject data = result.data().toObject();
    QJsonObject params = data.value("params").toObject();
    QVERIFY(!params.isEmpty());
    // A service that names a local file of its choice must not get it.
    params.insert("filePath", "/etc/passwd");

    const QByteArray archive = QByteArray("PK\x03\x04", 4) + QByteArray(4096, 'z');
    const QString archivePath = TestEnv::writeFile(f->env->path() + "/" + result.requestId() + ".zip", archive);
    const Reply upload = send([&](QObject *r, qRequest::Callback c) {
        qRequest::uploadFile(data.value("address").toString(), params, archivePath, r, c);
    });
    QVERIFY(upload.arrived);
    QCOMPARE(upload.code, 200);

    const QJsonArray uploads = RequestFixture::controlGet(*f->bff, "/__control/uploads").value("uploads").toArray();
    QCOMPARE(uploads.size(), 1);
    const QJsonObject received = uploads.first().toObject();
    QCOMPARE(received.value("md5").toString(),
             QString(QCryptographicHash::hash(archive, QCryptographicHash::Md5).toHex()));
    QCOMPARE(received.value("size").toInt(), archive.size());
    QCOMPARE(received.value("log_id").toString(), result.requestId());
    QVERIFY(!received.value("fields").toArray().contains("filePath"));
}

void TestHttpHelper::envelopeOverTheWire_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("info");

    QTest::newRow("code 0") << QJsonObject{{"json", QJsonObject{{"code", 0}, {"data", QJsonObject{{"ccr", false}}}}}}
                            << true << 0 << QString();
    QTest::newRow("body code") << QJsonObject{{"json", QJsonObject{{"code", 1001}, {"info", "busy"}}}}
                               << false << 1001 << "busy";
    QTest::newRow("not JSON") << QJsonObject{{"raw", "<html>gateway</html>"}} << false << 9994 << "Data format error";
    QTest::newRow("empty body") << QJsonObject{{"raw", ""}} << false << 9994 << "Data format error";
    QTest::newRow("array body") << QJsonObject{{"json", QJsonArray{1, 2}}} << false << 200 << QString();
    QTest::newRow("object without code") << QJsonObject{{"json", QJsonObject{{"data", 1}}}} << false << 200 << QString();
    QTest::newRow("HTTP 500") << QJsonObject{{"status", 500}, {"json", QJsonObject{{"code", 0}}}}
                              << false << 500 << "Failed By NetError";
}

void TestHttpHelper::envelopeOverTheWire()
{
    QFETCH(QJsonObject, script);
    script.insert("method", "POST");
    script.insert("path", "/v1/user/common/init");
    QVERIFY(f->bff->script(script));

    const Reply reply = send(qRequest::requestUserCommonInit);
    QVERIFY(reply.arrived);
    const RequestResult result(reply.code, reply.body);
    QTEST(result.isOk(), "ok");
    QTEST(result.code(), "code");
    QTEST(result.info(), "info");
}

void TestHttpHelper::contentHeadAndDownload()
{
    const QString files = f->env->path() + "/files";
    const QByteArray document = R"({"diff":[],"latest":{"md5":"","url":""}})";
    TestEnv::writeFile(files + "/game/desc.json", document);
    const QByteArray package(300 * 1024, 'p');
    TestEnv::writeFile(files + "/game/pkg.7z", package);
    OperatorService cdn(files);
    QVERIFY(cdn.isRunning());

    const Reply content = send([&](QObject *r, qRequest::Callback c) { qRequest::content(cdn.url("/files/game/desc.json"), r, c); });
    QVERIFY(content.arrived);
    QCOMPARE(content.code, 200);
    QCOMPARE(content.body, document);
    QCOMPARE(OperatorService::header(cdn.requests("/files/game/desc.json").last().toObject(), "X-Flag"), QString("1"));

    QObject receiver;
    bool headDone = false;
    bool headOk = false;
    qint64 size = -1;
    qRequest::head(cdn.url("/files/game/pkg.7z"), &receiver, [&](bool ok, qint64 length) {
        headDone = true;
        headOk = ok;
        size = length;
    });
    QTRY_VERIFY_WITH_TIMEOUT(headDone, 30000);
    QVERIFY(headOk);
    QCOMPARE(size, qint64(package.size()));

    const QString savePath = f->env->path() + "/cache/pkg.7z";
    QDir().mkpath(f->env->path() + "/cache");
    int finishedCode = 0;
    QString finishedText;
    const QString taskId = qRequest::download(
        cdn.url("/files/game/pkg.7z"), savePath, &receiver,
        [&](int code, QString, QString text) { finishedCode = code; finishedText = text; },
        [](QString, qint64, qint64) {}, [](QString, qint64) {});
    QVERIFY(!taskId.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(finishedCode != 0, 30000);
    QCOMPARE(finishedCode, 200);
    QCOMPARE(finishedText, savePath);
    QFile saved(savePath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), package);
}

// A reply over the library's limit never reaches the caller's parser: it is a network error.
void TestHttpHelper::oversizedReplyIsANetworkError()
{
    const QString huge(int(wirelane::kMaxReplyBytes) + 1, QLatin1Char('x'));
    QVERIFY(f->bff->script({{"method", "POST"}, {"path", "/v1/user/common/init"}, {"raw", huge}}));
    const Reply reply = send(qRequest::requestUserCommonInit, 60000);
    QVERIFY(reply.arrived);
    QCOMPARE(reply.code, int(wirelane::CodeNetwork));
    QVERIFY(reply.body.isEmpty());
    QVERIFY(!RequestResult(reply.code, reply.body).isOk());
}

void TestHttpHelper::loggableBodyIsCut_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    const QByteArray limit(qRequest::kLoggedBodyBytes, 'a');
    QTest::newRow("short") << QByteArray(R"({"code":0})") << R"({"code":0})";
    QTest::newRow("at the limit") << limit << QString::fromLatin1(limit);
    QTest::newRow("over the limit") << limit + "bc" << QString::fromLatin1(limit) + "... (4098 bytes)";
    // "é" is two bytes: one that would be cut in half is left out whole.
    const QByteArray split = QByteArray(qRequest::kLoggedBodyBytes - 1, 'a') + "\xc3\xa9z";
    QTest::newRow("between characters") << split << QString::fromLatin1(split.left(qRequest::kLoggedBodyBytes - 1)) + "... (4098 bytes)";
}

void TestHttpHelper::loggableBodyIsCut()
{
    QFETCH(QByteArray, body);
    QTEST(qRequest::loggableBody(body), "text");
}

QTEST_GUILESS_MAIN(TestHttpHelper)
#include "test-http-helper.moc"

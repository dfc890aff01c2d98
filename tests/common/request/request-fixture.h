#pragma once

// Shared set-up of the request tests: a private world, the stand-in operator service
// (one process for the account host, one for the risk host, so each request's host shows
// in the log of the service it reached) and the configuration records pointing at them.

#include "common/config/app-config.h"
#include "common/request/http-helper.h"
#include "common/language-data.h"

#include "operator-service.h"
#include "test-env.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QtTest>

#include <memory>

struct Reply
{
    bool arrived = false;
    int code = 0;
    QByteArray body;
    qint64 elapsedMs = 0;
};

// Collects one reply of a request; the collector itself is the receiver.
class ReplyCollector : public QObject
{
public:
    qRequest::Callback callback()
    {
        m_clock.start();
        return [this](int code, QByteArray body) {
            m_reply.arrived = true;
            m_reply.code = code;
            m_reply.body = body;
            m_reply.elapsedMs = m_clock.elapsed();
            ++m_count;
        };
    }
    // Runs the event loop until the reply is there, at most `timeoutMs`; the caller checks
    // `arrived`.
    Reply wait(int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_reply.arrived && timer.elapsed() < timeoutMs)
            QTest::qWait(10);
        return m_reply;
    }
    const Reply &reply() const { return m_reply; }
    int count() const { return m_count; }

private:
    QElapsedTimer m_clock;
    Reply m_reply;
    int m_count = 0;
};

class RequestFixture
{
public:
    RequestFixture()
    {
        env = std::make_unique<TestEnv>();
        bff = std::make_unique<OperatorService>();
        risk = std::make_unique<OperatorService>();
        qCommon::AppConfig::instance()->resetForTest();
        core.launcherAppId = "1001";
        core.launcherclientId = "2001";
        core.appId = "10086";
        core.clientId = "70001";
        core.appKey = "prod-app-key-2";
        core.aesKey = "2123456789abcdef0123456789abcdef";
        core.sdkChannel = "7";
        core.appUniqueName = "RequestTest";
        core.area = "GL";
        core.countryCode = "CN";
        core.hostEnv = 2;
        core.region = 3;
        core.channelEnv = "prod";
        core.bffHost = QStringList{"", "", bff->baseUrl()};
        core.riskHost = QStringList{"", "", risk->baseUrl()};
        audit.region = 5;
        audit.build = "b-17";
        audit.apkVersion = "1.0.3";
        audit.channelEnv = "audit";
        apply();
        qCommon::AppConfig::instance()->initIni();
        qCommon::setCurrentLanguage("en");
        qRequest::initConfig();
    }

    ~RequestFixture()
    {
        qCommon::AppConfig::instance()->resetForTest();
    }

    bool ready() const { return bff->isRunning() && risk->isRunning(); }

    void apply()
    {
        qCommon::AppConfig::instance()->setAppConfig(core, GameConfig(), audit);
    }

    // POST a route-specific control of the stand-in (for example "/__control/state").
    static bool control(OperatorService &service, const QString &path, const QJsonObject &body)
    {
        return service.exchange("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact)) == 200;
    }
    static QJsonObject controlGet(OperatorService &service, const QString &path)
    {
        QByteArray reply;
        if (service.exchange("GET", path, QByteArray(), &reply) != 200)
            return QJsonObject();
        return QJsonDocument::fromJson(reply).object();
    }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<OperatorService> bff;
    std::unique_ptr<OperatorService> risk;
    AppCoreData core;
    GameAuditConfig audit;
};

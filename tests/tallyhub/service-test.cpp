// End to end: the library's events reach the stand-in operator service, which checks the
// form and its signature and records the events.

#include "capture.h"
#include "worker-gate.h"

#include <operator-service.h>
#include <tallyhub.h>
#include <test-env.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSemaphore>
#include <QTcpServer>
#include <QtTest>

#include <algorithm>

#include <curl/curl.h>

#include <atomic>

namespace {

const QString kClientKey = QStringLiteral("e2e-signing-key");

std::atomic<int> curlCalls{0};
std::atomic<int> curlSent{0};

size_t collect(char *data, size_t size, size_t count, void *buffer)
{
    static_cast<QByteArray *>(buffer)->append(data, int(size * count));
    return size * count;
}

// A blocking transport of the kind the installer plug-in installs: one libcurl POST per
// event with a 15 s limit, returning when the transfer has ended. Any 2xx counts as sent.
void curlPoster(const QString &url, const QString &body, const QString &taskId)
{
    ++curlCalls;
    CURL *curl = curl_easy_init();
    if (!curl)
        return;
    const QByteArray address = url.toUtf8();
    const QByteArray fields = body.toUtf8();
    QByteArray response;
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, fields.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 15L);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (result == CURLE_OK && status >= 200 && status < 300)
        ++curlSent;
    MessageLog::append(QStringLiteral("curl %1 %2 %3").arg(taskId).arg(int(result)).arg(status));
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}


} // namespace

class ServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MessageLog::install();
        m_service.reset(new OperatorService(QString(), {QStringLiteral("--client-key"), kClientKey}));
        QVERIFY(m_service->isRunning());

        tallyhub::ins().resetInfo(httpInfo(kClientKey));
        tallyhub::ChannelInfo channel;
        channel.platid = 3;
        channel.adtagname = QStringLiteral("summer-ad");
        channel.campid = QStringLiteral("camp-9");
        tallyhub::ins().resetChannelInfo(channel);
        tallyhub::VersionInfo version;
        version.launcherversion = QStringLiteral("1.2.5");
        tallyhub::ins().resetVersionInfo(version);
        tallyhub::ins().setLanguage(QStringLiteral("zh-cn"));
        tallyhub::ins().setDoid(QStringLiteral("DOID-E2E"));
    }

    void init()
    {
        QVERIFY(m_service->reset());
        MessageLog::clear();
    }

    void eventsArriveSigned()
    {
        tallyhub::ins().report(QStringLiteral("launcherStart"), 0, QStringLiteral("first"));
        tallyhub::ins().report(QStringLiteral("gameStart"), -1, QStringLiteral("引擎 {\"x\": 1}"));
        tallyhub::ins().reportUI(QStringLiteral("launcher"), QStringLiteral("homepage"), tallyhub::Click,
                                 QStringLiteral("rungame"), QStringLiteral("1"), QString(), -1);
        QTRY_COMPARE(telemetry().size(), 3);
        const QJsonArray events = telemetry();
        int previousSeq = 0;
        for (const QJsonValue &value : events) {
            const QJsonObject record = value.toObject();
            QVERIFY2(record.value("accepted").toBool(), qPrintable(QJsonDocument(record).toJson()));
            QCOMPARE(record.value("clientid").toString(), QStringLiteral("e2e-client"));
            QCOMPARE(record.value("lang").toString(), QStringLiteral("zh-cn"));
            const QJsonObject event = record.value("event").toObject();
            QVERIFY(event.value("seqid").toInt() > previousSeq);
            previousSeq = event.value("seqid").toInt();
            QCOMPARE(event.value("adtagname").toString(), QStringLiteral("summer-ad"));
            QCOMPARE(event.value("platid").toInt(), 3);
            QCOMPARE(event.value("launcherversion").toString(), QStringLiteral("1.2.5"));
            QCOMPARE(event.value("doid").toString(), QStringLiteral("DOID-E2E"));
        }
        const QJsonObject second = events.at(1).toObject().value("event").toObject();
        QCOMPARE(second.value("part_event").toString(), QStringLiteral("gameStart"));
        QCOMPARE(second.value("extra").toString(), QStringLiteral("引擎 {\"x\": 1}"));
        QCOMPARE(second.size(), 60);
        QCOMPARE(events.at(2).toObject().value("event").toObject().size(), 65);

        // The raw forms, checked here as well: header, field order, signature.
        const QJsonArray requests = m_service->requests(QStringLiteral("/v1/log/sendtlog"));
        QCOMPARE(requests.size(), 3);
        for (const QJsonValue &value : requests) {
            const QJsonObject request = value.toObject();
            QCOMPARE(OperatorService::header(request, "Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
            const QString body = request.value("body").toString();
            QCOMPARE(formNames(body), (QStringList{"app", "clientid", "format", "lang", "sign", "timestamp", "tlog"}));
            QCOMPARE(formValue(body, "sign"), expectedSign(kClientKey, formValue(body, "timestamp")));
            QVERIFY(!body.contains(kClientKey));
        }
        QTRY_COMPARE(MessageLog::count(QStringLiteral("[code:200, reply:")), 3);
        for (const QString &line : MessageLog::lines())
            QVERIFY2(!line.contains(kClientKey), qPrintable(line));
    }

    void refusedSignature()
    {
        tallyhub::ins().resetInfo(httpInfo(QStringLiteral("not-the-key")));
        tallyhub::ins().report(QStringLiteral("refused"), 0, QString());
        QTRY_COMPARE(telemetry().size(), 1);
        const QJsonObject record = telemetry().at(0).toObject();
        QVERIFY(!record.value("accepted").toBool());
        QVERIFY(record.value("errors").toArray().contains(QStringLiteral("sign mismatch")));
        QTRY_VERIFY(MessageLog::contains(QStringLiteral("[code:201, reply:403,")));

        tallyhub::ins().resetInfo(httpInfo(kClientKey));
        tallyhub::ins().report(QStringLiteral("accepted"), 0, QString());
        QTRY_COMPARE(telemetry().size(), 2);
        QVERIFY(telemetry().at(1).toObject().value("accepted").toBool());
    }

    void serverErrorDoesNotStopQueue()
    {
        QVERIFY(m_service->script({{"method", "POST"}, {"path", "/v1/log/sendtlog"}, {"status", 500},
                                   {"raw", "down"}, {"times", 1}}));
        tallyhub::ins().report(QStringLiteral("lost"), 1, QString());
        tallyhub::ins().report(QStringLiteral("kept"), 2, QString());
        QTRY_COMPARE(telemetry().size(), 1);
        // Which of the two concurrent posts meets the failure is the service's order.
        const QString delivered = telemetry().at(0).toObject().value("event").toObject().value("part_event").toString();
        QVERIFY2(delivered == QStringLiteral("kept") || delivered == QStringLiteral("lost"), qPrintable(delivered));
        QTRY_VERIFY(MessageLog::contains(QStringLiteral("[code:401, reply:500,")));
        QCOMPARE(m_service->requests(QStringLiteral("/v1/log/sendtlog")).size(), 2);
    }

    // A service that answers with a body of megabytes gets it cut off after 64 KiB: the event
    // counts as failed, the line says so, and the events behind it go on.
    void hugeReplyIsCutOff()
    {
        QVERIFY(m_service->script({{"method", "POST"}, {"path", "/v1/log/sendtlog"}, {"status", 200},
                                   {"raw", QString(2 << 20, QLatin1Char('x'))}, {"times", 1}}));
        tallyhub::ins().report(QStringLiteral("huge"), 1, QString());
        QTRY_COMPARE(MessageLog::count(QStringLiteral("RequestTask finished>")), 1);
        const QString line = MessageLog::first(QStringLiteral("RequestTask finished>"));
        QVERIFY2(line.contains(QLatin1String("[code:5, reply:reply larger than 65536 bytes, cut off]")),
                 qPrintable(line.left(300)));
        QVERIFY(MessageLog::contains(QStringLiteral("RequestTask reply cut>")));
        for (const QString &logged : MessageLog::lines())
            QVERIFY2(logged.size() < 8192, qPrintable(logged.left(200)));

        // The scripted answer stands in for the service's own, so only the next event is kept.
        tallyhub::ins().report(QStringLiteral("after"), 2, QString());
        QTRY_COMPARE(telemetry().size(), 1);
        QCOMPARE(telemetry().at(0).toObject().value("event").toObject().value("part_event").toString(),
                 QStringLiteral("after"));
        QTRY_COMPARE(MessageLog::count(QStringLiteral("[code:200, reply:")), 1);
        QCOMPARE(m_service->requests(QStringLiteral("/v1/log/sendtlog")).size(), 2);
    }

    // Unanswered requests do not hold up the events behind them.
    void silentServerDoesNotBlockWorker()
    {
        QVERIFY(m_service->script({{"method", "POST"}, {"path", "/v1/log/sendtlog"}, {"silence", true}, {"times", 2}}));
        for (int i = 0; i < 3; ++i)
            tallyhub::ins().report(QStringLiteral("silence"), i, QString());
        QTRY_COMPARE(m_service->requests(QStringLiteral("/v1/log/sendtlog")).size(), 3);
        QTRY_COMPARE(telemetry().size(), 1);
        // The service takes the three connections in its own order, so which event gets the
        // one answer is not fixed; that one got through while two hang is the point.
        const int answered = telemetry().at(0).toObject().value("event").toObject().value("actioncode").toInt();
        QVERIFY(answered >= 0 && answered <= 2);
        // Ending the silenced connections ends the two pending requests too.
        QVERIFY(m_service->reset());
        QTRY_COMPARE(MessageLog::count(QStringLiteral("RequestTask finished>")), 3);
    }

    // A burst that a slow service needs longer than one request's time-out to take in: every
    // event still arrives, because a request's time-out runs only while it is on the wire.
    void slowServiceLosesNothingOfABurst()
    {
        QVERIFY(m_service->script({{"method", "POST"}, {"path", "/v1/log/sendtlog"}, {"delay", 0.5}}));
        const int burst = 240;  // about 20 s through six connections at half a second each
        for (int i = 0; i < burst; ++i)
            tallyhub::ins().report(QStringLiteral("burst"), i, QString());
        QTRY_COMPARE_WITH_TIMEOUT(MessageLog::count(QStringLiteral("RequestTask finished>")), burst, 150000);
        QCOMPARE(MessageLog::count(QStringLiteral("[code:200, reply:")), burst);
        QCOMPARE(telemetry().size(), burst);
    }

    void deadServer()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        tallyhub::HttpInfo info = httpInfo(kClientKey);
        info.host = QStringLiteral("http://127.0.0.1:%1").arg(port);
        tallyhub::ins().resetInfo(info);
        tallyhub::ins().report(QStringLiteral("nobody"), 0, QString());
        tallyhub::ins().report(QStringLiteral("home"), 0, QString());
        const QString finished = QStringLiteral("RequestTask finished>");
        const QString target = QStringLiteral("-- %1/v1/log/sendtlog [code:1, reply:,").arg(info.host);
        QTRY_COMPARE(MessageLog::count(target), 2);
        QCOMPARE(MessageLog::count(finished), 2);
        tallyhub::ins().resetInfo(httpInfo(kClientKey));
    }

    void blockingTransport()
    {
        tallyhub::_curlfunc = &curlPoster;
        tallyhub::ins().report(QStringLiteral("curl"), 1, QString());
        tallyhub::ins().report(QStringLiteral("curl"), 2, QString());
        QTRY_COMPARE(curlSent.load(), 2);
        QTRY_COMPARE(telemetry().size(), 2);
        for (const QJsonValue &value : telemetry())
            QVERIFY(value.toObject().value("accepted").toBool());
        QVERIFY(!MessageLog::contains(QStringLiteral("RequestTask finished>")));
    }

    // Last: stop is final. The transport hangs on a silent server while three events wait;
    // stop returns within its limit and the waiting events are never sent.
    void stopWithHangingTransport()
    {
        tallyhub::_curlfunc = &curlPoster;
        QVERIFY(m_service->script({{"method", "POST"}, {"path", "/v1/log/sendtlog"}, {"silence", true}}));
        {
            WorkerGate gate;
            for (int i = 0; i < 3; ++i)
                tallyhub::ins().report(QStringLiteral("pending"), i, QString());
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_service->requests(QStringLiteral("/v1/log/sendtlog")).size(), 1, 60000);  // the first one hangs

        QElapsedTimer clock;
        clock.start();
        tallyhub::ins().stop();
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(MessageLog::contains(QStringLiteral("tallyhub remainder report: 3")));

        const int callsAtStop = curlCalls.load();
        QVERIFY(m_service->reset());  // ends the silenced connection: the hanging transfer returns
        tallyhub::ins().report(QStringLiteral("after stop"), 0, QString());
        QTest::qWait(1500);
        QCOMPARE(curlCalls.load(), callsAtStop);
        QCOMPARE(m_service->requests(QStringLiteral("/v1/log/sendtlog")).size(), 0);
    }

private:
    tallyhub::HttpInfo httpInfo(const QString &key) const
    {
        tallyhub::HttpInfo info;
        info.host = m_service->baseUrl();
        info.clientid = QStringLiteral("e2e-client");
        info.clientkey = key;
        info.lang = QStringLiteral("zh-cn");
        return info;
    }

    QJsonArray telemetry()
    {
        QByteArray body;
        if (m_service->exchange("GET", QStringLiteral("/__control/telemetry"), QByteArray(), &body) != 200)
            return QJsonArray();
        // In the order the events were made: the service may take concurrent posts in
        // another order.
        QList<QJsonValue> events;
        for (const QJsonValue &value : QJsonDocument::fromJson(body).object().value("events").toArray())
            events.append(value);
        std::stable_sort(events.begin(), events.end(), [](const QJsonValue &a, const QJsonValue &b) {
            return a.toObject().value("event").toObject().value("seqid").toInt()
                < b.toObject().value("event").toObject().value("seqid").toInt();
        });
        QJsonArray sorted;
        for (const QJsonValue &value : events)
            sorted.append(value);
        return sorted;
    }

    TestEnv m_env;
    QScopedPointer<OperatorService> m_service;
};

QTEST_GUILESS_MAIN(ServiceTest)
#include "service-test.moc"

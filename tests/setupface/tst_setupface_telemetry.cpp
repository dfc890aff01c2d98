// Telemetry from inside the installer: the libcurl transport posting to the stand-in
// operator service over HTTPS, with a certificate authority made by the test.

#include "app/curl-report-poster.h"
#include "app/plugin-application.h"
#include "test-certificates.h"
#include "test-env.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <future>

namespace {

// The service receives this key on its command line, and the signing test gives the same one to
// the client. If the two differed, the service could not confirm the signatures.
const char kClientKey[] = "test-signing-key";

// The stand-in service with its HTTPS listener; control calls go to the plain port.
class TlsService
{
public:
    // Blocks until the service has printed both of its ports, as lines such as "PORT 5000" and
    // "TLSPORT 5001". If Python is missing, the service exits or the minute runs out, a port stays
    // 0 and isRunning returns false, so the caller has to check it.
    TlsService(const QString &cert, const QString &key)
    {
        m_process.start(QStringLiteral("python3"),
                        {TestEnv::binDir() + QStringLiteral("/operator-service/operator-service.py"),
                         QStringLiteral("--exit-with-parent"), QStringLiteral("--tls-cert"), cert,
                         QStringLiteral("--tls-key"), key, QStringLiteral("--client-key"), QLatin1String(kClientKey)});
        m_process.setReadChannel(QProcess::StandardOutput);
        // A loaded machine may take a while to start Python and open both listeners.
        const QDeadlineTimer deadline(60000);
        // At least 1 ms is passed on: a negative time would make waitForReadyRead wait without
        // limit.
        while ((m_port == 0 || m_tlsPort == 0) && !deadline.hasExpired()
               && m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // Output can arrive in pieces. Only complete lines are taken, and the rest stays
            // buffered for the next round.
            while (m_process.canReadLine()) {
                const QList<QByteArray> words = m_process.readLine().trimmed().split(' ');
                if (words.value(0) == "PORT")
                    m_port = words.value(1).toUShort();
                else if (words.value(0) == "TLSPORT")
                    m_tlsPort = words.value(1).toUShort();
            }
        }
    }
    ~TlsService()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool isRunning() const { return m_port && m_tlsPort; }
    QString httpsUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_tlsPort); }

    // Sends one hand-written HTTP request per call and returns the JSON body of the reply. A
    // failed connection gives a null document, which callers see as an empty array or object.
    QJsonDocument control(const QByteArray &method, const QByteArray &path, const QByteArray &body = QByteArray())
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        if (!socket.waitForConnected(30000))
            return {};
        // "Connection: close" lets the end of the reply be recognised by the disconnect, so no
        // length has to be parsed from its headers.
        socket.write(method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray reply;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
            reply += socket.readAll();
        // Picks up bytes that came in together with the disconnect, after which the loop is no
        // longer entered.
        reply += socket.readAll();
        // The body starts after the blank line, whose four bytes are skipped. The status code is
        // not looked at.
        return QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4));
    }
    // Filters the service's request log by exact path, so a test counts only what it sent to that
    // endpoint.
    QJsonArray requests(const QString &path)
    {
        QJsonArray matching;
        for (const QJsonValue &entry : control("GET", "/__control/requests").array()) {
            if (entry.toObject().value(QStringLiteral("path")).toString() == path)
                matching.append(entry);
        }
        return matching;
    }
    QJsonArray telemetry() { return control("GET", "/__control/telemetry").object().value(QStringLiteral("events")).toArray(); }

private:
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
};

} // namespace

// All tests share one service, started once. Each test that posts first chooses a plug-in
// directory, because the certificate bundle in it decides whether the transport accepts the
// server.
class TestSetupfaceTelemetry : public QObject
{
    Q_OBJECT

private:
    // Declared before m_service and therefore destroyed after it, so the service has stopped
    // before its certificate files are removed.
    QTemporaryDir m_tmp;
    QString m_trusted;    // plug-in directory with the right bundle
    QString m_untrusted;  // plug-in directory with another authority's bundle
    QString m_empty;      // plug-in directory without a bundle
    std::unique_ptr<TlsService> m_service;

    QString sendPath() const { return QStringLiteral("/v1/log/sendtlog"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        const QString certs = m_tmp.filePath(QStringLiteral("certs"));
        const QString other = m_tmp.filePath(QStringLiteral("other"));
        QDir().mkpath(certs);
        QDir().mkpath(other);
        // Two unrelated authorities are made. The server uses the certificate from the first, so a
        // bundle holding only the second must not be enough to accept it.
        QVERIFY(makeCertificates(certs, QStringLiteral("telemetry-ca")));
        QVERIFY(makeCertificates(other, QStringLiteral("stranger-ca")));
        m_trusted = m_tmp.filePath(QStringLiteral("plugin-trusted"));
        m_untrusted = m_tmp.filePath(QStringLiteral("plugin-untrusted"));
        m_empty = m_tmp.filePath(QStringLiteral("plugin-empty"));
        for (const QString &dir : {m_trusted, m_untrusted, m_empty})
            QDir().mkpath(dir);
        // The bundle is copied under the fixed name the transport is expected to find inside the
        // plug-in directory.
        QVERIFY(QFile::copy(certs + QStringLiteral("/telemetry-ca.crt"), m_trusted + QStringLiteral("/curl-ca-bundle.crt")));
        QVERIFY(QFile::copy(other + QStringLiteral("/stranger-ca.crt"), m_untrusted + QStringLiteral("/curl-ca-bundle.crt")));

        m_service = std::make_unique<TlsService>(certs + QStringLiteral("/server.crt"), certs + QStringLiteral("/server.key"));
        QVERIFY(m_service->isRunning());
    }

    // Runs after each test and makes the service forget what it recorded; the exact counts in the
    // tests rely on starting from zero.
    void cleanup() { m_service->control("POST", "/__control/reset", "{}"); }

    void postArrivesAsSent()
    {
        setupface::setPluginDirectory(m_trusted);
        // The body is already form-encoded and must arrive unchanged. Encoding it again would turn
        // "%20" into "%2520".
        const QString body = QStringLiteral("a=1&b=%20x%26y&c=%E4%B8%AD");
        // The call returns only when the transfer is over, so the request log can be read right
        // after it without waiting.
        CurlReportPoster(m_service->httpsUrl() + sendPath(), body, QStringLiteral("task-1"));
        const QJsonArray seen = m_service->requests(sendPath());
        QCOMPARE(seen.size(), 1);
        const QJsonObject request = seen.at(0).toObject();
        QCOMPARE(request.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        QCOMPARE(request.value(QStringLiteral("body")).toString(), body);
        QCOMPARE(request.value(QStringLiteral("headers")).toObject().value(QStringLiteral("content-type")).toString(),
                 QStringLiteral("application/x-www-form-urlencoded"));

        // One handle per call: a second event is a second request.
        CurlReportPoster(m_service->httpsUrl() + sendPath(), body, QStringLiteral("task-2"));
        QCOMPARE(m_service->requests(sendPath()).size(), 2);
    }

    void unverifiedServerGetsNothing_data()
    {
        QTest::addColumn<QString>("pluginDir");
        QTest::newRow("no bundle") << m_empty;
        QTest::newRow("another authority") << m_untrusted;
    }

    // Verification has to fail before any of the request is sent, not merely report an error
    // afterwards. A missing bundle must have the same effect as a wrong one, with no fallback to
    // an unverified connection.
    void unverifiedServerGetsNothing()
    {
        QFETCH(QString, pluginDir);
        setupface::setPluginDirectory(pluginDir);
        CurlReportPoster(m_service->httpsUrl() + sendPath(), QStringLiteral("a=1"), QStringLiteral("task-x"));
        // The log is read over the plain port, so this check works although the HTTPS connection
        // was refused.
        QCOMPARE(m_service->requests(sendPath()).size(), 0);
    }

    void signedEventsReachTheService()
    {
        // Set-up as the installer runs it, then the service of this test as telemetry host.
        setupface::SetupArguments arguments;
        arguments.installer = true;
        // The third piece of this name, "tag9", is the tag that both events must carry when they
        // reach the service.
        arguments.defaultPackageName = QStringLiteral("Lumivale_prod_tag9_setup.exe");
        setupface::configureApplication(nullptr, arguments, true);
        QVERIFY(tallyhub::_curlfunc == &CurlReportPoster);
        setupface::setPluginDirectory(m_trusted);
        // Changes a copy of the current settings, so that only host and key are replaced and the
        // client id from the set-up, 70001, stays. This has to follow configureApplication, which
        // supplies those settings.
        tallyhub::HttpInfo http = tallyhub::ins().curInfo();
        http.host = m_service->httpsUrl();
        http.clientkey = QLatin1String(kClientKey);
        tallyhub::ins().resetInfo(http);

        tallyhub::ins().report(QStringLiteral("openinstall"), 0, QString());
        tallyhub::ins().reportUI(QStringLiteral("install"), QStringLiteral("homepage"), tallyhub::Open, QString(),
                                 QStringLiteral("1"), QString(), -1);
        // Sending goes on in the background, so the test waits until the service has recorded both
        // events, for a minute at most.
        QTRY_COMPARE_WITH_TIMEOUT(m_service->telemetry().size(), 2, 60000);
        const QJsonArray events = m_service->telemetry();
        for (const QJsonValue &value : events) {
            const QJsonObject record = value.toObject();
            // The service judges each record itself. When it rejects one, its list of errors
            // becomes the failure message.
            QVERIFY2(record.value(QStringLiteral("accepted")).toBool(),
                     QJsonDocument(record.value(QStringLiteral("errors")).toArray()).toJson().constData());
            QCOMPARE(record.value(QStringLiteral("clientid")).toString(), QStringLiteral("70001"));
            QCOMPARE(record.value(QStringLiteral("event")).toObject().value(QStringLiteral("adtagname")).toString(),
                     QStringLiteral("tag9"));
        }
        // The events must arrive in the order they were reported, the set-up event before the page
        // event.
        QCOMPARE(events.at(0).toObject().value(QStringLiteral("event")).toObject().value(QStringLiteral("part_event")).toString(),
                 QStringLiteral("openinstall"));
        QCOMPARE(events.at(1).toObject().value(QStringLiteral("event")).toObject().value(QStringLiteral("pagename")).toString(),
                 QStringLiteral("homepage"));
    }

    void producersDoNotWaitForASlowTransport()
    {
        // A transport that does not return until the test lets it (a black-holed server).
        static std::promise<void> entered;
        // These are static because the lambda below captures nothing and can reach them only that
        // way. They also outlive the test function, should the sender still be waiting when a
        // check fails.
        static std::promise<void> released;
        static std::shared_future<void> release = released.get_future().share();
        static std::atomic<int> calls{0};
        tallyhub::_curlfunc = [](const QString &, const QString &, const QString &) {
            // Only the first call signals and blocks. Later ones must pass straight through, since
            // setting the promise a second time would throw.
            if (calls++ == 0) {
                entered.set_value();
                release.wait();
            }
        };
        tallyhub::ins().report(QStringLiteral("startinstall"), 0, QString());
        // Once this is ready the sender is known to be stuck inside the transport, so the next
        // report is certain to overlap with it.
        QVERIFY(entered.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready);

        // The window's next report comes back while the first one is still being sent.
        auto next = std::async(std::launch::async, [] {
            tallyhub::ins().reportUI(QStringLiteral("install"), QStringLiteral("homepage"), tallyhub::Click,
                                     QStringLiteral("installbutton"), QStringLiteral("1"), QString(), -1);
        });
        QTRY_VERIFY_WITH_TIMEOUT(next.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 60000);
        released.set_value();
        // The second event was queued while the first was blocked. A count of 2 shows that it was
        // not lost.
        QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 2, 60000);
        tallyhub::_curlfunc = CurlReportPoster;
    }

    // Slow: about 15 s.
    void silentServerReleasesTheSenderAfter15s()
    {
        setupface::setPluginDirectory(m_trusted);
        // Tells the service to stay silent for 60 seconds on the next post to this path. The
        // connection itself succeeds, so it is the wait for an answer that has to be limited.
        const QJsonObject script{{"method", "POST"}, {"path", sendPath()}, {"silence", true}, {"delay", 60}};
        m_service->control("POST", "/__control/script", QJsonDocument(script).toJson(QJsonDocument::Compact));
        QElapsedTimer timer;
        timer.start();
        CurlReportPoster(m_service->httpsUrl() + sendPath(), QStringLiteral("a=1"), QStringLiteral("task-hang"));
        // Released by its own limit, long before the service would answer (60 s).
        QVERIFY2(timer.elapsed() >= 14000 && timer.elapsed() < 50000, qPrintable(QString::number(timer.elapsed())));
    }
};

// A core application is enough here: the tests need an event loop, sockets and processes, but no
// display.
QTEST_GUILESS_MAIN(TestSetupfaceTelemetry)
#include "tst_setupface_telemetry.moc"

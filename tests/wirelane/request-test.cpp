/*
 * Checks the wirelane calls that return a reply in memory, namely the four posts, Content, Head
 * and MultiPart, against a local OperatorService. A test scripts an answer, makes the call with a
 * receiver object, waits in the event loop for the callback, and then looks at the reply and at
 * the requests the service logged. The wirelane configuration is global state, so init() sets it
 * again before each test and a test may replace it freely. Several rules recur: a reply comes
 * once, from the event loop rather than inside the call, and not at all after its receiver is
 * deleted.
 */
#include "wirelane.h"

#include "operator-service.h"
#include "test-env.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

struct Reply
{
    int code = 0;
    QByteArray body;
};

// Collects the replies one callback receives.
struct Replies
{
    // Held by pointer so that the callbacks and copies of this struct share one list, which also
    // outlives the struct if a callback comes late.
    std::shared_ptr<QVector<Reply>> list = std::make_shared<QVector<Reply>>();

    // Captures the list and not this object, so the callback doesn't depend on how long the
    // Replies lives.
    wirelane::ReplyCallback callback() const
    {
        auto target = list;
        return [target](int code, QByteArray body) { target->append({code, body}); };
    }
    int count() const { return list->size(); }
    // Needs at least one reply; the tests wait for count() to reach 1 before they call it.
    const Reply &first() const { return list->first(); }
};

// Lets one data-driven test run over the four post functions.
enum class Call { Post, Post2, RiskPost, RiskPost2 };

// Gives the four functions one signature. RiskPost2 takes no time-out, so the timeout argument is
// dropped for it.
void send(Call call, const QString &path, const QJsonObject &body, QObject *receiver,
          wirelane::ReplyCallback callback, bool flag, int timeout)
{
    switch (call) {
    case Call::Post: wirelane::Post(path, body, receiver, std::move(callback), flag, timeout); break;
    case Call::Post2: wirelane::Post2(path, body, receiver, std::move(callback), flag, timeout); break;
    case Call::RiskPost: wirelane::RiskPost(path, body, receiver, std::move(callback), flag, timeout); break;
    case Call::RiskPost2: wirelane::RiskPost2(path, body, receiver, std::move(callback), flag); break;
    }
}

} // namespace

// QFETCH and addColumn pass values through QVariant, which needs the type registered. The macro
// has to stand at global scope, after the enum is defined.
Q_DECLARE_METATYPE(Call)

class RequestTest : public QObject
{
    Q_OBJECT

private:
    TestEnv m_env;
    QTemporaryDir m_files;
    std::unique_ptr<OperatorService> m_service;

    // Account host of environment 2 is "<service>/bff", risk host "<service>/risk", so the
    // logged path tells which host a request went to.
    AppConfig config(const QString &appId = QStringLiteral("app-1")) const
    {
        AppConfig c;
        c.appId = appId;
        c.appKey = QStringLiteral("secret-app-key");
        c.clientId = QStringLiteral("client-7");
        c.sdkChannel = QStringLiteral("12");
        c.language = QStringLiteral("de");
        c.version = QStringLiteral("1.2.5");
        // The other environments get hosts of their own: 0 is "/bff0" and "/risk0", 1 is "/bff1"
        // and "/risk1". A request sent to the wrong environment therefore shows up under another
        // path.
        for (int env = 0; env < 3; ++env) {
            c.bffHost.insert(env, m_service->url(env == 2 ? QStringLiteral("/bff") : QStringLiteral("/bff%1").arg(env)));
            c.riskHost.insert(env, m_service->url(env == 2 ? QStringLiteral("/risk") : QStringLiteral("/risk%1").arg(env)));
        }
        return c;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        TestEnv::writeFile(m_files.filePath("doc/size.bin"), QByteArray(1234, 'z'));
        m_service = std::make_unique<OperatorService>(m_files.path());
        // The script path in the message tells where to look when the service doesn't start.
        QVERIFY2(m_service->isRunning(), qPrintable(OperatorService::scriptPath()));
    }

    void init()
    {
        // Clears scripts and logged requests, since tests count the requests and would otherwise
        // see those of earlier ones.
        QVERIFY(m_service->reset());
        // Several tests install a configuration without hosts or with another app id; this puts
        // the full one back.
        wirelane::init(RunEnvProduction, config(), QString());
        wirelane::setXDeviceId(QStringLiteral("device-1"));
        // Restores the value that headersAndBodyReachTheService() replaces.
        wirelane::resetDoid(QStringLiteral("DOID-1"));
    }

    void cleanupTestCase() { m_service.reset(); }

    void secondInitReplaces()
    {
        // Both the environment and the app id differ from what init() set, so a value left over
        // from the first call would be seen in the path or in the header.
        wirelane::init(RunEnvTest, config(QStringLiteral("app-2")), QStringLiteral("extra"));
        QCOMPARE(wirelane::configInfo().appId, QStringLiteral("app-2"));
        QCOMPARE(wirelane::configInfo().bffHost.value(1), m_service->url("/bff1"));

        Replies replies;
        QObject receiver;
        // No answer is scripted for this path. The reply code doesn't matter here; the reply only
        // tells that the request has been handled and logged.
        wirelane::Post("/v1/ping", {}, &receiver, replies.callback(), true, 10);
        QTRY_COMPARE(replies.count(), 1);
        const QJsonArray seen = m_service->requests("/bff1/v1/ping");
        QCOMPARE(seen.size(), 1);
        QCOMPARE(OperatorService::header(seen[0].toObject(), "X-App-Id"), QStringLiteral("app-2"));
    }

    // The rows vary the flag along with the call, so both header values "1" and "0" are covered on
    // each host.
    void headersAndBodyReachTheService_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("flag");
        QTest::newRow("Post") << Call::Post << "/bff" << true;
        QTest::newRow("Post2") << Call::Post2 << "/bff" << false;
        QTest::newRow("RiskPost") << Call::RiskPost << "/risk" << true;
        QTest::newRow("RiskPost2") << Call::RiskPost2 << "/risk" << false;
    }

    void headersAndBodyReachTheService()
    {
        QFETCH(Call, call);
        QFETCH(QString, host);
        QFETCH(bool, flag);
        // A DOID comes from a service; line breaks in it must not make extra headers.
        wirelane::resetDoid(QStringLiteral("DOID-9\r\nX-Injected: 1"));
        const QString path = host + QStringLiteral("/v1/user/login");
        QVERIFY(m_service->script({{"method", "POST"}, {"path", path}, {"json", QJsonObject{{"code", 0}}}}));

        Replies replies;
        QObject receiver;
        const QJsonObject body{{"account", "someone"}, {"password", "pw"}, {"region", -1}};
        send(call, "/v1/user/login", body, &receiver, replies.callback(), flag, 10);
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.first().code, 200);
        // The default of -1 keeps a missing or non-numeric code from passing as 0.
        QCOMPARE(QJsonDocument::fromJson(replies.first().body).object().value("code").toInt(-1), 0);

        const QJsonArray seen = m_service->requests(path);
        QCOMPARE(seen.size(), 1);
        const QJsonObject request = seen[0].toObject();
        // Compared as JSON objects, so key order is irrelevant but types count: region must arrive
        // as the number -1, not as a string.
        QCOMPARE(request.value("json").toObject(), body);
        const QVector<QPair<QString, QString>> expected{
            {"Content-Type", "application/json"}, {"X-Device-Id", "device-1"}, {"X-Doid", "DOID-9X-Injected: 1"},
            {"X-App-Id", "app-1"}, {"X-Client-Id", "client-7"}, {"X-Sdk-Channel", "12"},
            {"X-Language", "de"}, {"X-Version", "1.2.5"}, {"X-Flag", flag ? "1" : "0"}};
        for (const auto &header : expected)
            QCOMPARE(OperatorService::header(request, header.first), header.second);
        QVERIFY(OperatorService::header(request, "X-Injected").isEmpty());
        // Keys stay out of the headers.
        QVERIFY(!QJsonDocument(request.value("headers").toObject()).toJson().contains("secret-app-key"));
    }

    void noHostIsReportedLater_data()
    {
        QTest::addColumn<Call>("call");
        QTest::newRow("Post") << Call::Post;
        QTest::newRow("Post2") << Call::Post2;
        QTest::newRow("RiskPost") << Call::RiskPost;
        QTest::newRow("RiskPost2") << Call::RiskPost2;
    }

    void noHostIsReportedLater()
    {
        QFETCH(Call, call);
        // Only the hosts are taken away, so the missing host is the one reason for the failure.
        AppConfig empty = config();
        empty.bffHost.clear();
        empty.riskHost.clear();
        wirelane::init(RunEnvProduction, empty, QString());

        Replies replies;
        QObject receiver;
        send(call, "/v1/user/common/init", {}, &receiver, replies.callback(), false, 10);
        QCOMPARE(replies.count(), 0); // never inside the call
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.first().code, int(wirelane::CodeNoHost));
        // A second reply would have time to arrive here.
        QTest::qWait(100);
        QCOMPARE(replies.count(), 1);
        // Counts requests on all paths, so one sent to an unexpected place would be found too.
        QCOMPARE(m_service->requests().size(), 0);
    }

    void replyComesOnceFromTheEventLoop()
    {
        QVERIFY(m_service->script({{"path", "/bff/v1/once"}, {"json", QJsonObject{{"code", 0}}}}));
        Replies replies;
        QObject receiver;
        wirelane::Post("/v1/once", {}, &receiver, replies.callback(), true, 10);
        QCOMPARE(replies.count(), 0);
        QTRY_COMPARE(replies.count(), 1);
        QTest::qWait(300);
        QCOMPARE(replies.count(), 1);
    }

    void nothingAfterTheReceiverIsDeleted_data()
    {
        QTest::addColumn<bool>("withHost");
        QTest::newRow("queued failure") << false;  // the reply is already queued
        QTest::newRow("request in flight") << true;
    }

    void nothingAfterTheReceiverIsDeleted()
    {
        QFETCH(bool, withHost);
        // Without a host the failure is queued during Post, and the receiver is deleted before the
        // event loop runs again. That leaves the queued reply without a target.
        if (!withHost) {
            AppConfig empty = config();
            empty.bffHost.clear();
            wirelane::init(RunEnvProduction, empty, QString());
        }
        QVERIFY(m_service->script({{"path", "/bff/v1/slow"}, {"delay", 0.5}, {"json", QJsonObject{{"code", 0}}}}));
        Replies replies;
        auto *receiver = new QObject;
        wirelane::Post("/v1/slow", {}, receiver, replies.callback(), true, 10);
        // Waits until the service has logged the request, so that the deletion really falls while
        // the answer is pending.
        if (withHost)
            QTRY_COMPARE(m_service->requests("/bff/v1/slow").size(), 1);
        delete receiver;
        // More than twice the scripted delay of 0.5 seconds, so the answer would have arrived by
        // now.
        QTest::qWait(1200);
        QCOMPARE(replies.count(), 0);
    }

    // Post is called on the test's thread while the receiver lives in a worker; the callback must
    // run in the worker.
    void replyReachesTheReceiversThread()
    {
        QVERIFY(m_service->script({{"path", "/bff/v1/thread"}, {"json", QJsonObject{{"code", 0}}}}));
        QThread worker;
        worker.start();
        auto *receiver = new QObject;
        receiver->moveToThread(&worker);
        // Atomic because the worker writes these while the test's thread polls them.
        std::atomic<QThread *> calledOn{nullptr};
        std::atomic<int> calls{0};
        wirelane::Post("/v1/thread", {}, receiver,
                       [&](int code, QByteArray) {
                           // Stored before calls, so once the test sees calls at 1 the thread is
                           // known as well.
                           calledOn = QThread::currentThread();
                           // Any code other than 200 adds 100, so the wait for exactly 1 fails on
                           // a wrong code as well as on a second call.
                           calls += code == 200 ? 1 : 100;
                       },
                       true, 10);
        QTRY_COMPARE(calls.load(), 1);
        QCOMPARE(calledOn.load(), &worker);
        // The receiver has to be deleted in its own thread. The blocking call also makes sure it
        // is gone before the thread is told to quit.
        QMetaObject::invokeMethod(receiver, [receiver] { delete receiver; }, Qt::BlockingQueuedConnection);
        worker.quit();
        // A QThread must have finished before it is destroyed, and worker is a local variable.
        worker.wait();
    }

    void requestsFromAWorkerThread()
    {
        // A thread with its own event loop sends with its own network manager.
        QVERIFY(m_service->script({{"path", "/bff/v1/worker"}, {"json", QJsonObject{{"code", 0}}}}));
        QThread worker;
        worker.start();
        auto *receiver = new QObject;
        receiver->moveToThread(&worker);
        std::atomic<int> code{0};
        std::atomic<QThread *> calledOn{nullptr};
        // The receiver lives in the worker, so the functor is queued there and Post itself runs on
        // that thread. The locals captured by reference stay valid because the test waits for the
        // result.
        QMetaObject::invokeMethod(receiver, [&, receiver] {
            wirelane::Post("/v1/worker", {}, receiver,
                           [&](int c, QByteArray) {
                               calledOn = QThread::currentThread();
                               // Stored last: the test waits for this value and then reads
                               // calledOn.
                               code = c;
                           },
                           true, 10);
        });
        QTRY_COMPARE(code.load(), 200);
        QCOMPARE(calledOn.load(), &worker);
        QMetaObject::invokeMethod(receiver, [receiver] { delete receiver; }, Qt::BlockingQueuedConnection);
        worker.quit();
        QVERIFY(worker.wait(5000));
    }

    void timeOutGivesItsCode_data()
    {
        QTest::addColumn<QJsonObject>("script");
        // Both rows hold the answer back for 4 seconds against a time-out of 1: one sends a late
        // answer, the other keeps the connection silent.
        QTest::newRow("slow answer") << QJsonObject{{"path", "/bff/v1/risk/hd/get"}, {"delay", 4}, {"json", QJsonObject{}}};
        QTest::newRow("silence") << QJsonObject{{"path", "/bff/v1/risk/hd/get"}, {"silence", true}, {"delay", 4}};
    }

    void timeOutGivesItsCode()
    {
        QFETCH(QJsonObject, script);
        QVERIFY(m_service->script(script));
        Replies replies;
        QObject receiver;
        QElapsedTimer clock;
        clock.start();
        wirelane::Post("/v1/risk/hd/get", {}, &receiver, replies.callback(), true, 1);
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
        QCOMPARE(replies.first().code, int(wirelane::CodeTimeout));
        // A little under the full second, which leaves room for timer inaccuracy while still
        // catching a failure reported at once.
        QVERIFY2(clock.elapsed() >= 900, "not before the time-out");
        // Looks for a second report after the time-out, such as one for the aborted request.
        QTest::qWait(200);
        QCOMPARE(replies.count(), 1);
        QVERIFY(m_service->reset()); // frees the silenced connection
    }

    void riskPost2HasNoTimeOut()
    {
        // The delay is longer than the 1 second used in the time-out tests, and the answer must
        // still come through as a normal 200.
        QVERIFY(m_service->script({{"path", "/risk/v1/risk/biz/init"}, {"delay", 1.5}, {"json", QJsonObject{{"code", 0}}}}));
        Replies replies;
        QObject receiver;
        wirelane::RiskPost2("/v1/risk/biz/init", {}, &receiver, replies.callback(), false);
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
        QCOMPARE(replies.first().code, 200);
    }

    // Success statuses are reported as 200, so 201 becomes 200 with its body kept. HTTP errors
    // keep their status and body, while a lost connection gives CodeNetwork and an empty body.
    void replyCodes_data()
    {
        QTest::addColumn<QJsonObject>("script");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("200") << QJsonObject{{"raw", "plain"}} << 200 << QByteArray("plain");
        QTest::newRow("201 is success") << QJsonObject{{"status", 201}, {"raw", "made"}} << 200 << QByteArray("made");
        QTest::newRow("500") << QJsonObject{{"status", 500}, {"raw", "boom"}} << 500 << QByteArray("boom");
        QTest::newRow("403") << QJsonObject{{"status", 403}, {"raw", ""}} << 403 << QByteArray();
        // With no script the service answers by itself, and this is its exact text.
        QTest::newRow("no route") << QJsonObject() << 404 << QByteArray(R"({"code": 404, "info": "no route"})");
        QTest::newRow("connection closed") << QJsonObject{{"drop_after", 0}, {"raw", "lost body"}} << int(wirelane::CodeNetwork)
                                           << QByteArray();
    }

    void replyCodes()
    {
        QFETCH(QJsonObject, script);
        QFETCH(int, code);
        QFETCH(QByteArray, body);
        if (!script.isEmpty()) {
            script.insert("path", "/bff/v1/code");
            QVERIFY(m_service->script(script));
        }
        Replies replies;
        QObject receiver;
        wirelane::Post("/v1/code", {}, &receiver, replies.callback(), true, 10);
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.first().code, code);
        QCOMPARE(replies.first().body, body);
    }

    // A reply body is held in memory: one over the limit ends as a network error, without
    // a body, whatever the call.
    void replySizeIsBounded_data()
    {
        QTest::addColumn<bool>("content");  // Content instead of Post
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("code");
        // The limit itself is still allowed; one byte more is the smallest size that must fail.
        const qint64 limit = wirelane::kMaxReplyBytes;
        QTest::newRow("Post at the limit") << false << limit << 200;
        QTest::newRow("Post over the limit") << false << limit + 1 << int(wirelane::CodeNetwork);
        QTest::newRow("Content over the limit") << true << limit + 1 << int(wirelane::CodeNetwork);
    }

    void replySizeIsBounded()
    {
        QFETCH(bool, content);
        QFETCH(qint64, size);
        QFETCH(int, code);
        const QString path = content ? QStringLiteral("/docs/huge") : QStringLiteral("/bff/v1/huge");
        // The fill is a plain ASCII letter, so the number of characters equals the number of bytes
        // sent.
        QVERIFY(m_service->script({{"path", path}, {"raw", QString(int(size), QLatin1Char('a'))}}));
        Replies replies;
        QObject receiver;
        if (content)
            wirelane::Content(m_service->url(path), &receiver, replies.callback(), true, 60);
        else
            wirelane::Post("/v1/huge", {}, &receiver, replies.callback(), true, 60);
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 60000);
        QCOMPARE(replies.first().code, code);
        // Over the limit the body must be empty, not cut to the limit.
        QCOMPARE(replies.first().body.size(), code == 200 ? int(size) : 0);
    }

    // A reply without a Content-Length is cut off once more than the limit has arrived.
    void replyWithoutLengthIsBounded()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // One MiB, the unit in which the server below feeds the socket.
        const QByteArray block(1024 * 1024, 'b');
        qint64 sent = 0;
        bool closedEarly = false;
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *peer = server.nextPendingConnection();
            // There is no Content-Length, so the end of the body is marked by closing the
            // connection and the client can't know the size beforehand.
            peer->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
            // Writes the body as the client takes it, up to sixteen times the limit: far more
            // than the client may hold plus what the socket buffers of both ends take in.
            const qint64 cap = 16 * wirelane::kMaxReplyBytes;
            const auto more = [&, peer, cap] {
                // Keeps about 4 MiB queued and adds more only as the socket drains, so the
                // server's own memory stays small and sent follows what the client takes.
                while (peer->bytesToWrite() < 4 * block.size() && sent < cap) {
                    peer->write(block);
                    sent += block.size();
                }
                // Closes only after the queue is empty. A client that reads on to the end
                // therefore sees a complete reply, and sent has reached cap.
                if (sent >= cap && peer->bytesToWrite() == 0)
                    peer->disconnectFromHost();
            };
            connect(peer, &QTcpSocket::bytesWritten, peer, more);
            // A disconnect before cap was reached means that the client closed the connection.
            connect(peer, &QTcpSocket::disconnected, peer, [&, cap] { closedEarly = sent < cap; });
            // Queues the first blocks; bytesWritten calls it again as they leave.
            more();
        });
        Replies replies;
        QObject receiver;
        wirelane::Content(QStringLiteral("http://127.0.0.1:%1/stream").arg(server.serverPort()), &receiver,
                          replies.callback(), true, 60);
        // This wait also drives the server, which lives in the same thread as the test.
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 60000);
        QCOMPARE(replies.first().code, int(wirelane::CodeNetwork));
        QVERIFY(replies.first().body.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(closedEarly, 20000);  // the client stopped reading and went away
    }

    void refusedConnectionIsANetworkError()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        // The port was free a moment ago and now has no listener, so connecting to it is refused.
        closed.close();
        AppConfig c = config();
        // Key 2 is the environment that RunEnvProduction selects.
        c.bffHost[2] = QStringLiteral("http://127.0.0.1:%1").arg(port);
        wirelane::init(RunEnvProduction, c, QString());
        Replies replies;
        QObject receiver;
        wirelane::Post("/v1/x", {}, &receiver, replies.callback(), true, 10);
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.first().code, int(wirelane::CodeNetwork));
    }

    void contentFetchesAndFollowsRedirects()
    {
        QVERIFY(m_service->script({{"method", "GET"}, {"path", "/news/page"}, {"raw", "news text"}}));
        // The old address only points to the other one, so the expected text can come back only if
        // the redirect is followed.
        QVERIFY(m_service->script({{"method", "GET"}, {"path", "/news/old"}, {"status", 302},
                                   {"headers", QJsonObject{{"Location", m_service->url("/news/page")}}}, {"raw", ""}}));
        Replies direct;
        Replies moved;
        QObject receiver;
        // Both requests run at the same time and each has its own Replies, so a mixed-up callback
        // would show in the counts.
        wirelane::Content(m_service->url("/news/page"), &receiver, direct.callback(), true, 10);
        wirelane::Content(m_service->url("/news/old"), &receiver, moved.callback(), false, 10);
        QCOMPARE(direct.count() + moved.count(), 0);
        QTRY_COMPARE(direct.count(), 1);
        QTRY_COMPARE(moved.count(), 1);
        QCOMPARE(direct.first().code, 200);
        QCOMPARE(direct.first().body, QByteArray("news text"));
        QCOMPARE(moved.first().code, 200);
        QCOMPARE(moved.first().body, QByteArray("news text"));
        const QJsonArray seen = m_service->requests("/news/old");
        QCOMPARE(seen.size(), 1);
        // The flag was false for this call, and it has to be sent on the first request, before the
        // redirect.
        QCOMPARE(OperatorService::header(seen[0].toObject(), "X-Flag"), QStringLiteral("0"));
    }

    void contentTimesOut()
    {
        QVERIFY(m_service->script({{"method", "GET"}, {"path", "/news/slow"}, {"delay", 4}, {"raw", "late"}}));
        Replies replies;
        QObject receiver;
        wirelane::Content(m_service->url("/news/slow"), &receiver, replies.callback(), true, 1);
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 10000);
        QCOMPARE(replies.first().code, int(wirelane::CodeTimeout));
    }

    // The length is that of the file written in initTestCase(). A failed request gives false and
    // -1, so it can't be taken for an empty file.
    void headReportsTheLength_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("length");
        QTest::newRow("file") << "/files/doc/size.bin" << true << qint64(1234);
        QTest::newRow("missing") << "/files/doc/none.bin" << false << qint64(-1);
    }

    void headReportsTheLength()
    {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        QFETCH(qint64, length);
        auto results = std::make_shared<QVector<QPair<bool, qint64>>>();
        QObject receiver;
        wirelane::Head(m_service->url(path), &receiver,
                       [results](bool success, qint64 size) { results->append({success, size}); }, true, 10);
        // As with the posts, nothing may be reported inside the call.
        QVERIFY(results->isEmpty());
        QTRY_COMPARE(results->size(), 1);
        QCOMPARE(results->first().first, ok);
        QCOMPARE(results->first().second, length);
        QCOMPARE(m_service->requests(path).at(0).toObject().value("method").toString(), QStringLiteral("HEAD"));
    }

    void multiPartSendsFieldsThenTheFile()
    {
        // 22 bytes: 11 of text, a line break of 2, 2 control characters and 7 of text. The line
        // break and control characters check that the file part is sent unchanged.
        const QByteArray content("log archive\r\n\x01\x02 binary", 22);
        // The space in the name checks that the file name survives in the part's header.
        const QString file = TestEnv::writeFile(m_env.path() + "/upload/logs 1.zip", content);
        QVERIFY(!file.isEmpty());
        // filePath names the file to send and isn't a field itself. The other three values are a
        // string, a number and a boolean, which have to arrive as text.
        const QJsonObject form{{"filePath", file}, {"token", "t-1"}, {"expire", 600}, {"public", false}};
        QVERIFY(m_service->script({{"method", "POST"}, {"path", "/test/upload"}, {"raw", "stored"}}));
        Replies replies;
        QObject receiver;
        wirelane::MultiPart(m_service->url("/test/upload"), form, &receiver, replies.callback());
        QCOMPARE(replies.count(), 0);
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.first().code, 200);
        QCOMPARE(replies.first().body, QByteArray("stored"));

        const QJsonArray seen = m_service->requests("/test/upload");
        QCOMPARE(seen.size(), 1);
        const QJsonArray parts = seen[0].toObject().value("parts").toArray();
        // Three fields and the file; a fourth field would mean that filePath was sent as well.
        QCOMPARE(parts.size(), 4);
        QMap<QString, QString> fields;
        // The fields go into a map, so their order among themselves is free, but the file must
        // come after them. QJsonObject sorts its keys, which would put filePath second.
        for (int i = 0; i < 3; ++i) {
            const QJsonObject part = parts[i].toObject();
            // The log has to hold an explicit null here: a key that is absent gives an undefined
            // value, for which isNull() is false.
            QVERIFY(part.value("filename").isNull());
            fields.insert(part.value("name").toString(), part.value("text").toString());
        }
        QCOMPARE(fields, (QMap<QString, QString>{{"token", "t-1"}, {"expire", "600"}, {"public", "false"}}));
        const QJsonObject filePart = parts[3].toObject();
        QCOMPARE(filePart.value("name").toString(), QStringLiteral("file"));
        QCOMPARE(filePart.value("filename").toString(), QStringLiteral("logs 1.zip"));
        QCOMPARE(filePart.value("size").toInt(), content.size());
        QCOMPARE(filePart.value("text").toString(), QString::fromUtf8(content));
        QVERIFY(!seen[0].toObject().value("body").toString().contains(file)); // the local path stays local
    }

    // A path that doesn't exist and a form without the key must end in the same way.
    void multiPartWithoutItsFile_data()
    {
        QTest::addColumn<QJsonObject>("form");
        QTest::newRow("missing file") << QJsonObject{{"filePath", "/nonexistent/dir/file.zip"}, {"token", "t"}};
        QTest::newRow("no filePath") << QJsonObject{{"token", "t"}};
    }

    void multiPartWithoutItsFile()
    {
        QFETCH(QJsonObject, form);
        Replies replies;
        QObject receiver;
        wirelane::MultiPart(m_service->url("/test/upload"), form, &receiver, replies.callback());
        // The file problem is known early but still reported through the event loop.
        QCOMPARE(replies.count(), 0);
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.first().code, int(wirelane::CodeLocalFile));
        // No request may go out: the token must not be sent without its file.
        QCOMPARE(m_service->requests().size(), 0);
    }
};

// Gives the tests the event loop they wait in, without needing a display.
QTEST_GUILESS_MAIN(RequestTest)
#include "request-test.moc"

// The game IPC server: port publication, framing, envelope checks, the peer, the silence
// watch and the send path; in-process sockets for the wire details, the stand-in game's
// update run as a real child process for the whole channel.

#include "../common/game-stub-fixture.h"
#include "log-capture.h"
#include "test-env.h"

#include "common/common-process.h"
#include "common/global-signals.h"
#include "ipc/ipc-frames.h"
#include "ipc/ipc-server.h"

#include <platform/named-semaphore.h>
#include <platform/processes.h>
#include <platform/shared-memory.h>

#include <QAtomicInt>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QSemaphore>
#include <QtTest>

#include <memory>

namespace {

const QString kClient = gamestub::kAppId + gamestub::kClientId;

// JSON text written with single quotes, for readability.
QString j(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

QByteArray envelope(const QString &client, const QString &contentText)
{
    const QJsonObject object{{"client", client}, {"content", contentText}, {"timestamp", 1700000000}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray frame(const QString &contentText, const QString &client = kClient)
{
    return envelope(client, contentText) + "^^^";
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

int countStartingWith(const LogCapture &log, const QString &prefix)
{
    return log.messagesStartingWith(prefix).size();
}

int countContaining(const LogCapture &log, const QString &text)
{
    int count = 0;
    for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg})
        for (const QString &line : log.messages(type))
            count += line.contains(text) ? 1 : 0;
    return count;
}

// A peer in this process.
struct Peer
{
    QTcpSocket socket;
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(10000);
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // Everything received so far, after waiting up to ms for more.
    QByteArray received(int ms = 0)
    {
        if (ms > 0)
            QTest::qWait(ms);
        m_data += socket.readAll();
        return m_data;
    }

private:
    QByteArray m_data;
};

QByteArray fixture(const QString &name)
{
    QFile file(TestEnv::sourceDir() + QStringLiteral("/tests/ipc/fixtures/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The frames a reader gives for the stream fed in pieces cut at the given points; "refused"
// last when it found a frame over its limit.
QList<QByteArray> readFrames(const QByteArray &stream, const QList<int> &cuts, int limit)
{
    IpcFrameReader reader(limit);
    QList<QByteArray> frames;
    int from = 0;
    for (int cut : cuts + QList<int>{stream.size()}) {
        if (!reader.feed(stream.mid(from, cut - from), &frames)) {
            frames << "refused";
            break;
        }
        from = cut;
    }
    return frames;
}

} // namespace

class IpcServerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    QString m_gameDir;

    // A server that accepts any peer (the in-process sockets are not game programs).
    std::unique_ptr<IPCServer> openServer()
    {
        auto server = std::make_unique<IPCServer>();
        server->setPeerCheck([](QTcpSocket *) { return true; });
        return server;
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnv>();
        m_gameDir = gamestub::makeGameDir(*m_env);
        QVERIFY(!m_gameDir.isEmpty());
        gamestub::configure(m_gameDir);
    }

    void cleanup() { m_env.reset(); }

    void publishesThePort()
    {
        IPCServer server;
        QVERIFY(server.port() != 0);
        QCOMPARE(server.clientIdText(), kClient);
        auto memory = platform::SharedMemory::openExisting(("Vorna" + kClient).toStdString());
        QVERIFY(memory);
        QCOMPARE(memory->size(), std::size_t(128));
        const char *view = static_cast<const char *>(memory->map());
        QCOMPARE(QByteArray(view), QByteArray::number(server.port()));  // digits, then a zero byte
        auto semaphore = platform::NamedSemaphore::openExisting(("VornaSemaphore" + kClient).toStdString());
        QVERIFY(semaphore);
        QCOMPARE(semaphore->count(), 1);  // released after the write
    }

    void framing_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");  // written one after another
        QTest::addColumn<QStringList>("delivered");     // contents passed on, in order
        QTest::addColumn<int>("invalid");

        const QString a = j("{'type':'gameUpdate','status':'Downloading','CurProgress':0.5}");
        const QString b = j("{'type':'gameRepair','state':2,'progress':0.25}");
        const QString chinese = j("{'type':'GameError','msg':'磁盘空间不足，更新失败','code':7}");
        const QByteArray fa = frame(a), fb = frame(b), fc = frame(chinese);
        const auto parsed = [](const QString &text) { return compact(QJsonDocument::fromJson(text.toUtf8()).object()); };

        QTest::newRow("two frames in one read") << QList<QByteArray>{fa + fb} << QStringList{parsed(a), parsed(b)} << 0;
        QTest::newRow("one frame over three reads")
            << QList<QByteArray>{fa.left(5), fa.mid(5, 30), fa.mid(35)} << QStringList{parsed(a)} << 0;
        QTest::newRow("delimiter split across reads")
            << QList<QByteArray>{fa.left(fa.size() - 2), fa.right(2) + fb} << QStringList{parsed(a), parsed(b)} << 0;
        const int inside = fc.indexOf("空") + 1;  // inside a three-byte character
        QTest::newRow("character split across reads")
            << QList<QByteArray>{fc.left(inside), fc.mid(inside)} << QStringList{parsed(chinese)} << 0;
        QTest::newRow("frame and a half") << QList<QByteArray>{fa + fb.left(20), fb.mid(20)}
                                          << QStringList{parsed(a), parsed(b)} << 0;
        QTest::newRow("unfinished frame waits") << QList<QByteArray>{fa + fb.left(fb.size() - 3)} << QStringList{parsed(a)}
                                                << 0;
        QTest::newRow("two delimiters in a row") << QList<QByteArray>{fa + "^^^", fb} << QStringList{parsed(a), parsed(b)} << 1;
        QTest::newRow("only delimiters") << QList<QByteArray>{"^^^^^^", fa} << QStringList{parsed(a)} << 2;
        QTest::newRow("leading delimiter") << QList<QByteArray>{"^^^" + fa} << QStringList{parsed(a)} << 1;
        QTest::newRow("heartbeat not passed on")
            << QList<QByteArray>{frame(j("{'type':'heartbeat'}")) + fa} << QStringList{parsed(a)} << 0;
        QTest::newRow("content as an object")
            << QList<QByteArray>{(j("{'client':'") + kClient + j("','content':{'type':'x'},'timestamp':1}^^^")).toUtf8() + fa}
            << QStringList{parsed(a)} << 1;
        QTest::newRow("another client") << QList<QByteArray>{frame(a, "1008670002") + fb} << QStringList{parsed(b)} << 1;
        QTest::newRow("empty client") << QList<QByteArray>{frame(a, "") + fb} << QStringList{parsed(b)} << 1;
        QTest::newRow("not json") << QList<QByteArray>{"hello^^^" + fb} << QStringList{parsed(b)} << 1;
        QTest::newRow("content not json") << QList<QByteArray>{frame("{broken") + fb} << QStringList{parsed(b)} << 1;
        // A frame ends at the first three carets of a run, however the reads cut the stream.
        QTest::newRow("four carets in one read") << QList<QByteArray>{fa + "^" + fb} << QStringList{parsed(a)} << 1;
        QTest::newRow("four carets, cut after them") << QList<QByteArray>{fa + "^", fb} << QStringList{parsed(a)} << 1;
        QTest::newRow("four carets, cut inside them")
            << QList<QByteArray>{fa.left(fa.size() - 1), "^^" + fb} << QStringList{parsed(a)} << 1;
    }

    void framing()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, delivered);
        QFETCH(int, invalid);
        auto server = openServer();
        QSignalSpy spy(GlobalSignals::instance(), &GlobalSignals::sigRecvIPC);
        LogCapture log;
        Peer peer;
        QVERIFY(peer.connectTo(server->port()));
        for (const QByteArray &chunk : chunks) {
            peer.send(chunk);
            QTest::qWait(100);  // lets each chunk arrive in a read of its own
        }
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), delivered.size(), 10000);
        QTest::qWait(50);
        QCOMPARE(spy.count(), delivered.size());
        QStringList got;
        for (const QList<QVariant> &arguments : spy)
            got.append(compact(arguments.at(0).toJsonObject()));
        QCOMPARE(got, delivered);
        QCOMPARE(countStartingWith(log, QStringLiteral("recv Invalid data from sdk:")), invalid);
        QCOMPARE(countStartingWith(log, QStringLiteral("recv from sdk:")), delivered.size());
    }

    // A flood of frames is passed on whole but logged at a bounded rate: each new status
    // or state gets its line, the same one again at most every few seconds, invalid frames
    // a few lines; the channel's events and a summary are always logged.
    void floodIsLoggedAtABoundedRate()
    {
        const int burst = 2000;
        auto server = openServer();
        QSignalSpy spy(GlobalSignals::instance(), &GlobalSignals::sigRecvIPC);
        LogCapture log;
        Peer peer;
        QVERIFY(peer.connectTo(server->port()));
        QByteArray bytes;
        for (int i = 0; i < burst; ++i)
            bytes += frame(j("{'type':'gameUpdate','status':'Downloading','CurProgress':%1}").arg(double(i) / burst));
        bytes += frame(j("{'type':'gameUpdate','status':'Verifying','CurProgress':1}"));
        for (int i = 0; i < burst; ++i)
            bytes += "not a frame^^^";
        for (int i = 0; i < burst; ++i)
            bytes += frame(j("{'type':'heartbeat'}"));
        bytes += frame(j("{'type':'GameError','msg':'disk full','code':7}"));
        bytes += frame(j("{'type':'gameUpdate','status':'Complete','CurProgress':1}"));
        peer.send(bytes);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), burst + 3, 30000);

        const QStringList received = log.messagesStartingWith(QStringLiteral("recv from sdk:"));
        // Downloading (first), Verifying, the error, Complete; a slow machine may add a
        // Downloading line per interval.
        QVERIFY2(received.size() >= 4 && received.size() <= 10, qPrintable(received.join('\n')));
        QVERIFY(received.first().contains("Downloading"));
        QVERIFY(received.filter("Verifying").size() == 1);
        QVERIFY(received.filter("disk full").size() == 1);
        QVERIFY(received.last().contains("Complete"));
        const QStringList invalid = log.messagesStartingWith(QStringLiteral("recv Invalid data from sdk:"));
        QVERIFY2(invalid.size() >= 1 && invalid.size() <= 10, qPrintable(QString::number(invalid.size())));
        QVERIFY(log.messagesStartingWith(QStringLiteral("recv heartbeat from sdk:")).size() <= 3);

        // Held-back lines are counted in the next line that is written.
        QTest::qWait(IPCServer::kProgressLogIntervalMs + 200);
        peer.send(frame(j("{'type':'gameUpdate','status':'Complete','CurProgress':1}")));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), burst + 4, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(log.messagesStartingWith(QStringLiteral("recv from sdk:")).size() > received.size(), 10000);

        peer.socket.disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(countContaining(log, QStringLiteral("disconnect.")) == 1, 10000);
        const QStringList summary = log.messages(QtInfoMsg).filter(QStringLiteral("frames:"));
        QCOMPARE(summary.size(), 1);
        QVERIFY2(summary.first().contains(QStringLiteral("sent %1 frames").arg(3 * burst + 4)), qPrintable(summary.first()));
    }

    // The same stream gives the same frames whatever the reads: cut at every point once,
    // and byte by byte.
    void frameReaderIgnoresSegmentation_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("expected");
        const QByteArray a = R"({"client":"1","content":"A","timestamp":1})";
        const QByteArray b = R"({"client":"1","content":"B","timestamp":1})";
        QTest::newRow("four carets (fixture)") << fixture("four-carets.bin") << QList<QByteArray>{a, "^" + b};
        QTest::newRow("five carets") << a + "^^^^^" + b + "^^^" << QList<QByteArray>{a, "^^" + b};
        QTest::newRow("six carets") << a + "^^^^^^" + b + "^^^" << QList<QByteArray>{a, "", b};
        QTest::newRow("seven carets, unfinished") << a + "^^^^^^^" + b << QList<QByteArray>{a, ""};
        QTest::newRow("carets only") << QByteArray(10, '^') << QList<QByteArray>{"", "", ""};
        QTest::newRow("caret inside a frame") << "x^y^^z^^^" + a + "^^^" << QList<QByteArray>{"x^y^^z", a};
        QTest::newRow("repeated key (fixture)") << fixture("repeated-key.bin") << QList<QByteArray>{R"({"a":[1],"a":2})"};
    }

    void frameReaderIgnoresSegmentation()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, expected);
        QVERIFY(!stream.isEmpty());
        const int limit = IPCServer::kMaxPendingBytes;
        QCOMPARE(readFrames(stream, {}, limit), expected);
        for (int cut = 0; cut <= stream.size(); ++cut)
            QCOMPARE(readFrames(stream, {cut}, limit), expected);
        QList<int> everyByte;
        for (int cut = 1; cut < stream.size(); ++cut)
            everyByte << cut;
        QCOMPARE(readFrames(stream, everyByte, limit), expected);
    }

    // A frame of the limit's size is read, one byte more is refused, at every cut.
    void frameReaderLimitIgnoresSegmentation_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("at the limit") << QByteArray("12345678^^^") << QList<QByteArray>{"12345678"};
        QTest::newRow("over the limit, ended") << QByteArray("ok^^^123456789^^^") << QList<QByteArray>{"ok", "refused"};
        QTest::newRow("over the limit, carets after") << QByteArray("123456789^^^^") << QList<QByteArray>{"refused"};
        QTest::newRow("over the limit, unended") << QByteArray("ok^^^123456789^^") << QList<QByteArray>{"ok", "refused"};
    }

    void frameReaderLimitIgnoresSegmentation()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, expected);
        for (int cut = 0; cut <= stream.size(); ++cut)
            QCOMPARE(readFrames(stream, {cut}, 8), expected);
    }

    // A peer that keeps sending frames we reject is dropped: each one is JSON we parse, and
    // Qt's reader leaks a little on some of them (the fixture's repeated key).
    void invalidFrameFloodDropsThePeer()
    {
        auto server = openServer();
        QSignalSpy spy(GlobalSignals::instance(), &GlobalSignals::sigRecvIPC);
        LogCapture log;
        Peer peer;
        QVERIFY(peer.connectTo(server->port()));
        const QByteArray bad = fixture("repeated-key.bin");
        QVERIFY(!bad.isEmpty());
        // A few are only logged.
        peer.send(bad.repeated(10) + frame(j("{'type':'gameRepair','state':1}")));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
        QCOMPARE(peer.socket.state(), QAbstractSocket::ConnectedState);
        // Far more than the burst: dropped, and what follows is not read.
        peer.send(bad.repeated(IPCServer::kInvalidFrameBurst + 2000) + frame(j("{'type':'gameRepair','state':2}")));
        QTRY_VERIFY_WITH_TIMEOUT(peer.socket.state() == QAbstractSocket::UnconnectedState, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(countContaining(log, QStringLiteral("dropped (too many invalid frames)")), 1, 10000);
        QCOMPARE(spy.count(), 1);

        // The next peer starts with a fresh allowance.
        Peer next;
        QVERIFY(next.connectTo(server->port()));
        next.send(bad.repeated(10) + frame(j("{'type':'gameRepair','state':0}")));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 10000);
    }

    // A peer that never sends a delimiter cannot make the buffer grow without end.
    void oversizedFrameDropsThePeer()
    {
        auto server = openServer();
        LogCapture log;
        Peer peer;
        QVERIFY(peer.connectTo(server->port()));
        peer.send(QByteArray(IPCServer::kMaxPendingBytes + 1024, 'x'));
        QTRY_VERIFY_WITH_TIMEOUT(peer.socket.state() == QAbstractSocket::UnconnectedState, 20000);
        QCOMPARE(countStartingWith(log, QStringLiteral("recv Invalid data from sdk:")), 1);

        QSignalSpy spy(GlobalSignals::instance(), &GlobalSignals::sigRecvIPC);
        Peer next;
        QVERIFY(next.connectTo(server->port()));
        next.send(frame(j("{'type':'gameRepair','state':0}")));
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
    }

    void newestConnectionIsThePeer()
    {
        QAtomicInt checks;  // outlives the server and any check still running
        auto server = openServer();
        server->setProcessCheck([&checks](const QStringList &) {
            checks.ref();
            return true;
        });
        emit GlobalSignals::instance()->sigStartCheckProcess({gamestub::kMainExe}, false);
        QSignalSpy received(GlobalSignals::instance(), &GlobalSignals::sigRecvIPC);
        QSignalSpy relogin(GlobalSignals::instance(), &GlobalSignals::sigReloginByToken);
        LogCapture log;
        Peer first, second;
        QVERIFY(first.connectTo(server->port()));
        QTRY_COMPARE_WITH_TIMEOUT(countContaining(log, QStringLiteral("connected.")), 1, 10000);
        QVERIFY(second.connectTo(server->port()));
        QTRY_COMPARE_WITH_TIMEOUT(countContaining(log, QStringLiteral("connected.")), 2, 10000);

        // The first one is neither read nor written any more.
        first.send(frame(j("{'type':'gameRepair','state':1}")));
        second.send(frame(j("{'type':'gameRepair','state':2}")));
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 10000);
        QTest::qWait(200);
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toJsonObject().value("state").toInt(), 2);

        emit GlobalSignals::instance()->sigSendIPC(QJsonObject{{"type", "probe"}});
        QTRY_VERIFY_WITH_TIMEOUT(second.received().contains("probe"), 10000);
        QVERIFY(first.received(200).isEmpty());

        // The first one going away is taken for the peer going away (the peer's address is
        // logged), and a check starts.
        const QString secondAddress = QStringLiteral("[127.0.0.1:%1] disconnect.").arg(second.socket.localPort());
        const int before = checks.loadAcquire();
        first.socket.disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(relogin.count(), 1, 10000);
        QVERIFY(log.messages(QtWarningMsg).contains(secondAddress));
        QTRY_VERIFY_WITH_TIMEOUT(checks.loadAcquire() > before, 10000);
        emit GlobalSignals::instance()->sigStopCheckProcess();
    }

    // The check that the old peer's going away starts answers after a new peer has
    // connected: its "gone" is about the old run and leaves the new peer alone.
    void lateCheckSparesANewPeer()
    {
        QSemaphore release;
        QAtomicInt checks;
        auto server = openServer();
        server->setProcessCheck([&](const QStringList &) {
            checks.ref();
            release.acquire();
            return false;
        });
        QSignalSpy exists(GlobalSignals::instance(), &GlobalSignals::sigProcessExists);
        LogCapture log;
        emit GlobalSignals::instance()->sigStartCheckProcess({gamestub::kMainExe}, false);

        Peer oldRun;
        QVERIFY(oldRun.connectTo(server->port()));
        QTRY_COMPARE_WITH_TIMEOUT(countContaining(log, QStringLiteral("connected.")), 1, 10000);
        oldRun.socket.disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(checks.loadAcquire(), 1, 10000);

        Peer newRun;
        QVERIFY(newRun.connectTo(server->port()));
        QTRY_COMPARE_WITH_TIMEOUT(countContaining(log, QStringLiteral("connected.")), 2, 10000);
        release.release();
        QTRY_COMPARE_WITH_TIMEOUT(exists.count(), 1, 10000);
        QVERIFY(!exists.last().at(0).toBool());
        QTest::qWait(200);
        QCOMPARE(newRun.socket.state(), QAbstractSocket::ConnectedState);
        emit GlobalSignals::instance()->sigSendIPC(QJsonObject{{"type", "probe"}});
        QTRY_VERIFY_WITH_TIMEOUT(newRun.received().contains("probe"), 10000);

        // A check started while the new peer is current still drops it when its game is gone.
        release.release();
        emit GlobalSignals::instance()->sigStartCheckProcess({gamestub::kMainExe}, true);
        QTRY_VERIFY_WITH_TIMEOUT(newRun.socket.state() == QAbstractSocket::UnconnectedState, 10000);
        emit GlobalSignals::instance()->sigStopCheckProcess();
        release.release(100);  // no check still waiting outlives the test
    }

    void silenceWatch()
    {
        QAtomicInt checks;  // outlive the server and any check still running
        QAtomicInt answer(1);
        auto server = openServer();
        server->setTimings(50, 300);
        server->setProcessCheck([&](const QStringList &list) {
            checks.ref();
            return list == QStringList{gamestub::kMainExe} && answer.loadAcquire() == 1;
        });
        QSignalSpy exists(GlobalSignals::instance(), &GlobalSignals::sigProcessExists);
        QSignalSpy relogin(GlobalSignals::instance(), &GlobalSignals::sigReloginByToken);
        Peer peer;
        QVERIFY(peer.connectTo(server->port()));

        // The clock is not running before the first watch: a tick checks nothing.
        server->onTimerHandle();
        QTest::qWait(100);
        QCOMPARE(checks.loadAcquire(), 0);

        emit GlobalSignals::instance()->sigStartCheckProcess({gamestub::kMainExe}, false);
        // Heartbeats keep the checks away.
        for (int i = 0; i < 12; ++i) {
            peer.send(frame(j("{'type':'heartbeat'}")));
            QTest::qWait(50);
        }
        QCOMPARE(checks.loadAcquire(), 0);

        // Progress alone is no heartbeat: after the limit a check runs on every tick.
        for (int i = 0; i < 12; ++i) {
            peer.send(frame(j("{'type':'gameUpdate','status':'Downloading'}")));
            QTest::qWait(50);
        }
        QTRY_VERIFY_WITH_TIMEOUT(checks.loadAcquire() >= 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(exists.count() >= 3, 10000);
        QVERIFY(exists.last().at(0).toBool());
        QCOMPARE(peer.socket.state(), QAbstractSocket::ConnectedState);

        // The game is gone: the peer is dropped (without being taken for a disconnect),
        // the owners hear false, and the watch goes on.
        answer.storeRelease(0);
        QTRY_VERIFY_WITH_TIMEOUT(!exists.last().at(0).toBool(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(peer.socket.state() == QAbstractSocket::UnconnectedState, 10000);
        QCOMPARE(relogin.count(), 0);
        const int afterDrop = checks.loadAcquire();
        QTRY_VERIFY_WITH_TIMEOUT(checks.loadAcquire() > afterDrop, 10000);

        // Stopped: no more checks.
        emit GlobalSignals::instance()->sigStopCheckProcess();
        QTest::qWait(150);
        const int stopped = checks.loadAcquire();
        QTest::qWait(400);
        QCOMPARE(checks.loadAcquire(), stopped);

        // An immediate start checks at once, without waiting for the silence limit.
        server->setTimings(60000, 60000);
        emit GlobalSignals::instance()->sigStartCheckProcess({gamestub::kMainExe}, true);
        QTRY_COMPARE_WITH_TIMEOUT(checks.loadAcquire(), stopped + 1, 10000);
        emit GlobalSignals::instance()->sigStopCheckProcess();

        // An empty list checks nothing.
        emit GlobalSignals::instance()->sigStartCheckProcess({}, true);
        QTest::qWait(200);
        QCOMPARE(checks.loadAcquire(), stopped + 1);
        emit GlobalSignals::instance()->sigStopCheckProcess();
    }

    void sendPath()
    {
        auto server = openServer();
        {
            LogCapture log;
            emit GlobalSignals::instance()->sigPauseUpdate(true);
            QCOMPARE(log.messagesStartingWith(QStringLiteral("sendMessage failed.")).size(), 1);
            QCOMPARE(log.messagesStartingWith(QStringLiteral("sendMessage")).size(), 1);
        }
        Peer peer;
        QVERIFY(peer.connectTo(server->port()));
        QTRY_VERIFY_WITH_TIMEOUT((emit GlobalSignals::instance()->sigSendIPC(QJsonObject{{"type", "probe"}}),
                                  peer.received(50).contains("probe")),
                                 10000);
        const int before = peer.received().size();
        emit GlobalSignals::instance()->sigSendIPC(QJsonObject());  // nothing to send
        emit GlobalSignals::instance()->sigPauseUpdate(true);
        QTRY_VERIFY_WITH_TIMEOUT(peer.received().contains("pauseUpdate"), 10000);
        const QByteArray written = peer.received().mid(before);
        QVERIFY(written.endsWith("^^^"));
        QCOMPARE(written.count("^^^"), 1);
        const QByteArray text = written.left(written.size() - 3);
        const QJsonObject envelopeObject = QJsonDocument::fromJson(text).object();
        QCOMPARE(text, QJsonDocument(envelopeObject).toJson(QJsonDocument::Compact));  // compact
        QVERIFY(text.startsWith((j("{'client':'") + kClient + j("','content':'")).toUtf8()));
        QCOMPARE(envelopeObject.value("content").toString(), j("{'pause':true,'type':'pauseUpdate'}"));
        const qint64 timestamp = static_cast<qint64>(envelopeObject.value("timestamp").toDouble());
        QVERIFY(qAbs(timestamp - QDateTime::currentSecsSinceEpoch()) < 60);
    }

    // Only the game's own programs may take the channel: this test program is not one.
    void strangerIsRefused()
    {
        IPCServer server;
        QSignalSpy spy(GlobalSignals::instance(), &GlobalSignals::sigRecvIPC);
        LogCapture log;
        Peer stranger;
        QVERIFY(stranger.connectTo(server.port()));
        stranger.send(frame(j("{'type':'gameRepair','state':3}")));
        QTRY_VERIFY_WITH_TIMEOUT(stranger.socket.state() == QAbstractSocket::UnconnectedState, 10000);
        QVERIFY(countContaining(log, QStringLiteral("refused.")) >= 1);
        QCOMPARE(spy.count(), 0);
    }

    // The stand-in update run, started the way the engine starts it: it finds the port,
    // reports progress, obeys pause and resume, and its end while silent reaches the
    // owners as sigProcessExists(false).
    void updateRunEndToEnd()
    {
        IPCServer server;  // the real peer check
        server.setTimings(100, 800);
        // The check looks for the game's programs by name, as it does for the player. Other
        // tests running beside this one start programs of the same names, so here it counts
        // only those running from this test's game directory.
        const std::string gameDir = QFileInfo(m_gameDir).canonicalFilePath().toStdString() + '/';
        server.setProcessCheck([gameDir](const QStringList &names) {
            std::vector<platform::ProcessEntry> entries;
            if (!platform::listProcesses(&entries))
                return false;
            for (const platform::ProcessEntry &entry : entries) {
                if (entry.imagePath.rfind(gameDir, 0) == 0 && names.contains(QString::fromStdString(entry.name)))
                    return true;
            }
            return false;
        });
        QSignalSpy received(GlobalSignals::instance(), &GlobalSignals::sigRecvIPC);
        QSignalSpy exists(GlobalSignals::instance(), &GlobalSignals::sigProcessExists);

        const qCommon::GameCommand command = qCommon::gameUpdateExeLaunch();
        QCOMPARE(command.program, m_gameDir + "/Lumivale.exe");
        QProcess run;
        run.setProcessEnvironment(gamestub::stubEnvironment(
            m_env->path() + "/record.jsonl",
            QStringLiteral("spawn; connect; heartbeat 100; update Waiting 0 0 100 0;"
                           "update Downloading 0.5 50 100 10; waitpause true; waitpause false;"
                           "update Downloading 1 100 100 10; update Complete 1 100 100 0; silent; stay"),
            QStringLiteral("UPDATE")));
        run.start(command.program, command.arguments);
        QVERIFY(run.waitForStarted(10000));
        emit GlobalSignals::instance()->sigStartCheckProcess({gamestub::kMainExe, gamestub::kShippingExe}, false);

        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, 20000);
        QCOMPARE(received.at(0).at(0).toJsonObject().value("status").toString(), QStringLiteral("Waiting"));
        QCOMPARE(received.at(1).at(0).toJsonObject().value("CurProgress").toDouble(), 0.5);

        QByteArray output;
        const auto printed = [&](const QByteArray &text) {
            output += run.readAllStandardOutput();
            return output.contains(text);
        };
        emit GlobalSignals::instance()->sigPauseUpdate(true);
        QTRY_VERIFY_WITH_TIMEOUT(printed("\\\"pause\\\":true"), 20000);
        QTest::qWait(300);
        QCOMPARE(received.count(), 2);  // paused: no progress
        emit GlobalSignals::instance()->sigPauseUpdate(false);
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 4, 20000);
        QCOMPARE(received.at(3).at(0).toJsonObject().value("status").toString(), QStringLiteral("Complete"));

        // Silent but alive: the checks find the game's programs, and the peer stays.
        QTRY_VERIFY_WITH_TIMEOUT(!exists.isEmpty() && exists.last().at(0).toBool(), 20000);
        // Dead while silent: a check finds the game's programs missing.
        platform::killProcessTree(static_cast<int>(run.processId()));
        QVERIFY(run.waitForFinished(20000));
        QTRY_VERIFY_WITH_TIMEOUT(!exists.last().at(0).toBool(), 20000);
        emit GlobalSignals::instance()->sigStopCheckProcess();
        const QList<QJsonObject> runs = gamestub::records(m_env->path() + "/record.jsonl");
        QCOMPARE(gamestub::argvOf(runs.first()).first(), QStringLiteral("-HotUpdate"));
    }

    // A run started while no launcher publishes a port gives up instead of hanging.
    void runWithoutLauncherGivesUp()
    {
        QProcess run;
        run.setProcessEnvironment(gamestub::stubEnvironment(m_env->path() + "/record.jsonl",
                                                            QStringLiteral("connect 500; exit 0"), QStringLiteral("UPDATE")));
        run.start(m_gameDir + "/Lumivale.exe", {QStringLiteral("-HotUpdate")});
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitCode(), 2);
    }
};

QTEST_GUILESS_MAIN(IpcServerTest)

#include "test-ipc-server.moc"

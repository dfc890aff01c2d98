// The content downloads' HTTP client (qRequest::fetchContent) against the answers a news
// picture's or the desktop icon's host may give: a small server in the test for the odd
// ones, the stand-in service's HTTPS listener (with an authority made by the test) for TLS.

#include "common/request/content-fetch.h"

#include "operator-service.h"
#include "test-certificates.h"
#include "test-env.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <sys/socket.h>

namespace {

// Serves `answers` by path: each answer is written as it stands and the connection closed,
// but for paths below /held/, whose connection stays open until finishHeld(). Records the
// head of every request.
class CannedServer : public QObject
{
public:
    // Port 0 lets the system pick a free port, which url() and port() read back. The server lives
    // on the test's own thread, so nothing is accepted or answered until the test runs the event
    // loop, as the QTRY macros do.
    CannedServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may find several connections waiting, so the queue is emptied. The
            // sockets are children of m_server and stay until it is destroyed, even after their
            // connection has closed.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed; });
            }
        });
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    }

    QString url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const
    {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(m_server.serverPort()).arg(path);
    }
    quint16 port() const { return m_server.serverPort(); }

    // Sends the rest of the answer on the held connections and closes them; disconnectFromHost()
    // lets the queued bytes leave first. On a connection the client has already closed, the write
    // has no effect.
    void finishHeld(const QByteArray &rest)
    {
        for (const QPointer<QTcpSocket> &socket : qAsConst(m_held)) {
            if (socket) {
                socket->write(rest);
                socket->disconnectFromHost();
            }
        }
        m_held.clear();
    }

    // Keyed by the request target as it comes over the wire, with escapes and query. A path
    // without an entry gets an empty answer: silence below /held/, a bare close for an ordinary
    // path.
    QHash<QString, QByteArray> answers;
    QList<QByteArray> requests;
    int closed = 0;

private:
    void onReadyRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end + 4);
        // `buffer` refers into the hash and is invalid from here on, which is why the head was
        // copied out before.
        m_buffers.remove(socket);
        requests << head;
        // Second word of the request line: "GET /held/a.png HTTP/1.1" gives /held/a.png, which
        // picks both the answer and the way the connection ends.
        const QString path = QString::fromLatin1(head.split(' ').value(1));
        socket->write(answers.value(path));
        if (path.startsWith(QLatin1String("/held/")))
            m_held << socket;
        else if (path.startsWith(QLatin1String("/reset/")))
            resetAfterSending(socket);
        else
            socket->disconnectFromHost();
    }

    // Once what was written has left, the connection ends with a reset (RST, a linger of
    // zero), not with an orderly close (FIN).
    void resetAfterSending(QTcpSocket *socket)
    {
        const QPointer<QTcpSocket> held(socket);
        const auto reset = [held] {
            if (!held || held->bytesToWrite() > 0)
                return false;
            // Linger on with zero seconds makes the close inside abort() drop the connection with
            // a reset instead of a FIN, so the option has to be set before it.
            const linger now{1, 0};
            ::setsockopt(int(held->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
            held->abort();
            return true;
        };
        // Written into the kernel and on its way over the loopback before the reset.
        socket->flush();
        // The pause lets the client read what was sent, since rows expect an exact count such as
        // 3000 bytes before the cut. If bytes are still queued then, reset() returns false and is
        // tried again each time some are written, until none are left.
        QTimer::singleShot(300, socket, [reset, held] {
            if (!reset() && held)
                connect(held, &QTcpSocket::bytesWritten, held, [reset] { reset(); });
        });
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_held;
};

// Filled in by the callback of fetch() and shared with it through a shared_ptr, so an ending that
// comes after the test function has returned still writes to live memory. `calls` tells an ending
// that never came from one that came twice.
struct Ending
{
    int calls = 0;
    bool ok = false;
    QString failure;
};

// Sizes small enough for a row to pass them with a few KB, times loose enough not to end a row
// that is about sizes: one byte per second over a window of 60 seconds asks for just 60 bytes. The
// test of the time bounds replaces those values.
qRequest::ContentBounds smallBounds()
{
    qRequest::ContentBounds bounds;
    bounds.maxBodyBytes = 4096;
    bounds.maxHeaderBytes = 1024;
    bounds.maxSeconds = 120;
    bounds.minBytesPerSecond = 1;
    bounds.paceWindowSeconds = 60;
    return bounds;
}

// A head of exactly `size` bytes, its final empty line included, announcing `bodySize`.
QByteArray headOfSize(int size, int bodySize)
{
    // With a one-digit length `start` is 46 bytes and `end` 4, so a head of 1024 bytes takes 974
    // filler bytes. A size below 50 would give a head longer than asked, as there is no filler
    // left to take away.
    const QByteArray start = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bodySize) + "\r\nX-Filler: ";
    const QByteArray end = "\r\n\r\n";
    return start + QByteArray(size - start.size() - end.size(), 'f') + end;
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

// Each row downloads into a directory emptied before it, so the checks can compare the directory's
// whole content and not just the target file. TestEnv and the saved TLS set-up last for the whole
// run.
class TestContentFetch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void answers_data();
    void answers();
    void connectionEnd_data();
    void connectionEnd();
    void requestIsAPlainGetWithoutProxy();
    void silenceEndsByItsBounds_data();
    void silenceEndsByItsBounds();
    void https_data();
    void https();
    void cancelEndsAtOnce();
    void receiverGoneBeforeTheEnd();
    void noTransferLibraryLoaded();

private:
    // Starts a download into the row's directory; its ending goes to *ending.
    quint64 fetch(const QString &url, const qRequest::ContentBounds &bounds, const std::shared_ptr<Ending> &ending,
                  QObject *receiver = nullptr);
    void verifyOutcome(const Ending &ending, const QByteArray &body, const QString &failure);

    TestEnv env;
    QString dir;
    QString savePath;
    QSslConfiguration systemTls;
};

void TestContentFetch::initTestCase()
{
    systemTls = QSslConfiguration::defaultConfiguration();
}

// The directory is named after the test function, without the row, so the rows of one function
// share it and what the last one left has to go first.
void TestContentFetch::init()
{
    dir = env.path() + QStringLiteral("/content/") + QString::fromLatin1(QTest::currentTestFunction());
    QDir(dir).removeRecursively();
    QVERIFY(QDir().mkpath(dir));
    savePath = dir + QStringLiteral("/picture.png");
}

// Runs after a failed row too. Without it the authority trusted by one https row would still be
// trusted in the row that expects a refusal.
void TestContentFetch::cleanup()
{
    QSslConfiguration::setDefaultConfiguration(systemTls);
}

quint64 TestContentFetch::fetch(const QString &url, const qRequest::ContentBounds &bounds,
                                const std::shared_ptr<Ending> &ending, QObject *receiver)
{
    return qRequest::fetchContent(QUrl(url), savePath, bounds, qRequest::ContentCheck(), receiver ? receiver : this,
                                  [ending](bool ok, const QString &failure) {
                                      ++ending->calls;
                                      ending->ok = ok;
                                      ending->failure = failure;
                                  });
}

// The download succeeded with `body` in its place and nothing beside it, or (with a
// `failure`) failed with that text and left nothing.
void TestContentFetch::verifyOutcome(const Ending &ending, const QByteArray &body, const QString &failure)
{
    // An empty `failure` asks for success. The text is looked for as a part, so a row names just
    // the words that matter to it. The checks here return from this function alone; a caller with
    // more to do has to ask currentTestFailed().
    QVERIFY2(ending.ok == failure.isEmpty(), qPrintable(ending.failure));
    QVERIFY2(ending.failure.contains(failure), qPrintable(ending.failure));
    if (ending.ok) {
        QFile file(savePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        QCOMPARE(entries(dir), QStringList{QStringLiteral("picture.png")});
    } else {
        QCOMPARE(entries(dir), QStringList());
    }
}

void TestContentFetch::answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("body");    // what lands in the file; empty: nothing does
    QTest::addColumn<QString>("failure");    // part of the failure's text

    // Bounds of every row: header 1024 bytes, body 4096 bytes.
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    // 5 and 7 bytes make the 12 of "hello, world"; the extension after the semicolon and the
    // trailer line must not reach the file.
    QTest::newRow("chunked body, with extensions and trailers")
        << chunked + "5\r\nhello\r\n7;name=value\r\n, world\r\n0\r\nX-Checksum: 1\r\n\r\n" << QByteArray("hello, world")
        << QString();
    // Going by the Content-Length would leave "hel".
    QTest::newRow("chunked wins over a Content-Length")
        << ok + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n" << QByteArray("hello")
        << QString();
    QTest::newRow("chunked body cut before its last chunk")
        << chunked + "5\r\nhello\r\n" << QByteArray() << "connection closed inside the chunked body";
    // Chunk sizes are hexadecimal: 1001 is 4097, one byte over the bound.
    QTest::newRow("chunk larger than the body's bound")
        << chunked + "1001\r\n" + QByteArray(4097, 'x') + "\r\n0\r\n\r\n" << QByteArray()
        << "body exceeds the limit of 4096 bytes";
    // Hexadecimal 800 is 2048, so the first two chunks fill the 4096 bytes exactly and the third,
    // of one byte, goes over: the sum counts, not the single chunk.
    QTest::newRow("chunks past the body's bound together")
        << chunked + "800\r\n" + QByteArray(2048, 'x') + "\r\n800\r\n" + QByteArray(2048, 'x') + "\r\n1\r\nx\r\n0\r\n\r\n"
        << QByteArray() << "body exceeds the limit of 4096 bytes";
    // Zeros are valid digits and no line end follows, so it is the limit on the line's length that
    // has to stop the reading.
    QTest::newRow("chunk-size line without end")
        << chunked + QByteArray(2000, '0') << QByteArray() << "chunk size line exceeds the limit of 1024 bytes";
    QTest::newRow("chunk size not a hexadecimal number")
        << chunked + "5z\r\nhello\r\n0\r\n\r\n" << QByteArray() << "malformed chunk size";
    // The body is whole by then, yet trailers still count against the header's bound, and the
    // failure has to take back the "hello" already received.
    QTest::newRow("trailers past the header bound")
        << chunked + "5\r\nhello\r\n0\r\nX-Filler: " + QByteArray(1024, 'f') + "\r\n\r\n" << QByteArray()
        << "response header with its trailers exceeds the limit of 1024 bytes";
    QTest::newRow("Content-Length with a short body")
        << ok + "Content-Length: 100\r\n\r\n" + QByteArray(40, 'x') << QByteArray() << "body ended after 40 of 100 bytes";
    QTest::newRow("Content-Length met, what follows ignored")
        << ok + "Content-Length: 5\r\n\r\nhello and more" << QByteArray("hello") << QString();
    QTest::newRow("Content-Length above the body's bound")
        << ok + "Content-Length: 4097\r\n\r\n" + QByteArray(4097, 'x') << QByteArray()
        << "declared size exceeds the limit of 4096 bytes";
    QTest::newRow("Content-Lengths that differ")
        << ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello!" << QByteArray() << "malformed Content-Length";
    // Exactly 4096 bytes pass and the next row's 4097 fail: the bound itself is still allowed.
    QTest::newRow("no length: the body up to the close, at the bound")
        << ok + "\r\n" + QByteArray(4096, 'x') << QByteArray(4096, 'x') << QString();
    QTest::newRow("no length: a body past the bound")
        << ok + "\r\n" + QByteArray(4097, 'x') << QByteArray() << "body exceeds the limit of 4096 bytes";
    QTest::newRow("HTTP/1.0 without a length") << QByteArray("HTTP/1.0 200 OK\r\n\r\nold") << QByteArray("old")
                                               << QString();
    // The head is exactly 1024 bytes, so the bound is inclusive here too; the next row adds a
    // single byte.
    QTest::newRow("header just under the bound") << headOfSize(1024, 5) + "hello" << QByteArray("hello") << QString();
    QTest::newRow("header one byte over the bound")
        << headOfSize(1025, 5) + "hello" << QByteArray() << "response header exceeds the limit of 1024 bytes";
    QTest::newRow("a header line without end")
        << ok + "X-Filler: " + QByteArray(4000, 'f') << QByteArray() << "response header exceeds the limit of 1024 bytes";
    QTest::newRow("interim 100 Continue before the answer")
        << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 5\r\n\r\nhello" << QByteArray("hello") << QString();
    QTest::newRow("404 with a body") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found")
                                     << QByteArray() << "HTTP status 404";
    // The server does have /elsewhere.png, so a client that followed would succeed with "there"
    // and fail the row.
    QTest::newRow("redirect not followed")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /elsewhere.png\r\nContent-Length: 5\r\n\r\nmoved") << QByteArray()
        << "HTTP status 302";
    QTest::newRow("204 without a body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << QByteArray()
                                        << "empty body";
    // The client doesn't decode, and its request names no encoding it accepts; taken as they are,
    // the encoded bytes would land in the file as the picture.
    QTest::newRow("gzip content encoding refused")
        << ok + "Content-Encoding: gzip\r\nContent-Length: 5\r\n\r\n\x1f\x8b\x08\x01\x02" << QByteArray()
        << "content encoding gzip refused";
    QTest::newRow("identity content encoding taken")
        << ok + "Content-Encoding: identity\r\nContent-Length: 5\r\n\r\nhello" << QByteArray("hello") << QString();
    QTest::newRow("gzip transfer coding refused")
        << ok + "Transfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n" << QByteArray()
        << "transfer coding gzip, chunked not supported";
    QTest::newRow("malformed status line") << QByteArray("HTTP/1.1 OK\r\n\r\nhello") << QByteArray()
                                           << "malformed status line";
    // A line that starts with a space would continue the one before it, turning the length into "5
    // gzip"; it is refused, not joined.
    QTest::newRow("folded header line") << ok + "Content-Length: 5\r\n gzip\r\n\r\nhello" << QByteArray()
                                        << "malformed response header line";
    QTest::newRow("closed without an answer") << QByteArray() << QByteArray() << "connection closed without an answer";
    QTest::newRow("closed inside the header") << ok + "Content-Len" << QByteArray()
                                              << "connection closed inside the response header";
}

void TestContentFetch::answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);

    CannedServer server;
    server.answers.insert(QStringLiteral("/picture.png"), answer);
    server.answers.insert(QStringLiteral("/elsewhere.png"), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nthere");
    auto ending = std::make_shared<Ending>();
    fetch(server.url(QStringLiteral("/picture.png")), smallBounds(), ending);
    QTRY_COMPARE_WITH_TIMEOUT(ending->calls, 1, 60000);

    verifyOutcome(*ending, body, failure);
    // A failed check in verifyOutcome() leaves only that function, so the row has to stop here
    // before its later checks.
    if (QTest::currentTestFailed())
        return;
    // One request: a redirect's Location is not asked for.
    QCOMPARE(server.requests.size(), 1);
    // Time for a second call of the callback, which would be an error.
    QTest::qWait(50);
    QCOMPARE(ending->calls, 1);
}

// How the host ends the connection decides whether a body read to the close is whole: an
// orderly close ends it, a reset (which Qt reports as the remote end closing) cuts it.
void TestContentFetch::connectionEnd_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("body");  // what lands in the file; empty: nothing does
    QTest::addColumn<QString>("failure");

    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray part = QByteArray(3000, 'x');
    QTest::newRow("no length, closed in order") << "/closed/picture.png" << ok + "\r\n" + part << part << QString();
    QTest::newRow("no length, cut by a reset")
        << "/reset/picture.png" << ok + "\r\n" + part << QByteArray()
        << "connection reset after 3000 bytes of a body without a length";
    QTest::newRow("Content-Length, cut by a reset")
        << "/reset/picture.png" << ok + "Content-Length: 4000\r\n\r\n" + part << QByteArray()
        << "body ended after 3000 of 4000 bytes";
    // The announced 3000 bytes are there, so how the connection ends no longer matters; without a
    // length the same bytes and the same reset fail.
    QTest::newRow("Content-Length, whole before a reset")
        << "/reset/picture.png" << ok + "Content-Length: 3000\r\n\r\n" + part << part << QString();
    // Hexadecimal bb8 is 3000: the chunk is whole, but the closing one of size 0 is missing.
    QTest::newRow("chunked, cut by a reset")
        << "/reset/picture.png" << ok + "Transfer-Encoding: chunked\r\n\r\nbb8\r\n" + part + "\r\n" << QByteArray()
        << "connection closed inside the chunked body";
}

void TestContentFetch::connectionEnd()
{
    // The path chooses the ending: CannedServer resets below /reset/, while /closed/ has no
    // meaning of its own to it and takes the ordinary close.
    QFETCH(QString, path);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, body);
    QFETCH(QString, failure);

    CannedServer server;
    server.answers.insert(path, answer);
    auto ending = std::make_shared<Ending>();
    fetch(server.url(path), smallBounds(), ending);
    QTRY_COMPARE_WITH_TIMEOUT(ending->calls, 1, 60000);

    // Nothing of a cut body is kept.
    verifyOutcome(*ending, body, failure);
}

// A GET that names its host and asks for the connection to end, with no Accept-Encoding,
// straight to the host (by a name looked up) even when the program has a proxy set.
void TestContentFetch::requestIsAPlainGetWithoutProxy()
{
    CannedServer server;
    // The key is the escaped form: the space of the URL below goes out as %20, and #top isn't
    // sent.
    server.answers.insert(QStringLiteral("/news/a%20b.png?size=2"), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    // The canned server isn't at this port, so a download that went through the proxy would not
    // get its answer.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9));
    auto ending = std::make_shared<Ending>();
    fetch(server.url(QStringLiteral("/news/a b.png?size=2#top"), QStringLiteral("localhost")), smallBounds(), ending);
    QTRY_COMPARE_WITH_TIMEOUT(ending->calls, 1, 60000);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QVERIFY2(ending->ok, qPrintable(ending->failure));

    QCOMPARE(server.requests.size(), 1);
    const QByteArray request = server.requests.first();
    // Splitting at the line feed leaves the carriage return on each line, hence the one at the end
    // of the expected text.
    const QList<QByteArray> lines = request.split('\n');
    QCOMPARE(lines.first(), QByteArray("GET /news/a%20b.png?size=2 HTTP/1.1\r"));
    const QByteArray lower = request.toLower();
    QVERIFY2(lower.contains("\r\nhost: localhost:" + QByteArray::number(server.port()) + "\r\n"), request.constData());
    QVERIFY2(lower.contains("\r\nconnection: close\r\n"), request.constData());
    QVERIFY2(!lower.contains("accept-encoding"), request.constData());
}

// A host that takes the connection and says nothing: the wait for the first byte counts
// in the pace, and the whole time bounds it too.
void TestContentFetch::silenceEndsByItsBounds_data()
{
    QTest::addColumn<int>("maxSeconds");
    QTest::addColumn<int>("paceWindowSeconds");
    QTest::addColumn<QString>("failure");

    // 1024 bytes per second over 2 seconds asks for 2048, and none came; the other bound, 120
    // seconds, is out of reach. The second row turns this round: 2 seconds in all end the download
    // before a window of 60 seconds is full.
    QTest::newRow("pace") << 120 << 2 << "too slow: 0 bytes in the last 2 seconds, fewer than 2048";
    QTest::newRow("whole time") << 2 << 60 << "timed out after 2 seconds, 0 bytes received";
}

void TestContentFetch::silenceEndsByItsBounds()
{
    QFETCH(int, maxSeconds);
    QFETCH(int, paceWindowSeconds);
    QFETCH(QString, failure);

    CannedServer server;
    qRequest::ContentBounds bounds = smallBounds();
    bounds.maxSeconds = maxSeconds;
    bounds.paceWindowSeconds = paceWindowSeconds;
    bounds.minBytesPerSecond = 1024;
    auto ending = std::make_shared<Ending>();
    QElapsedTimer clock;
    clock.start();
    // No answer is set for this path and it lies below /held/, so the server writes nothing and
    // keeps the connection open.
    fetch(server.url(QStringLiteral("/held/silent.png")), bounds, ending);
    QTRY_COMPARE_WITH_TIMEOUT(ending->calls, 1, 60000);
    QVERIFY2(ending->failure.startsWith(failure), qPrintable(ending->failure));
    // The download must not give up early; 100 ms are allowed for a timer that fires a little
    // ahead.
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(entries(dir), QStringList());
    // The server doesn't close a held connection by itself here, so this end comes from the
    // client.
    QTRY_COMPARE_WITH_TIMEOUT(server.closed, 1, 20000);
}

// The stand-in service's HTTPS listener: with its authority trusted the body arrives whole
// (several MiB, through the socket's bounded buffer); with only the system's authorities,
// the certificate is refused and nothing is written.
void TestContentFetch::https_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("reset");  // the host answers without a length and resets half way
    QTest::newRow("the test's authority trusted") << true << false;
    QTest::newRow("the test's authority trusted, the body cut by a reset") << true << true;
    QTest::newRow("the system's authorities only") << false << false;
}

void TestContentFetch::https()
{
    QFETCH(bool, trusted);
    QFETCH(bool, reset);

    const QString certs = env.path() + QStringLiteral("/certs");
    QVERIFY(QDir().mkpath(certs));
    QVERIFY(makeCertificates(certs, QStringLiteral("content-ca")));
    const QString files = env.path() + QStringLiteral("/served");
    // 3145745 bytes. The generator has a fixed seed and fills 786436 words of four bytes, which
    // leaves the last byte as it was; the served file and the comparison both use this one buffer,
    // so that byte's value plays no part.
    QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);
    TestEnv::writeFile(files + QStringLiteral("/big.png"), content);
    OperatorService service(files, {QStringLiteral("--tls-cert"), certs + QStringLiteral("/server.crt"),
                                    QStringLiteral("--tls-key"), certs + QStringLiteral("/server.key")});
    QVERIFY(service.isRunning());
    if (trusted) {
        // The authority goes into the process-wide default before the download starts, beside the
        // system's own ones and not in their place.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(QSslCertificate::fromPath(certs + QStringLiteral("/content-ca.crt")));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

    if (reset)
        QVERIFY(service.script({{"path", "/files/big.png"}, {"reset_after", content.size() / 2}}));

    qRequest::ContentBounds bounds = smallBounds();
    // Exactly the body's size, which the 4096 of smallBounds() would refuse; the bound is
    // inclusive.
    bounds.maxBodyBytes = content.size();
    auto ending = std::make_shared<Ending>();
    fetch(service.tlsUrl(QStringLiteral("/files/big.png")), bounds, ending);
    QTRY_COMPARE_WITH_TIMEOUT(ending->calls, 1, 120000);
    if (reset) {
        QVERIFY2(!ending->ok, "a cut body was taken as whole");
        QVERIFY2(ending->failure.startsWith(QLatin1String("connection reset after")), qPrintable(ending->failure));
        QCOMPARE(entries(dir), QStringList());
    } else if (trusted) {
        QVERIFY2(ending->ok, qPrintable(ending->failure));
        QFile file(savePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == content);
        QCOMPARE(service.requests(QStringLiteral("/files/big.png")).size(), 1);
    } else {
        QVERIFY(!ending->ok);
        QVERIFY2(ending->failure.startsWith(QLatin1String("TLS certificate refused:")), qPrintable(ending->failure));
        QCOMPARE(entries(dir), QStringList());
    }
}

// A cancelled download leaves at once: its connection closes, its new file goes, and its
// ending never comes.
void TestContentFetch::cancelEndsAtOnce()
{
    CannedServer server;
    // 10 of 1000 bytes, then silence: enough for the temporary file to appear while the download
    // can't end.
    server.answers.insert(QStringLiteral("/held/slow.png"),
                          "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(10, 'x'));
    auto ending = std::make_shared<Ending>();
    const quint64 id = fetch(server.url(QStringLiteral("/held/slow.png")), smallBounds(), ending);
    // The body has begun in its new file.
    QTRY_COMPARE_WITH_TIMEOUT(entries(dir).size(), 1, 60000);
    QVERIFY(entries(dir).first().endsWith(QLatin1String(".tmp")));

    qRequest::cancelContent(id);
    QTRY_COMPARE_WITH_TIMEOUT(server.closed, 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(entries(dir), QStringList(), 20000);
    // These 990 bytes would make the body whole, so a download still alive would end and show up
    // in `calls`.
    server.finishHeld(QByteArray(990, 'x'));
    QTest::qWait(500);
    QCOMPARE(ending->calls, 0);
}

// The receiver goes before the answer: the file still takes its place, and nobody is called.
void TestContentFetch::receiverGoneBeforeTheEnd()
{
    CannedServer server;
    server.answers.insert(QStringLiteral("/held/late.png"), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
    auto ending = std::make_shared<Ending>();
    auto *receiver = new QObject;
    fetch(server.url(QStringLiteral("/held/late.png")), smallBounds(), ending, receiver);
    // The socket must be among the held ones before finishHeld() runs; it is put there in the same
    // call that records the request.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 60000);
    delete receiver;
    server.finishHeld("hello");
    // A new QFileInfo each time, as one object may keep the size it read first; a missing file
    // counts as 0.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(savePath).size() == 5, 60000);
    QTest::qWait(500);
    QCOMPARE(ending->calls, 0);
}

// The launcher's code loads no outside transfer library (with its dozens of dependencies
// and their set-up at load time): the content downloads run on Qt's sockets.
void TestContentFetch::noTransferLibraryLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    // Shows that the list does name loaded libraries, without which the absence below would prove
    // nothing.
    QVERIFY(mapped.contains("libQt5Network"));
    QVERIFY2(!mapped.contains("libcurl"), "libcurl is loaded");
}

QTEST_GUILESS_MAIN(TestContentFetch)
#include "test-content-fetch.moc"

/*
 * Exercises the QML helper singleton: mostly its downloads into the picture cache, then its toast,
 * modal page, clipboard and cursor calls. A small HTTP server in this process plays well-behaved
 * and hostile hosts, choosing its behaviour from the request path, and a JavaScript callback
 * collects the answers in the engine. A typical test starts a download, spins the event loop until
 * the answer is recorded, then compares the answer, the number of requests and what is left in the
 * cache folder. Server and downloads share the test's event loop, so blocking the thread would
 * stall both. The cache is emptied before each row, but the singleton lives on, so its running
 * totals are compared as differences.
 */
#include "common/common-path.h"
#include "common/picture-check.h"
#include "common/ui/qml-utils.h"

#include <test-env.h>

#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <log-capture.h>
#include <memory-fixtures.h>
#include <video-fixtures.h>

#include <QBuffer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// A tiny HTTP server on the loopback address that serves what the download must cope
// with. Paths:
//   /ok/...       200 with a body naming the path
//   /empty/...    200 with no body
//   /missing/...  404 with an HTML body
//   /moved/...    301 to /ok/... with an HTML body
//   /held/...     answered 200 only when release() is called
//   /bytes/N/...  200 with N bytes, streamed: a small PNG, then zeros
//   /huge/...     200 declaring 500 MB, then zeros for as long as the client reads
//   /endless/...  200 without a length, zeros until the client leaves (or 64 MiB)
//   /fixture/...  200 with `fixture`
//   /trickle/...  200 declaring 1000 bytes, then one byte a second
//   /steady/...   200 declaring 8 MiB - 1, then 4 KiB a second (over any pace bound)
//   /endless-header/...  a status line, then header lines without end
class ContentServer : public QObject
{
public:
    ContentServer()
    {
        // Several connections can be pending behind one signal, so they are drained in a loop. The
        // socket is captured for each, as the handler needs to know which client has sent data.
        connect(&server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        });
        // Port 0 lets the system pick a free port, which url() then reads back.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    }

    // The path must start with a slash. An empty path gives the bare base address, which
    // refusedAddresses uses for its "{base}".
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    // Counts complete requests, not connections, so a test can prove that an answer came from the
    // cache.
    int hits = 0;
    QStringList paths;
    QByteArray fixture;
    // Requests received and not yet answered, and the most there were at once.
    int open = 0;
    // The peak of `open`; fewDownloadsAtOnce compares it with the allowed number of parallel
    // transfers.
    int mostOpen = 0;
    // Body bytes handed to the sockets of the streaming paths.
    qint64 streamed = 0;

    // A small PNG that names the path it was asked for; for a video's name, the head of a
    // small AVI.
    static QByteArray bodyFor(const QString &path)
    {
        if (path.endsWith(QLatin1String(".avi")))
            return videos::avi(QSize(64, 48));
        // Since the path is written into the picture, bodies for different paths differ, and a
        // test can tell which address a cached file came from.
        return memory::plainPicture(4, 3, "PNG", path);
    }
    // What the cache keeps of it: the picture without its text.
    static QByteArray keptFor(const QString &path)
    {
        return qCommon::drawingPartsOf(bodyFor(path), qCommon::PictureFormat::Png | qCommon::PictureFormat::Jpeg);
    }

    void release()
    {
        // An entry is null when its client has gone and the socket was destroyed, so each is
        // checked before answering.
        for (QTcpSocket *socket : qAsConst(held)) {
            if (socket)
                answer(socket, 200, bodyFor(QStringLiteral("held")));
        }
        held.clear();
    }

    static constexpr qint64 kHugeSize = 500LL * 1024 * 1024;
    // "Endless" is capped so that a client that fails to stop still lets the test end.
    static constexpr qint64 kEndlessCap = 64LL * 1024 * 1024;

private:
    void onReadyRead(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        // A request can arrive in several pieces. Nothing is done until the blank line that ends
        // its header is there.
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        // For "GET /ok/a.png HTTP/1.1" this is "/ok/a.png", still percent-encoded and with its
        // query. value() gives an empty string for a malformed line, which ends in the 404 branch.
        const QString path = requestLine.value(1);
        // This invalidates the `buffer` reference, so the request line had to be copied out
        // beforehand.
        buffers.remove(socket);
        ++hits;
        paths << path;
        // Counted for each request here and taken back when its answer starts, so requests to
        // /held/ stay counted until release().
        ++open;
        mostOpen = qMax(mostOpen, open);
        if (path.startsWith(QLatin1String("/bytes/"))) {
            // The path starts with a slash, so section 0 is empty, section 1 is "bytes" and
            // section 2 the number.
            const qint64 size = path.section(QLatin1Char('/'), 2, 2).toLongLong();
            stream(socket, "Content-Length: " + QByteArray::number(size) + "\r\n", size, bodyFor(path));
        }
        else if (path.startsWith(QLatin1String("/fixture/")))
            answer(socket, 200, fixture);
        else if (path.startsWith(QLatin1String("/trickle/")))
            drip(socket, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + bodyFor(path).left(8), QByteArray(1, '\0'));
        else if (path.startsWith(QLatin1String("/steady/")))
            drip(socket,
                 "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(QMLCppUtils::kMaxPictureBytes - 1)
                     + "\r\n\r\n" + bodyFor(path),
                 QByteArray(4096, '\0'));
        else if (path.startsWith(QLatin1String("/endless-header/")))
            flood(socket, "HTTP/1.1 200 OK\r\n", QByteArray("X-Filler: ") + QByteArray(100, 'f') + "\r\n");
        else if (path.startsWith(QLatin1String("/huge/")))
            stream(socket, "Content-Length: " + QByteArray::number(kHugeSize) + "\r\n", kHugeSize);
        else if (path.startsWith(QLatin1String("/endless/")))
            stream(socket, QByteArray(), kEndlessCap);
        else if (path.startsWith(QLatin1String("/ok/")))
            answer(socket, 200, bodyFor(path));
        else if (path.startsWith(QLatin1String("/empty/")))
            answer(socket, 200, QByteArray());
        else if (path.startsWith(QLatin1String("/moved/")))
            answer(socket, 301, "<html>moved</html>",
                   "Location: " + url(QStringLiteral("/ok/moved.png")).toUtf8() + "\r\n");
        else if (path.startsWith(QLatin1String("/held/")))
            held << socket;
        else
            answer(socket, 404, "<html>not found</html>");
    }

    // `start`, then zeros in 256 KiB pieces, each written when the socket has sent the last
    // one: `total` bytes in all.
    void stream(QTcpSocket *socket, const QByteArray &lengthHeader, qint64 total, const QByteArray &start = QByteArray())
    {
        // A streamed answer stops counting as open when it starts, not when it ends.
        --open;
        // Closing the connection marks the end of the body when no length is declared, as for
        // /endless/.
        socket->write("HTTP/1.1 200 OK\r\n" + lengthHeader + "Connection: close\r\n\r\n" + start);
        // The lambda is copied into the connection as well as called directly, so the remaining
        // count is shared between the copies. The start already sent is part of the total.
        auto left = std::make_shared<qint64>(total - start.size());
        auto more = [this, socket, left]() {
            // Waits until everything written so far has left the buffer. At most one piece is
            // queued then, so the server's own memory does not spoil the tests that measure this
            // process.
            if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0)
                return;
            if (*left <= 0) {
                socket->disconnectFromHost();
                return;
            }
            // The last piece may be shorter, so that exactly the declared number of bytes is sent.
            const qint64 piece = qMin<qint64>(*left, 256 * 1024);
            socket->write(QByteArray(int(piece), '\0'));
            *left -= piece;
            // Counts the zeros alone, without the header or `start`, and when they are queued
            // rather than when they are received.
            streamed += piece;
        };
        connect(socket, &QTcpSocket::bytesWritten, this, more);
        // Gets things going if the header has already been sent; otherwise this call returns at
        // once and bytesWritten continues.
        more();
    }

    // `first`, then `piece` once a second, until the client goes.
    void drip(QTcpSocket *socket, const QByteArray &first, const QByteArray &piece)
    {
        --open;
        socket->write(first);
        // A child of the socket, so the dripping ends with the connection's object.
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket, piece]() {
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
            socket->write(piece);
            streamed += piece.size();
        });
        timer->start(1000);
    }

    // `first`, then `line` over and over, as fast as the client takes it, until it goes.
    void flood(QTcpSocket *socket, const QByteArray &first, const QByteArray &line)
    {
        --open;
        socket->write(first);
        // One filler line is 10 + 100 + 2 = 112 bytes, so a block is 7168 bytes. No blank line is
        // ever sent, so the client never sees the header end.
        const QByteArray block = line.repeated(64);
        auto more = [this, socket, block]() {
            // The same one-block-at-a-time rule as in stream(): the rate is set by how fast the
            // client reads.
            if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 0)
                return;
            socket->write(block);
            streamed += block.size();
        };
        connect(socket, &QTcpSocket::bytesWritten, this, more);
        more();
    }

    void answer(QTcpSocket *socket, int status, const QByteArray &body,
                const QByteArray &extraHeaders = QByteArray())
    {
        --open;
        // Covers the statuses used here; anything except 200 and 301 is called "Not Found".
        const QByteArray reason = status == 200 ? "OK" : status == 301 ? "Moved Permanently" : "Not Found";
        QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
        response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        response += "Connection: close\r\n" + extraHeaders + "\r\n" + body;
        socket->write(response);
        // Closes only after the pending response has been written.
        socket->disconnectFromHost();
    }

    QTcpServer server;
    // Partial requests by socket; an entry goes as soon as its header is complete.
    QHash<QTcpSocket *, QByteArray> buffers;
    // Guarded pointers, because a client can give up while its request is being held.
    QList<QPointer<QTcpSocket>> held;
};

// A QML-side callback that records every answer in the engine's global "results".
// Pictures small on the wire and enormous once decoded, each as a page could be sent it:
// (name in the address, content).
void addBombRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // 400 million pixels: even at one byte each that is about 381 MiB once decoded, well above the
    // 128 MiB of growth the tests allow.
    const QByteArray png = memory::blankGreyPng(20000, 20000);
    // In an ICO directory a size of 0 stands for 256, so the listed size looks harmless while the
    // picture inside is huge.
    const QByteArray ico = memory::icoFile({{QSize(0, 0), png}});
    QTest::newRow("PNG of 20000 x 20000") << "bomb.png" << png;
    QTest::newRow("ICO listing 256 x 256, holding a PNG of 20000 x 20000") << "bomb.ico" << ico;
    // The name promises one format and the content is another, so a check that trusts the
    // extension would look in the wrong place.
    QTest::newRow("the same ICO named as a PNG") << "bomb-ico.png" << ico;
    QTest::newRow("MNG of 20000 x 20000") << "bomb.mng" << memory::blankMng(20000, 20000);
    // The coded data is for 64 x 48 pixels; the header alone claims the large size.
    QTest::newRow("JPEG declaring 20000 x 20000") << "bomb.jpg" << memory::greyJpeg(64, 48, QSize(20000, 20000));
}

// Starts a fresh "results" array in the engine, so a second call on the same engine would discard
// what was recorded. Each answer is copied field by field into a new object.
QJSValue recordingCallback(QJSEngine &engine)
{
    engine.globalObject().setProperty(QStringLiteral("results"), engine.newArray());
    return engine.evaluate(QStringLiteral("(function (r) { results.push({ success: r.success, id: r.id, file: r.file }) })"));
}

// Returns a snapshot in order of arrival; call it again to see later answers.
QVariantList results(QJSEngine &engine)
{
    return engine.globalObject().property(QStringLiteral("results")).toVariant().toList();
}

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

// A page of the shared picture controls: `body` below the imports of the program's QML
// (the controls as QMLCom), made in `engine` with CppUtils published. Null on an error,
// which goes to *error.
std::unique_ptr<QObject> makePage(QQmlEngine &engine, const QString &body, const QString &name, QString *error)
{
    // Published before the component is created, so bindings evaluated during creation already
    // find it. The engine has to outlive the returned page, so callers declare it first.
    engine.rootContext()->setContextProperty(QStringLiteral("CppUtils"), QMLCppUtils::instance());
    QQmlComponent component(&engine);
    // The text has no file of its own. The address given with it makes the relative import
    // "Common" resolve beside the program's own QML in the resources.
    component.setData(QStringLiteral("import QtQuick 2.15\nimport \"Common\" as QMLCom\n%1\n").arg(body).toUtf8(),
                      QUrl(QStringLiteral("qrc:/ui/qml/%1.qml").arg(name)));
    std::unique_ptr<QObject> page(component.create());
    if (!page)
        *error = component.errorString();
    return page;
}

} // namespace

class TestQmlUtils : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fetch_data();
    void fetch();
    void refusedAddresses_data();
    void refusedAddresses();
    void cachedPictureAnsweredWithoutRequest();
    void emptyCacheFileFetchedAgain();
    void sameFileNameSharesOneFile();
    void failureRemovesStaleFile();
    void engineGoneBeforeAnswer();
    void bodyBoundedByItsKind_data();
    void bodyBoundedByItsKind();
    void pictureBombRefusedUndecoded_data();
    void pictureBombRefusedUndecoded();
    void videoCheckedByItsContainer_data();
    void videoCheckedByItsContainer();
    void pictureBombNeverDecodedByThePage_data();
    void pictureBombNeverDecodedByThePage();
    void unreadablePictureFetchedAgain();
    void downloadBoundedInHeaderTimeAndPace_data();
    void downloadBoundedInHeaderTimeAndPace();
    void slowServersHoldNoSlotForGood();
    void pictureDecodedAtItsDisplaySize_data();
    void pictureDecodedAtItsDisplaySize();
    void picturesOnTheirWayAreCounted();
    void cacheKeepsItsNewestEntries();
    void linkInTheCacheIsNotFollowed();
    void fewDownloadsAtOnce();
    void waitingDownloadsBounded();
    void refusedSocketIsAFailure();
    void toastAndModalPage();
    void clipboardCursorAndMouse();

private:
    TestEnv env;
    // Set by init() before each row and used to look at the cache from outside.
    QString cacheDir;
};

// Runs before every test function and every data row. Each starts with an empty cache folder, so
// file names can be reused between rows.
void TestQmlUtils::init()
{
    cacheDir = qCommon::imageCacheDirPath();
    // The next line deletes recursively, so the folder must first be shown to lie inside the
    // test's own one.
    QVERIFY(cacheDir.startsWith(env.path()));
    QDir(cacheDir).removeRecursively();
    QDir().mkpath(cacheDir);
}

void TestQmlUtils::fetch_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("success");

    QTest::newRow("200 with a picture") << "/ok/pictures/banner.png" << "banner.png" << true;
    QTest::newRow("404") << "/missing/banner.png" << "banner.png" << false;
    QTest::newRow("200 with an empty body") << "/empty/banner.png" << "banner.png" << false;
    // The target of the redirect exists and would succeed; the row fails because the redirect is
    // not followed.
    QTest::newRow("301 with a body") << "/moved/banner.png" << "banner.png" << false;
    // The cache name is taken from the last part of the path alone. The fragment stays with the
    // client, the query does reach the server.
    QTest::newRow("query and fragment play no part") << "/ok/a/b.jpg?size=2#top" << "b.jpg" << true;
    QTest::newRow("encoded name is decoded") << "/ok/news%20one.png" << "news one.png" << true;
}

void TestQmlUtils::fetch()
{
    QFETCH(QString, path);
    QFETCH(QString, fileName);
    QFETCH(bool, success);

    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    const QString cachePath = cacheDir + QLatin1Char('/') + fileName;

    QMLCppUtils::instance()->download(server.url(path), callback, QStringLiteral("the id"));
    // A download that needs the network must answer later, never from within the call, so the
    // caller can finish its own setup first.
    QVERIFY(results(engine).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 20000);

    const QVariantMap answer = results(engine).first().toMap();
    QCOMPARE(answer.value("success").toBool(), success);
    QCOMPARE(answer.value("id").toString(), QStringLiteral("the id"));
    // The file address is reported on failure too, although nothing is there then.
    QCOMPARE(answer.value("file").toString(), fileUrl(cachePath));
    // Also shows that a failed request is not repeated and that the 301 led to no second one.
    QCOMPARE(server.hits, 1);
    if (success) {
        QFile file(cachePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The expected bytes are built from the path the server saw, as the picture names it. They
        // are the reduced form: the cache does not keep the text the server sent.
        QCOMPARE(file.readAll(), ContentServer::keptFor(server.paths.first()));
    } else {
        QVERIFY(!QFileInfo::exists(cachePath));
    }
}

void TestQmlUtils::refusedAddresses_data()
{
    QTest::addColumn<QString>("address"); // "{base}" is replaced by the server's address
    QTest::addColumn<QString>("id");

    // With nothing after the last slash there is no file name to store under.
    QTest::newRow("path ends in /") << "{base}/ok/pictures/" << "a";
    // %2E%2E decodes to "..", which would name the parent folder. The rows after it hide a
    // backslash, a slash, a colon and a line feed in the same way, so the check has to look at the
    // decoded name.
    QTest::newRow("name is ..") << "{base}/ok/%2E%2E" << "b";
    QTest::newRow("backslash climbs out") << "{base}/ok/a%5C..%5C..%5Cx.dll" << "c";
    QTest::newRow("encoded slash") << "{base}/ok/a%2F..%2Fx.png" << "d";
    QTest::newRow("drive colon") << "{base}/ok/C%3Ax.png" << "e";
    QTest::newRow("control character") << "{base}/ok/x%0A.png" << "f";
    // From here on the names are acceptable or irrelevant; the scheme is what gets the address
    // refused.
    QTest::newRow("local file") << "file:///etc/hostname" << "g";
    QTest::newRow("resource") << "qrc:/img/image/dialog_icon.png" << "h";
    QTest::newRow("ftp") << "ftp://127.0.0.1/x.png" << "i";
    QTest::newRow("data") << "data:image/png;base64,AAAA" << "j";
}

void TestQmlUtils::refusedAddresses()
{
    QFETCH(QString, address);
    QFETCH(QString, id);

    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    // replace() changes its string in place, so it works on a copy. Rows without "{base}" pass
    // through as they are.
    QMLCppUtils::instance()->download(QString(address).replace(QStringLiteral("{base}"), server.url(QString())),
                                      callback, id);

    // Refused at once: answered before download returns, nothing fetched or written.
    QCOMPARE(results(engine).size(), 1);
    const QVariantMap answer = results(engine).first().toMap();
    QCOMPARE(answer.value("success").toBool(), false);
    QCOMPARE(answer.value("id").toString(), id);
    // Gives a request sent by mistake time to reach the server before the hits are read.
    QTest::qWait(50);
    QCOMPARE(server.hits, 0);
    QCOMPARE(QDir(cacheDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // A name that climbed out of the cache would leave its file in the folder above, so that one
    // is inspected too.
    QCOMPARE(QDir(cacheDir + QStringLiteral("/..")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("images")});
}

void TestQmlUtils::cachedPictureAnsweredWithoutRequest()
{
    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    const QString address = server.url(QStringLiteral("/ok/cached.png"));

    QMLCppUtils::instance()->download(address, callback);
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 20000);
    // The id is optional and comes back as an empty string when left out.
    QCOMPARE(results(engine).at(0).toMap().value("id").toString(), QString());

    QMLCppUtils::instance()->download(address, callback, QStringLiteral("again"));
    // Answered once the kept file is checked (off this thread), with no request.
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 2, 20000);
    const QVariantMap answer = results(engine).at(1).toMap();
    QCOMPARE(answer.value("success").toBool(), true);
    QCOMPARE(answer.value("id").toString(), QStringLiteral("again"));
    QCOMPARE(answer.value("file").toString(), fileUrl(cacheDir + QStringLiteral("/cached.png")));
    QVERIFY(answer.value("file").toString().startsWith(QLatin1String("file:///")));
    // A local path already begins with a slash; adding three more would give four, and the exact
    // form matters to QML.
    QVERIFY(!answer.value("file").toString().startsWith(QLatin1String("file:////")));
    // Still the one request from the first download: the second answer came from the file.
    QCOMPARE(server.hits, 1);
}

void TestQmlUtils::emptyCacheFileFetchedAgain()
{
    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    // A file without content, such as a broken-off write could leave, must not be taken for a
    // cached picture.
    TestEnv::writeFile(cacheDir + QStringLiteral("/zero.png"), QByteArray());

    QMLCppUtils::instance()->download(server.url(QStringLiteral("/ok/zero.png")), callback, QStringLiteral("z"));
    QVERIFY(results(engine).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 20000);
    QCOMPARE(results(engine).first().toMap().value("success").toBool(), true);
    QCOMPARE(server.hits, 1);
    QVERIFY(QFileInfo(cacheDir + QStringLiteral("/zero.png")).size() > 0);
}

void TestQmlUtils::sameFileNameSharesOneFile()
{
    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);

    QMLCppUtils::instance()->download(server.url(QStringLiteral("/ok/one/shared.png")), callback, QStringLiteral("1"));
    // The first download has to finish before the second starts, so that the second meets a cached
    // file and not a transfer under way.
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 20000);
    QMLCppUtils::instance()->download(server.url(QStringLiteral("/ok/two/shared.png?v=2")), callback, QStringLiteral("2"));
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 2, 20000);
    QCOMPARE(results(engine).at(0).toMap().value("file"), results(engine).at(1).toMap().value("file"));
    // The two addresses differ in folder and query but share the last path part, so the second
    // gets the first one's picture without a request.
    QCOMPARE(server.hits, 1);
}

void TestQmlUtils::failureRemovesStaleFile()
{
    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    // The file is empty, so it is no usable entry and the download goes to the server, which
    // answers 404. Afterwards not even the old file may remain at the reported address.
    const QString stale = TestEnv::writeFile(cacheDir + QStringLiteral("/stale.png"), QByteArray());

    QMLCppUtils::instance()->download(server.url(QStringLiteral("/missing/stale.png")), callback);
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 20000);
    QCOMPARE(results(engine).first().toMap().value("success").toBool(), false);
    QVERIFY(!QFileInfo::exists(stale));
}

void TestQmlUtils::engineGoneBeforeAnswer()
{
    ContentServer server;
    // On the heap so that it can be destroyed while the request is open.
    auto *engine = new QJSEngine;
    engine->globalObject().setProperty(QStringLiteral("calls"), 0);
    const QJSValue callback = engine->evaluate(QStringLiteral("(function (r) { calls += 1 })"));
    QMLCppUtils::instance()->download(server.url(QStringLiteral("/held/late.png")), callback, QStringLiteral("late"));
    // The request must have arrived, and so be held, before the engine goes; otherwise release()
    // would find nothing to answer.
    QTRY_COMPARE_WITH_TIMEOUT(server.hits, 1, 20000);

    delete engine;
    server.release();
    // The picture still lands in the cache; nobody is called and nothing crashes.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(cacheDir + QStringLiteral("/late.png")).size() > 0, 20000);
    // Leaves the loop running a little longer, so that a late call into the deleted engine would
    // show up here.
    QTest::qWait(50);
}

void TestQmlUtils::bodyBoundedByItsKind_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("success");

    const qint64 picture = QMLCppUtils::kMaxPictureBytes;
    const qint64 video = QMLCppUtils::kMaxVideoBytes;
    QTest::newRow("500 MB declared, picture") << "/huge/banner.png" << false << false;
    QTest::newRow("500 MB declared, video") << "/huge/bk.avi" << true << false;
    QTest::newRow("no length, endless picture") << "/endless/bk.png" << false << false;
    QTest::newRow("no length, endless video") << "/endless/bk.avi" << true << false;
    // The limit itself is still allowed; one byte more, in the next row, is refused.
    QTest::newRow("picture at its limit") << QStringLiteral("/bytes/%1/at.png").arg(picture) << false << true;
    QTest::newRow("picture one byte over") << QStringLiteral("/bytes/%1/over.png").arg(picture + 1) << false << false;
    // Twice the picture limit passes when asked for as a video, which shows that the kind of
    // request sets the bound.
    QTest::newRow("video larger than a picture") << QStringLiteral("/bytes/%1/clip.avi").arg(picture * 2) << true << true;
    QTest::newRow("video one byte over") << QStringLiteral("/bytes/%1/long.avi").arg(video + 1) << true << false;
}

void TestQmlUtils::bodyBoundedByItsKind()
{
    QFETCH(QString, path);
    QFETCH(bool, video);
    QFETCH(bool, success);

    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    const QString fileName = path.section(QLatin1Char('/'), -1);
    // The peak is reset before the baseline is read, so VmHWM afterwards reflects this download
    // and not an earlier test.
    QVERIFY(memory::resetPeak());
    const qint64 before = memory::statusKib("VmRSS:");

    // The two calls differ in the bound they apply; the way the answer is delivered is the same.
    if (video)
        QMLCppUtils::instance()->downloadVideo(server.url(path), callback, QStringLiteral("v"));
    else
        QMLCppUtils::instance()->download(server.url(path), callback, QStringLiteral("p"));
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 60000);

    QCOMPARE(results(engine).first().toMap().value("success").toBool(), success);
    const QFileInfo cached(cacheDir + QLatin1Char('/') + fileName);
    // A refused body must not leave a truncated file under the final name.
    QCOMPARE(cached.exists(), success);
    // Only the file of the answer is left: no part of a refused body stays behind.
    QCOMPARE(QDir(cacheDir).entryList(QDir::Files | QDir::Hidden).size(), success ? 1 : 0);
    const qint64 limit = video ? QMLCppUtils::kMaxVideoBytes : QMLCppUtils::kMaxPictureBytes;
    if (success)
        QVERIFY(cached.size() <= limit);
    // The client stopped reading: the server never got rid of the whole body.
    if (path.startsWith(QLatin1String("/huge/")) || path.startsWith(QLatin1String("/endless/")))
        QVERIFY2(server.streamed < limit + 32 * 1024 * 1024, qPrintable(QString::number(server.streamed)));
    // Peak minus starting resident memory. The peak is used because a buffer that was filled and
    // freed again would no longer show in the current figure.
    const qint64 grownKib = memory::statusKib("VmHWM:") - before;
    QVERIFY2(grownKib < 128 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grownKib)));
}

void TestQmlUtils::pictureBombRefusedUndecoded_data()
{
    addBombRows();
}

void TestQmlUtils::pictureBombRefusedUndecoded()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    ContentServer server;
    server.fixture = content;
    // Makes sure the refusal comes from the picture's dimensions: the transfer itself is well
    // within the byte limit.
    QVERIFY(server.fixture.size() < QMLCppUtils::kMaxPictureBytes);
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    QVERIFY(memory::resetPeak());
    // Taken after the fixture exists, so building the picture is not charged to the download.
    const qint64 before = memory::statusKib("VmRSS:");

    QMLCppUtils::instance()->download(server.url(QStringLiteral("/fixture/") + name), callback, QStringLiteral("bomb"));
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 60000);
    QCOMPARE(results(engine).first().toMap().value("success").toBool(), false);
    QCOMPARE(QDir(cacheDir).entryList(QDir::Files | QDir::Hidden), QStringList());
    const qint64 grownKib = memory::statusKib("VmHWM:") - before;
    QVERIFY2(grownKib < 128 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grownKib)));

    // A picture of a sensible size still comes through.
    QImage small(64, 48, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    // Writes straight into the server's fixture, so the saved PNG becomes the next response body.
    QBuffer buffer(&server.fixture);
    server.fixture.clear();
    QVERIFY(buffer.open(QIODevice::WriteOnly) && small.save(&buffer, "PNG"));
    QMLCppUtils::instance()->download(server.url(QStringLiteral("/fixture/small.png")), callback, QStringLiteral("small"));
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 2, 60000);
    QCOMPARE(results(engine).at(1).toMap().value("success").toBool(), true);
    // Decoding the cached file shows that what was kept is still a complete picture.
    QCOMPARE(QImage(cacheDir + QStringLiteral("/small.png")).size(), QSize(64, 48));
}

// A video is taken by its container's headers, fetched or found in the cache (as an
// earlier version left it there): a picture served as a video never becomes the page's
// video, and a cached one is checked off the window's thread, so its answer comes later.
void TestQmlUtils::videoCheckedByItsContainer_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("cached");  // in the cache before the request, not on the server
    QTest::addColumn<bool>("success");

    const QByteArray bomb = memory::blankGreyPng(20000, 20000);
    // Only the header claims a size here; there is no image data to go with it.
    const QByteArray header = videos::pngHeaderOnly(QSize(65535, 65535));
    const QByteArray avi = videos::avi(QSize(64, 48), "I420", 2);
    const QByteArray mp4 = videos::mp4(QSize(1280, 720));
    QTest::newRow("fetched: PNG bomb") << "bomb.mp4" << bomb << false << false;
    QTest::newRow("fetched: PNG saying 65535 x 65535") << "header.mp4" << header << false << false;
    // A genuine container can be refused too, when its coded frame size is too large.
    QTest::newRow("fetched: MP4 coded at 8192 x 8192") << "large.mp4" << videos::mp4(QSize(8192, 8192)) << false << false;
    QTest::newRow("fetched: AVI") << "clip.avi" << avi << false << true;
    QTest::newRow("fetched: MP4") << "clip.mp4" << mp4 << false << true;
    // The cached rows put the file in place first, and the server serves the same content. After a
    // cached file is refused, the new fetch brings the same bytes and is refused again, so the
    // request still fails.
    QTest::newRow("cached: PNG bomb") << "bomb.mp4" << bomb << true << false;
    QTest::newRow("cached: PNG saying 65535 x 65535") << "header.mp4" << header << true << false;
    QTest::newRow("cached: AVI") << "clip.avi" << avi << true << true;
}

void TestQmlUtils::videoCheckedByItsContainer()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, cached);
    QFETCH(bool, success);

    ContentServer server;
    server.fixture = content;
    if (cached)
        TestEnv::writeFile(cacheDir + QLatin1Char('/') + name, content);
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    QMLCppUtils::instance()->downloadVideo(server.url(QStringLiteral("/fixture/") + name), callback, QStringLiteral("v"));
    // Holds for the cached rows as well: the file is checked on another thread, so even a hit is
    // answered later.
    QVERIFY(results(engine).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 60000);
    QCOMPARE(results(engine).first().toMap().value("success").toBool(), success);
    // A cached video that passes is served as it stands; one refused goes and is fetched again.
    QCOMPARE(server.hits, cached && success ? 0 : 1);
    const QString path = cacheDir + QLatin1Char('/') + name;
    QCOMPARE(QFileInfo::exists(path), success);
    if (success) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Videos are kept byte for byte, unlike pictures, whose text parts are removed.
        QCOMPARE(file.readAll(), content);
    }
}

void TestQmlUtils::pictureBombNeverDecodedByThePage_data()
{
    addBombRows();
}

void TestQmlUtils::pictureBombNeverDecodedByThePage()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    // The shared picture control, as the news page uses it for banners and backgrounds.
    ContentServer server;
    server.fixture = content;
    QQmlEngine engine;
    QString error;
    std::unique_ptr<QObject> image =
        makePage(engine, QStringLiteral("QMLCom.CommonImage { width: 384; height: 216 }"), QStringLiteral("BombTest"), &error);
    QVERIFY2(image, qPrintable(error));
    QVERIFY(memory::resetPeak());
    const qint64 before = memory::statusKib("VmRSS:");

    // The prefix keeps these files apart from the names used in pictureBombRefusedUndecoded.
    image->setProperty("cacheSource", server.url(QStringLiteral("/fixture/page-") + name));
    // Waiting for the request first matters: before it, zero running downloads could simply mean
    // that nothing had begun.
    QTRY_COMPARE_WITH_TIMEOUT(server.hits, 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(QMLCppUtils::instance()->runningDownloads(), 0, 60000);
    // Whatever the picture control does with the answer, it is done before long.
    QTRY_VERIFY_WITH_TIMEOUT(image->property("status").toInt() != 2 /* Image.Loading */, 60000);
    // A load that starts only after the download has ended gets the time to begin, and the next
    // line then waits for it to finish.
    QTest::qWait(200);
    QTRY_VERIFY_WITH_TIMEOUT(image->property("status").toInt() != 2, 60000);
    QVERIFY(image->property("status").toInt() != 1 /* Image.Ready */);
    QVERIFY(!QFileInfo::exists(cacheDir + QStringLiteral("/page-") + name));
    const qint64 grownKib = memory::statusKib("VmHWM:") - before;
    // The bound covers server, download and picture control together, as all run in this process.
    // Decoding the picture anywhere among them would exceed it.
    QVERIFY2(grownKib < 128 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grownKib)));
}

// A content server that never ends its header, trickles, or sends at a pace but never
// ends: each download ends by a bound of its own, long before the server would, and holds
// little memory meanwhile.
// A picture whose chunks are whole but whose image data no decoder reads: the page fails to
// show it, and the cache lets it go, so that the next request fetches it again.
void TestQmlUtils::unreadablePictureFetchedAgain()
{
    ContentServer server;
    const QByteArray png = memory::blankGreyPng(64, 48);
    // The first 33 bytes are the PNG signature (8) and the header chunk (4 length, 4 type, 13
    // data, 4 checksum). The size is therefore valid, and the fault appears only when the pixels
    // are unpacked.
    server.fixture = png.left(8 + 25) + memory::pngChunk("IDAT", "not a zlib stream") + memory::pngChunk("IEND", {});
    QQmlEngine engine;
    QString error;
    std::unique_ptr<QObject> image =
        makePage(engine, QStringLiteral("QMLCom.CommonImage { width: 64; height: 48 }"), QStringLiteral("Unreadable"), &error);
    QVERIFY2(image, qPrintable(error));
    const QString address = server.url(QStringLiteral("/fixture/unreadable.png"));
    const QString cached = cacheDir + QStringLiteral("/unreadable.png");

    image->setProperty("cacheSource", address);
    // The download accepts the picture, so the error is the one raised by the page's decoder.
    QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 3 /* Image.Error */, 60000);
    // The removal follows the page's error and may come a little later, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(cached), 20000);
    QCOMPARE(server.hits, 1);

    // Served whole now: the next request fetches it and the page shows it.
    server.fixture = png;
    // Setting a QML property to the value it already has triggers nothing. Clearing it first makes
    // the same address a new request.
    image->setProperty("cacheSource", QString());
    image->setProperty("cacheSource", address);
    QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1 /* Image.Ready */, 60000);
    // The second request proves that the bad file was not served from the cache again.
    QCOMPARE(server.hits, 2);
    QVERIFY(QFileInfo::exists(cached));
}

void TestQmlUtils::downloadBoundedInHeaderTimeAndPace_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("withinSeconds");

    QTest::newRow("a header without end") << "/endless-header/h.png" << "response header exceeds the limit" << 30;
    // The declared 1000 bytes would take more than 16 minutes at this rate, so an end within 90
    // seconds has to come from the client.
    QTest::newRow("one byte a second") << "/trickle/t.png" << "too slow" << 90;
    // At 4 KiB a second the body would need over half an hour for its declared 8 MiB. The pace is
    // acceptable, so the total time is what ends it.
    QTest::newRow("4 KiB a second, never complete") << "/steady/s.png" << "timed out" << 240;
}

void TestQmlUtils::downloadBoundedInHeaderTimeAndPace()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QFETCH(int, withinSeconds);

    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    QVERIFY(memory::resetPeak());
    const qint64 before = memory::statusKib("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    // Capturing starts before the download so that its failure message is not missed.
    LogCapture log;
    QMLCppUtils::instance()->download(server.url(path), callback, QStringLiteral("slow"));
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, withinSeconds * 1000);
    QCOMPARE(results(engine).first().toMap().value("success").toBool(), false);
    // One download logs one failure, and its text tells which of the bounds struck; success alone
    // would not distinguish them.
    const QStringList failures = log.messagesStartingWith(QStringLiteral("QMLCppUtils::download error:"));
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(reason, Qt::CaseInsensitive), qPrintable(failures.first()));
    QCOMPARE(QDir(cacheDir).entryList(QDir::Files | QDir::Hidden), QStringList());
    const qint64 grownKib = memory::statusKib("VmHWM:") - before;
    // Tighter than in the body tests: these responses are either tiny or all header, and a header
    // must not be gathered without limit.
    QVERIFY2(grownKib < 64 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grownKib)));
}

// Servers that trickle hold every download slot only until their pace bound ends them: the
// pictures behind them come.
void TestQmlUtils::slowServersHoldNoSlotForGood()
{
    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    // Fills every slot with a transfer that would go on for about 1000 seconds.
    for (int i = 0; i < QMLCppUtils::kDownloadsAtOnce; ++i)
        QMLCppUtils::instance()->download(server.url(QStringLiteral("/trickle/slot%1.png").arg(i)), callback, QString::number(i));
    QMLCppUtils::instance()->download(server.url(QStringLiteral("/ok/behind.png")), callback, QStringLiteral("behind"));
    // Checked before the event loop runs: the additional request is queued at once, not started.
    QCOMPARE(QMLCppUtils::instance()->waitingDownloads(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), QMLCppUtils::kDownloadsAtOnce + 1, 120000);
    const QVariantMap last = results(engine).last().toMap();
    // The slow transfers start together and run into their bound at about the same time. The
    // picture behind them can start only after that, so its answer is the last.
    QCOMPARE(last.value("id").toString(), QStringLiteral("behind"));
    QCOMPARE(last.value("success").toBool(), true);
}

void TestQmlUtils::pictureDecodedAtItsDisplaySize_data()
{
    QTest::addColumn<QSize>("natural");
    QTest::addColumn<QString>("fillMode");
    QTest::addColumn<QSize>("decodeSize");  // not valid: not set
    QTest::addColumn<QSize>("held");

    // Scaled down, its aspect kept, to the smallest size that still covers the display.
    QTest::newRow("larger both ways, cropped") << QSize(2000, 1500) << "PreserveAspectCrop" << QSize(640, 360)
                                               << QSize(640, 480);
    // Covering 640 x 360 from 2000 x 1500 takes the larger of 0.32 and 0.24, giving 640 x 480.
    // Fitting inside would give 480 x 360, but the fill mode does not change the decode size.
    QTest::newRow("larger both ways, fitted") << QSize(2000, 1500) << "PreserveAspectFit" << QSize(640, 360)
                                              << QSize(640, 480);
    QTest::newRow("the display's own size") << QSize(640, 360) << "PreserveAspectCrop" << QSize(640, 360)
                                            << QSize(640, 360);
    // Nothing is decoded larger than it is.
    QTest::newRow("smaller") << QSize(320, 180) << "PreserveAspectCrop" << QSize(640, 360) << QSize(320, 180);
    // Covering the display would take a factor of 360 / 200 = 1.8. That would enlarge the picture,
    // so it keeps its natural size although its width exceeds the display.
    QTest::newRow("larger one way only") << QSize(1000, 200) << "PreserveAspectCrop" << QSize(640, 360)
                                         << QSize(1000, 200);
    // An invalid size leaves the property out of the page altogether, so this row tests the
    // control's default.
    QTest::newRow("no display size given") << QSize(2000, 1500) << "PreserveAspectCrop" << QSize() << QSize(2000, 1500);
}

void TestQmlUtils::pictureDecodedAtItsDisplaySize()
{
    QFETCH(QSize, natural);
    QFETCH(QString, fillMode);
    QFETCH(QSize, decodeSize);
    QFETCH(QSize, held);

    ContentServer server;
    server.fixture = memory::blankGreyPng(natural.width(), natural.height());
    QQmlEngine engine;
    // Written as QML text and inserted into the control's body; an empty string leaves the
    // property unset.
    const QString decode = decodeSize.isValid()
        ? QStringLiteral("decodeSize: Qt.size(%1, %2)").arg(decodeSize.width()).arg(decodeSize.height())
        : QString();
    QString error;
    std::unique_ptr<QObject> image = makePage(
        engine, QStringLiteral("QMLCom.CommonImage { width: 640; height: 360; fillMode: Image.%1; %2 }").arg(fillMode, decode),
        QStringLiteral("DecodeSizeTest"), &error);
    QVERIFY2(image, qPrintable(error));

    // A name of its own per row: neither the cache nor the engine has the picture yet.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    image->setProperty("cacheSource", server.url(QStringLiteral("/fixture/%1.png").arg(name)));
    QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1 /* Image.Ready */, 60000);
    // The implicit size of an image follows the decoded picture, not the 640 x 360 of the control,
    // so it reveals the size held in memory.
    QCOMPARE(QSize(image->property("implicitWidth").toInt(), image->property("implicitHeight").toInt()), held);
}

void TestQmlUtils::picturesOnTheirWayAreCounted()
{
    ContentServer server;
    server.fixture = memory::blankGreyPng(64, 48);
    QQmlEngine engine;
    QString error;
    std::unique_ptr<QObject> page = makePage(engine,
                                             QStringLiteral("Item {\n"
                                                            "  property alias first: a.cacheSource\n"
                                                            "  property alias second: b.cacheSource\n"
                                                            "  property alias third: c.cacheSource\n"
                                                            "  QMLCom.CommonImage { id: a }\n"
                                                            "  QMLCom.CommonImage { id: b }\n"
                                                            "  QMLCom.CommonImage { id: c }\n"
                                                            "}"),
                                             QStringLiteral("CountTest"), &error);
    QVERIFY2(page, qPrintable(error));
    QMLCppUtils *utils = QMLCppUtils::instance();
    QCOMPARE(utils->loadingPictures(), 0);
    // These totals belong to the singleton and include earlier tests, so the checks below look at
    // the increase.
    const int shown = utils->picturesShown();
    const int failed = utils->picturesFailed();
    const int dropped = utils->picturesDropped();
    QSignalSpy settled(utils, &QMLCppUtils::picturesSettled);

    // A local picture is not waited for; a remote one is, until it shows or fails: one
    // held by its server, one shown, one refused.
    page->setProperty("first", QStringLiteral("qrc:/appicon/logo.png"));
    QCOMPARE(utils->loadingPictures(), 0);
    page->setProperty("first", server.url(QStringLiteral("/held/late.png")));
    page->setProperty("second", server.url(QStringLiteral("/fixture/shown.png")));
    page->setProperty("third", server.url(QStringLiteral("/missing/refused.png")));
    // Counted as soon as the addresses are set, before any event is processed, so a page never
    // looks finished between asking and loading.
    QCOMPARE(utils->loadingPictures(), 3);
    // The shown and the refused picture leave the count, the held one stays. That is also why
    // nothing has settled yet.
    QTRY_COMPARE_WITH_TIMEOUT(utils->loadingPictures(), 1, 60000);
    QCOMPARE(utils->picturesShown(), shown + 1);
    QCOMPARE(utils->picturesFailed(), failed + 1);
    QCOMPARE(settled.count(), 0);

    // The held one is replaced before it came: dropped, and with it the last one settles.
    page->setProperty("first", QString());
    // Dropping takes effect at once, while the transfer itself is still held by the server.
    QCOMPARE(utils->loadingPictures(), 0);
    QCOMPARE(utils->picturesDropped(), dropped + 1);
    QCOMPARE(utils->picturesFailed(), failed + 1);
    // Emitted when the count falls to zero, once for the whole group rather than for each picture.
    QCOMPARE(settled.count(), 1);

    // A picture control that goes while its picture is on its way drops it too.
    page->setProperty("first", server.url(QStringLiteral("/held/gone.png")));
    QCOMPARE(utils->loadingPictures(), 1);
    // Destroys the controls. The one still waiting has to take itself off the count, or the number
    // would never return to zero.
    page.reset();
    QCOMPARE(utils->loadingPictures(), 0);
    QCOMPARE(utils->picturesDropped(), dropped + 2);
    QCOMPARE(utils->picturesShown(), shown + 1);
    QCOMPARE(settled.count(), 2);
    // Answers both held requests whose pictures were dropped, so no transfer is left over for the
    // next test.
    server.release();
    QTRY_COMPARE_WITH_TIMEOUT(utils->runningDownloads(), 0, 60000);
}

void TestQmlUtils::cacheKeepsItsNewestEntries()
{
    // An old picture, and the files the cache is not to touch: a link and its target
    // outside the cache.
    const QString outside = TestEnv::writeFile(env.path() + QStringLiteral("/outside/keep.png"), "not ours");
    QVERIFY(QFile::link(outside, cacheDir + QStringLiteral("/link.png")));
    // Five more than allowed, placed directly on disk: the folder is over its limit before any
    // download runs.
    const int total = QMLCppUtils::kMaxCacheFiles + 5;
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    for (int i = 0; i < total; ++i) {
        // The content is what the cache itself would have stored, so the check of kept files
        // accepts it.
        const QString path = TestEnv::writeFile(cacheDir + QStringLiteral("/old%1.png").arg(i), ContentServer::keptFor(QStringLiteral("old")));
        QFile file(path);
        // Setting a file time needs an open file.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // old0 is the oldest, old<total-1> the newest.
        QVERIFY(file.setFileTime(old.addSecs(i), QFileDevice::FileModificationTime));
    }
    // A use makes old0 young again.
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    ContentServer server;
    QMLCppUtils::instance()->download(server.url(QStringLiteral("/ok/old0.png")), callback);
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 20000);
    // Answered from the cache. The hit has to refresh the file's time, or old0, the oldest, would
    // be the first to be removed.
    QCOMPARE(server.hits, 0);

    // A stored download is what makes the cache trim itself. With this file there are limit + 6
    // pictures, so six must go.
    QMLCppUtils::instance()->download(server.url(QStringLiteral("/ok/new.png")), callback);
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 2, 20000);
    QCOMPARE(results(engine).at(1).toMap().value("success").toBool(), true);

    // Links are left out of the listing, since link.png does not count towards the limit.
    const QStringList left = QDir(cacheDir).entryList(QDir::Files | QDir::NoSymLinks);
    QCOMPARE(left.size(), QMLCppUtils::kMaxCacheFiles);
    QVERIFY(left.contains(QStringLiteral("new.png")));
    QVERIFY(left.contains(QStringLiteral("old0.png")));
    // The oldest went: with old0 and new kept, old1 .. old6 are the six oldest others.
    for (int i = 1; i <= 6; ++i)
        QVERIFY2(!left.contains(QStringLiteral("old%1.png").arg(i)), qPrintable(QString::number(i)));
    // The first of the survivors, which shows that no more than needed was removed.
    QVERIFY(left.contains(QStringLiteral("old7.png")));
    // Neither the link nor the file it points to is touched by trimming.
    QVERIFY(QFileInfo(cacheDir + QStringLiteral("/link.png")).isSymLink());
    QVERIFY(QFileInfo::exists(outside));
}

void TestQmlUtils::linkInTheCacheIsNotFollowed()
{
    const QString outside = TestEnv::writeFile(env.path() + QStringLiteral("/outside/target.png"), "not ours");
    const QString linked = cacheDir + QStringLiteral("/linked.png");
    // A cache entry that leads out of the folder. Reading through it would serve a foreign file,
    // and writing through it would overwrite one.
    QVERIFY(QFile::link(outside, linked));
    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);

    QMLCppUtils::instance()->download(server.url(QStringLiteral("/ok/linked.png")), callback);
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 20000);
    QCOMPARE(results(engine).first().toMap().value("success").toBool(), true);
    // The picture took the link's place; what it pointed at is untouched.
    QVERIFY(!QFileInfo(linked).isSymLink());
    // Checks the other half: a regular file with the downloaded picture now stands at the cache
    // path.
    QFile cached(linked);
    QVERIFY(cached.open(QIODevice::ReadOnly));
    QCOMPARE(cached.readAll(), ContentServer::keptFor(QStringLiteral("/ok/linked.png")));
    QFile target(outside);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), QByteArray("not ours"));
}

void TestQmlUtils::fewDownloadsAtOnce()
{
    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    // Has to exceed the number of parallel downloads, or no request would wait.
    const int count = 24;
    for (int i = 0; i < count; ++i)
        QMLCppUtils::instance()->download(server.url(QStringLiteral("/held/p%1.png").arg(i)), callback, QString::number(i));
    // Both counts are read before the event loop runs: starting and queueing happen within
    // download().
    QCOMPARE(QMLCppUtils::instance()->runningDownloads(), QMLCppUtils::kDownloadsAtOnce);
    QCOMPARE(QMLCppUtils::instance()->waitingDownloads(), count - QMLCppUtils::kDownloadsAtOnce);

    QElapsedTimer clock;
    clock.start();
    // Each round answers what the server holds, which frees slots for the next requests, until
    // every answer is in or the time is up.
    while (results(engine).size() < count && clock.elapsed() < 120000) {
        // Waits for new requests to arrive before releasing, as a release with nothing held would
        // do no good.
        QTRY_VERIFY_WITH_TIMEOUT(server.open > 0 || results(engine).size() == count, 20000);
        server.release();
        QTest::qWait(10);
    }
    QCOMPARE(results(engine).size(), count);
    for (const QVariant &result : results(engine))
        QVERIFY(result.toMap().value("success").toBool());
    QCOMPARE(server.hits, count);
    // The limit as the server saw it, a check independent of the singleton's own count.
    QVERIFY2(server.mostOpen <= QMLCppUtils::kDownloadsAtOnce, qPrintable(QString::number(server.mostOpen)));
    QCOMPARE(QMLCppUtils::instance()->runningDownloads(), 0);
}

void TestQmlUtils::waitingDownloadsBounded()
{
    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    // All that can be accepted while nothing finishes: the running transfers plus the full queue.
    const int taken = QMLCppUtils::kDownloadsAtOnce + QMLCppUtils::kMaxWaitingDownloads;
    const int count = taken + 10;
    for (int i = 0; i < count; ++i)
        QMLCppUtils::instance()->download(server.url(QStringLiteral("/held/w%1.png").arg(i)), callback, QString::number(i));
    // The ones beyond the queue are refused at once.
    QCOMPARE(results(engine).size(), count - taken);
    // Nothing has been released yet, so all answers so far are refusals.
    for (const QVariant &result : results(engine))
        QVERIFY(!result.toMap().value("success").toBool());

    // A request for a file under way waits for it instead of taking a place.
    QMLCppUtils::instance()->download(server.url(QStringLiteral("/held/w0.png")), callback, QStringLiteral("again"));
    // Unchanged, so the repeated request was neither refused nor answered, even though the queue
    // is full.
    QCOMPARE(results(engine).size(), count - taken);

    QElapsedTimer clock;
    clock.start();
    while (results(engine).size() < count + 1 && clock.elapsed() < 240000) {
        QTRY_VERIFY_WITH_TIMEOUT(server.open > 0 || results(engine).size() == count + 1, 20000);
        server.release();
        QTest::qWait(5);
    }
    // One answer for each call, including the ten refused ones and the repeated one.
    QCOMPARE(results(engine).size(), count + 1);
    // Refused requests never reach the server, and the repeated one shares the transfer of the
    // first w0.png.
    QCOMPARE(server.hits, taken);
}

void TestQmlUtils::refusedSocketIsAFailure()
{
    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    // A download that works before descriptors run out, so the failures that follow are due to the
    // shortage alone.
    QMLCppUtils::instance()->download(server.url(QStringLiteral("/ok/first.png")), callback);
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 20000);

    // Every file descriptor taken: the next transfers cannot open a socket.
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_NOFILE, &saved) == 0);
    rlimit lowered = saved;
    // Only the soft limit is lowered, which can be raised again afterwards. The cap keeps the loop
    // below short where the usual limit is very high.
    lowered.rlim_cur = qMin<rlim_t>(saved.rlim_cur, 4096);
    QVERIFY(setrlimit(RLIMIT_NOFILE, &lowered) == 0);
    std::vector<int> taken;
    // Opens files until the system refuses, which leaves no descriptor for a socket.
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        taken.push_back(fd);
    }
    for (int i = 0; i < 8; ++i)
        QMLCppUtils::instance()->download(server.url(QStringLiteral("/ok/starved%1.png").arg(i)), callback, QString::number(i));
    // The first download's answer plus the eight starved ones. Each must still call back, or its
    // page would wait forever.
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 9, 60000);
    for (int fd : taken)
        ::close(fd);
    // Descriptors and limit are restored before the results are compared, so a failing comparison
    // does not starve the tests that follow.
    QVERIFY(setrlimit(RLIMIT_NOFILE, &saved) == 0);
    // Starts at 1 because entry 0 is the successful first download.
    for (int i = 1; i < 9; ++i)
        QCOMPARE(results(engine).at(i).toMap().value("success").toBool(), false);

    // Alive, and fetching again once descriptors are free.
    QMLCppUtils::instance()->download(server.url(QStringLiteral("/ok/after.png")), callback, QStringLiteral("after"));
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 10, 20000);
    QCOMPARE(results(engine).at(9).toMap().value("success").toBool(), true);
}

void TestQmlUtils::toastAndModalPage()
{
    QMLCppUtils *utils = QMLCppUtils::instance();
    QSignalSpy toasts(utils, &QMLCppUtils::sigShowToast);
    utils->showToast(QStringLiteral("short"));
    utils->showToast(QStringLiteral("long"), 5000);
    QCOMPARE(toasts.count(), 2);
    // Without a duration the toast gets the default of 2000.
    QCOMPARE(toasts.at(0), (QVariantList{QStringLiteral("short"), 2000}));
    QCOMPARE(toasts.at(1), (QVariantList{QStringLiteral("long"), 5000}));

    // Brings the shared object to a known state before the spy is attached: no page open.
    utils->closeModalDialog();
    QSignalSpy sourceChanged(utils, &QMLCppUtils::modalDialogSourceChanged);
    utils->closeModalDialog();
    // Closing when nothing is open changes nothing and so emits nothing.
    QCOMPARE(sourceChanged.count(), 0);

    utils->openModalDialog(QStringLiteral("qrc:/ui/qml/dialog/PromptDialog.qml"));
    utils->openModalDialog(QStringLiteral("qrc:/ui/qml/dialog/PromptHelper.qml"));
    // The second page replaces the first directly. There is no empty source in between, which
    // would have made it three changes.
    QCOMPARE(sourceChanged.count(), 2);
    QCOMPARE(utils->modalDialogSource(), QStringLiteral("qrc:/ui/qml/dialog/PromptHelper.qml"));
    utils->closeModalDialog();
    QCOMPARE(utils->modalDialogSource(), QString());
    QCOMPARE(sourceChanged.count(), 3);
}

void TestQmlUtils::clipboardCursorAndMouse()
{
    QMLCppUtils *utils = QMLCppUtils::instance();
    utils->setClipboardText(QStringLiteral("copied text"));
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("copied text"));

    QCursor::setPos(QPoint(40, 30));
    // Compared with the actual position and not with (40, 30), as a platform may not move the
    // pointer on request.
    QCOMPARE(utils->getGlobalMousePos(), QCursor::pos());

    utils->setCursor(QImage(), nullptr); // nothing to do, nothing breaks
    QQuickItem item;
    QImage picture(10, 6, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    utils->setCursor(picture, &item);
    QCOMPARE(item.cursor().shape(), Qt::BitmapCursor);
    // The hot spot is the centre of the picture: 10 / 2 and 6 / 2.
    QCOMPARE(item.cursor().hotSpot(), QPoint(5, 3));
}

QTEST_MAIN(TestQmlUtils)
#include "test-qml-utils.moc"

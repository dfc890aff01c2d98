#include "common/common-path.h"
#include "common/ui/qml-utils.h"

#include <test-env.h>

#include <QClipboard>
#include <QCursor>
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
#include <QtTest>

namespace {

// A tiny HTTP server on the loopback address that serves what the download must cope
// with. Paths:
//   /ok/...       200 with a body naming the path
//   /empty/...    200 with no body
//   /missing/...  404 with an HTML body
//   /moved/...    301 to /ok/... with an HTML body
//   /held/...     answered 200 only when release() is called
class ContentServer : public QObject
{
public:
    ContentServer()
    {
        connect(&server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
        });
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    int hits = 0;
    QStringList paths;

    static QByteArray bodyFor(const QString &path) { return "picture of " + path.toUtf8(); }

    void release()
    {
        for (QTcpSocket *socket : qAsConst(held)) {
            if (socket)
                answer(socket, 200, bodyFor(QStringLiteral("held")));
        }
        held.clear();
    }

private:
    void onReadyRead(QTcpSocket *socket)
    {
        QByteArray &buffer = buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QString path = requestLine.value(1);
        buffers.remove(socket);
        ++hits;
        paths << path;
        if (path.startsWith(QLatin1String("/ok/")))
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

    static void answer(QTcpSocket *socket, int status, const QByteArray &body,
                       const QByteArray &extraHeaders = QByteArray())
    {
        const QByteArray reason = status == 200 ? "OK" : status == 301 ? "Moved Permanently" : "Not Found";
        QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
        response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        response += "Connection: close\r\n" + extraHeaders + "\r\n" + body;
        socket->write(response);
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QHash<QTcpSocket *, QByteArray> buffers;
    QList<QPointer<QTcpSocket>> held;
};

// A QML-side callback that records every answer in the engine's global "results".
QJSValue recordingCallback(QJSEngine &engine)
{
    engine.globalObject().setProperty(QStringLiteral("results"), engine.newArray());
    return engine.evaluate(QStringLiteral("(function (r) { results.push({ success: r.success, id: r.id, file: r.file }) })"));
}

QVariantList results(QJSEngine &engine)
{
    return engine.globalObject().property(QStringLiteral("results")).toVariant().toList();
}

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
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
    void cachedPictureAnsweredAtOnce();
    void emptyCacheFileFetchedAgain();
    void sameFileNameSharesOneFile();
    void failureRemovesStaleFile();
    void engineGoneBeforeAnswer();
    void toastAndModalPage();
    void clipboardCursorAndMouse();

private:
    TestEnv env;
    QString cacheDir;
};

void TestQmlUtils::init()
{
    cacheDir = qCommon::imageCacheDirPath();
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
    QTest::newRow("301 with a body") << "/moved/banner.png" << "banner.png" << false;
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
    QVERIFY(results(engine).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 20000);

    const QVariantMap answer = results(engine).first().toMap();
    QCOMPARE(answer.value("success").toBool(), success);
    QCOMPARE(answer.value("id").toString(), QStringLiteral("the id"));
    QCOMPARE(answer.value("file").toString(), fileUrl(cachePath));
    QCOMPARE(server.hits, 1);
    if (success) {
        QFile file(cachePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), ContentServer::bodyFor(server.paths.first()));
    } else {
        QVERIFY(!QFileInfo::exists(cachePath));
    }
}

void TestQmlUtils::refusedAddresses_data()
{
    QTest::addColumn<QString>("address"); // "{base}" is replaced by the server's address
    QTest::addColumn<QString>("id");

    QTest::newRow("path ends in /") << "{base}/ok/pictures/" << "a";
    QTest::newRow("name is ..") << "{base}/ok/%2E%2E" << "b";
    QTest::newRow("backslash climbs out") << "{base}/ok/a%5C..%5C..%5Cx.dll" << "c";
    QTest::newRow("encoded slash") << "{base}/ok/a%2F..%2Fx.png" << "d";
    QTest::newRow("drive colon") << "{base}/ok/C%3Ax.png" << "e";
    QTest::newRow("control character") << "{base}/ok/x%0A.png" << "f";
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
    QMLCppUtils::instance()->download(QString(address).replace(QStringLiteral("{base}"), server.url(QString())),
                                      callback, id);

    // Refused at once: answered before download returns, nothing fetched or written.
    QCOMPARE(results(engine).size(), 1);
    const QVariantMap answer = results(engine).first().toMap();
    QCOMPARE(answer.value("success").toBool(), false);
    QCOMPARE(answer.value("id").toString(), id);
    QTest::qWait(50);
    QCOMPARE(server.hits, 0);
    QCOMPARE(QDir(cacheDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QCOMPARE(QDir(cacheDir + QStringLiteral("/..")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("images")});
}

void TestQmlUtils::cachedPictureAnsweredAtOnce()
{
    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    const QString address = server.url(QStringLiteral("/ok/cached.png"));

    QMLCppUtils::instance()->download(address, callback);
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 20000);
    QCOMPARE(results(engine).at(0).toMap().value("id").toString(), QString());

    QMLCppUtils::instance()->download(address, callback, QStringLiteral("again"));
    // Answered before download returned, with no request.
    QCOMPARE(results(engine).size(), 2);
    const QVariantMap answer = results(engine).at(1).toMap();
    QCOMPARE(answer.value("success").toBool(), true);
    QCOMPARE(answer.value("id").toString(), QStringLiteral("again"));
    QCOMPARE(answer.value("file").toString(), fileUrl(cacheDir + QStringLiteral("/cached.png")));
    QVERIFY(answer.value("file").toString().startsWith(QLatin1String("file:///")));
    QVERIFY(!answer.value("file").toString().startsWith(QLatin1String("file:////")));
    QCOMPARE(server.hits, 1);
}

void TestQmlUtils::emptyCacheFileFetchedAgain()
{
    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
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
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 20000);
    QMLCppUtils::instance()->download(server.url(QStringLiteral("/ok/two/shared.png?v=2")), callback, QStringLiteral("2"));
    QCOMPARE(results(engine).size(), 2);
    QCOMPARE(results(engine).at(0).toMap().value("file"), results(engine).at(1).toMap().value("file"));
    QCOMPARE(server.hits, 1);
}

void TestQmlUtils::failureRemovesStaleFile()
{
    ContentServer server;
    QJSEngine engine;
    const QJSValue callback = recordingCallback(engine);
    const QString stale = TestEnv::writeFile(cacheDir + QStringLiteral("/stale.png"), QByteArray());

    QMLCppUtils::instance()->download(server.url(QStringLiteral("/missing/stale.png")), callback);
    QTRY_COMPARE_WITH_TIMEOUT(results(engine).size(), 1, 20000);
    QCOMPARE(results(engine).first().toMap().value("success").toBool(), false);
    QVERIFY(!QFileInfo::exists(stale));
}

void TestQmlUtils::engineGoneBeforeAnswer()
{
    ContentServer server;
    auto *engine = new QJSEngine;
    engine->globalObject().setProperty(QStringLiteral("calls"), 0);
    const QJSValue callback = engine->evaluate(QStringLiteral("(function (r) { calls += 1 })"));
    QMLCppUtils::instance()->download(server.url(QStringLiteral("/held/late.png")), callback, QStringLiteral("late"));
    QTRY_COMPARE_WITH_TIMEOUT(server.hits, 1, 20000);

    delete engine;
    server.release();
    // The picture still lands in the cache; nobody is called and nothing crashes.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(cacheDir + QStringLiteral("/late.png")).size() > 0, 20000);
    QTest::qWait(50);
}

void TestQmlUtils::toastAndModalPage()
{
    QMLCppUtils *utils = QMLCppUtils::instance();
    QSignalSpy toasts(utils, &QMLCppUtils::sigShowToast);
    utils->showToast(QStringLiteral("short"));
    utils->showToast(QStringLiteral("long"), 5000);
    QCOMPARE(toasts.count(), 2);
    QCOMPARE(toasts.at(0), (QVariantList{QStringLiteral("short"), 2000}));
    QCOMPARE(toasts.at(1), (QVariantList{QStringLiteral("long"), 5000}));

    utils->closeModalDialog();
    QSignalSpy sourceChanged(utils, &QMLCppUtils::modalDialogSourceChanged);
    utils->closeModalDialog();
    QCOMPARE(sourceChanged.count(), 0);

    utils->openModalDialog(QStringLiteral("qrc:/ui/qml/dialog/PromptDialog.qml"));
    utils->openModalDialog(QStringLiteral("qrc:/ui/qml/dialog/PromptHelper.qml"));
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
    QCOMPARE(utils->getGlobalMousePos(), QCursor::pos());

    utils->setCursor(QImage(), nullptr); // nothing to do, nothing breaks
    QQuickItem item;
    QImage picture(10, 6, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    utils->setCursor(picture, &item);
    QCOMPARE(item.cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(item.cursor().hotSpot(), QPoint(5, 3));
}

QTEST_MAIN(TestQmlUtils)
#include "test-qml-utils.moc"

// The singleton's queue and worker, with the transport hook capturing the forms, and the
// request's own transport against a scripted local HTTP server.

#include "capture.h"
#include "worker-gate.h"

#include <http/request-http.h>
#include <tallyhub.h>
#include <test-env.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QPointer>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Drives the tallyhub singleton through its report calls and checks what comes out at the
// transport end. With captureHook installed, forms land in hookCalls, which hookMutex guards
// because the hook runs in the worker's step while the tests poll from the main thread. With the
// hook set to null, the request does real HTTP against StubServer and the outcome is read from
// MessageLog. The singleton lives through the whole run, so settings and sequence numbers carry
// over from one test to the next, and eventAssembly has to stay the first test because it expects
// numbers 1 and 2.
struct HookCall
{
    QString url;
    QString body;
    QString taskId;
};

QMutex hookMutex;
QList<HookCall> hookCalls;
bool changeVersionInFirstHook = false;

void captureHook(const QString &url, const QString &body, const QString &taskId)
{
    QMutexLocker lock(&hookMutex);
    hookCalls.append({url, body, taskId});
    // Written into the same log as the program's own messages, so a test can check how hook calls
    // and worker steps interleave.
    MessageLog::append(QStringLiteral("HOOK ") + QString::number(hookCalls.size()));
    // The size is 1 only for the first call after the list was emptied. The version therefore
    // changes after the first form has been built and before the worker takes the next event.
    if (changeVersionInFirstHook && hookCalls.size() == 1) {
        tallyhub::VersionInfo version;
        version.launcherversion = QStringLiteral("2.0.0");
        tallyhub::ins().resetVersionInfo(version);
    }
}

int hookCount()
{
    QMutexLocker lock(&hookMutex);
    return hookCalls.size();
}

// Copies and clears under one lock, so a call arriving from the worker is either in the returned
// list or still there for the next take, not lost between the two.
QList<HookCall> takeHookCalls()
{
    QMutexLocker lock(&hookMutex);
    QList<HookCall> calls = hookCalls;
    hookCalls.clear();
    return calls;
}


// A local HTTP server that answers every request with one scripted reply (or not at all).
class StubServer : public QTcpServer
{
public:
    int status = 200;
    QByteArray body = "ok";
    // A silent server still records the request in full; it just sends nothing back and leaves the
    // connection open.
    bool silent = false;
    bool declareLength = true;  // without a length, the closed connection ends the body
    // Complete requests as raw bytes, headers and body together, in the order they were completed.
    QList<QByteArray> requests;

    StubServer()
    {
        // No port is given, so the system picks a free one; url() reads it back through
        // serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, hence the loop
            // until none is left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { onData(socket); });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    // Data may arrive in pieces, so bytes are gathered per socket until the request is whole. With
    // the blank line found at offset 120 and a declared length of 30, nothing happens before 120 +
    // 4 + 30 = 154 bytes are in; an earlier call just returns and waits for the next readyRead.
    void onData(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QRegularExpression lengthLine(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
        const auto match = lengthLine.match(QString::fromLatin1(buffer.left(end)));
        // A request without the header counts as having no body, so it is complete at the blank
        // line.
        const int length = match.hasMatch() ? match.captured(1).toInt() : 0;
        if (buffer.size() < end + 4 + length)
            return;
        requests << buffer;
        // The buffer is a reference into the hash, so this empties the stored entry and a second
        // readyRead cannot record the same request again.
        buffer.clear();
        if (silent)
            return;
        const QByteArray lengthHeader =
            declareLength ? "Content-Length: " + QByteArray::number(body.size()) + "\r\n" : QByteArray();
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\nContent-Type: text/plain\r\n" + lengthHeader
                      + "Connection: close\r\n\r\n" + body);
        // Closes after the pending bytes have been written. When no length was declared, this
        // close is what tells the client that the body is over.
        socket->disconnectFromHost();
    }
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace

class QueueTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The log is captured before the singleton is first touched, so its earliest messages are
        // seen too.
        MessageLog::install();
        tallyhub::HttpInfo info;
        info.host = QStringLiteral("http://127.0.0.1:9");
        info.clientid = QStringLiteral("client-7");
        // The signing key stays the same for the whole run: serverReplies replaces just the host
        // in a copy of these settings, and its signature check relies on this key.
        info.clientkey = QStringLiteral("k3y");
        info.lang = QStringLiteral("en");
        tallyhub::ins().resetInfo(info);
        tallyhub::_curlfunc = &captureHook;
    }

    void init()
    {
        // Some tests set the hook to null and do not put it back, so it is restored before each
        // test.
        tallyhub::_curlfunc = &captureHook;
        // Called for its clearing; the returned calls are leftovers and are dropped.
        takeHookCalls();
        MessageLog::clear();
    }

    // Runs first: the first events of the process.
    void eventAssembly()
    {
        tallyhub::ins().report(QStringLiteral("launch"), 3, QStringLiteral("extra text"));
        tallyhub::ins().reportUI(QStringLiteral("launcher"), QStringLiteral("homepage"), tallyhub::Hover,
                                 QStringLiteral("sharehover"), QStringLiteral("1"), QStringLiteral("x"), -1);
        QTRY_COMPARE(hookCount(), 2);
        const QList<HookCall> calls = takeHookCalls();

        const QJsonObject plain = formEvent(calls[0].body);
        const QJsonObject ui = formEvent(calls[1].body);
        QCOMPARE(plain.size(), 60);
        // The UI event has five fields more than the plain one.
        QCOMPARE(ui.size(), 65);
        QCOMPARE(plain.value("seqid").toInt(), 1);
        QCOMPARE(ui.value("seqid").toInt(), 2);
        QCOMPARE(plain.value("sessionid"), ui.value("sessionid"));
        QCOMPARE(plain.value("part_event").toString(), QStringLiteral("launch"));
        QCOMPARE(plain.value("actioncode").toInt(), 3);
        QCOMPARE(plain.value("extra").toString(), QStringLiteral("extra text"));
        QCOMPARE(ui.value("part_event").toString(), QStringLiteral("launcherUIEvent"));
        QCOMPARE(ui.value("actiontype").toString(), QStringLiteral("hover"));
        QCOMPARE(ui.value("timeonpages").toInt(), -1);

        // Stamped when reported: the two time texts agree with the millisecond stamp.
        const QString time = plain.value("eventtime").toString();
        QCOMPARE(plain.value("dteventtime").toString(), time);
        const QDateTime parsed = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(parsed.isValid());
        // The text has whole seconds, so both sides are cut to seconds: a stamp of 1700000000123
        // becomes 1700000000. It is read as a double because such a value does not fit an int.
        QCOMPARE(qint64(plain.value("eventtimestamp").toDouble()) / 1000, parsed.toMSecsSinceEpoch() / 1000);

        // Sections added at send time.
        QCOMPARE(plain.value("systemtype").toString(), QStringLiteral("Windows"));
        QCOMPARE(plain.value("platid").toInt(), -1);
        QCOMPARE(plain.value("islauncher").toString(), QStringLiteral("1"));
        QCOMPARE(plain.value("deviceid"), plain.value("vornadevice"));
        QVERIFY(QRegularExpression("^[0-9A-F]{32}T[0-9]{10}$").match(plain.value("deviceid").toString()).hasMatch());
        QVERIFY(plain.contains("network") && plain.contains("launcherversion"));
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        QCOMPARE(plain.value("screenwidth").toInt(), screen->size().width());
        QCOMPARE(plain.value("screenheight").toInt(), screen->size().height());
        QVERIFY(plain.value("screenwidth").toInt() > 0);

        // The form: URL, field order, signature; the key itself is nowhere.
        QCOMPARE(calls[0].url, QStringLiteral("http://127.0.0.1:9/v1/log/sendtlog"));
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        QCOMPARE(formNames(calls[0].body), (QStringList{"app", "clientid", "format", "lang", "sign", "timestamp", "tlog"}));
        QCOMPARE(formValue(calls[0].body, "app"), QStringLiteral("vozod"));
        QCOMPARE(formValue(calls[0].body, "clientid"), QStringLiteral("client-7"));
        QCOMPARE(formValue(calls[0].body, "lang"), QStringLiteral("en"));
        QCOMPARE(formValue(calls[0].body, "format"), QStringLiteral("json"));
        // The timestamp is taken from the form itself, so the expected signature does not depend
        // on when the test runs.
        QCOMPARE(formValue(calls[0].body, "sign"), expectedSign("k3y", formValue(calls[0].body, "timestamp")));
        // This is the start of a JSON object, {" percent-encoded once; encoding it twice would
        // give %257B instead.
        QVERIFY(calls[0].body.contains(QLatin1String("tlog=%7B%22")));
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(calls[0].taskId).hasMatch());

        // The hook got exactly the logged body, and no reply was waited for.
        QVERIFY(MessageLog::contains(QStringLiteral("RequestTask started> %1 -- %2 [body:%3]")
                                         .arg(calls[0].taskId, calls[0].url, calls[0].body)));
        // The finished line belongs to the request's own transport. With a hook installed the
        // request ends without one.
        QVERIFY(!MessageLog::contains(QStringLiteral("RequestTask finished>")));
        for (const QString &line : MessageLog::lines())
            QVERIFY2(!line.contains(QLatin1String("k3y")), qPrintable(line));
    }

    // A report carrying a huge text: the request's line shows a few KiB of its body and the
    // size, while the body itself goes out whole.
    void startedLineIsCut()
    {
        tallyhub::ins().report(QStringLiteral("huge"), 0, QString(200000, QLatin1Char('x')));
        QTRY_COMPARE(hookCount(), 1);
        const HookCall call = takeHookCalls().first();
        QVERIFY(call.body.size() > 200000);
        const QString line = MessageLog::first(QStringLiteral("RequestTask started>"));
        QVERIFY2(line.size() < 8192, qPrintable(QString::number(line.size())));
        // The size shown is that of the whole body in UTF-8 bytes, not of the part that was kept.
        QVERIFY2(line.endsWith(QStringLiteral("... (%1 bytes)]").arg(call.body.toUtf8().size())), qPrintable(line.right(100)));
        QVERIFY(line.contains(QStringLiteral("[body:") + call.body.left(4096) + QStringLiteral("...")));
    }

    // The form goes into the log once, at debug level, in the request's line; the worker's
    // line names the event without repeating it.
    void formLoggedOnceAtDebugLevel()
    {
        const QString marker = QStringLiteral("form-logged-once");
        tallyhub::ins().report(QStringLiteral("logged"), 0, marker);
        QTRY_COMPARE(hookCount(), 1);
        takeHookCalls();
        // Polled, because the worker writes this line after the hook has returned, so a hook count
        // of 1 does not yet mean it is there.
        QTRY_VERIFY(MessageLog::contains(QStringLiteral("tallyhub report data:")));
        // Comparing with a list of one entry checks two things together: a single line holds the
        // marker, and its level is debug.
        QCOMPARE(MessageLog::levels(marker), QList<QtMsgType>{QtDebugMsg});
        QVERIFY(MessageLog::first(marker).startsWith(QLatin1String("RequestTask started>")));
        const QString step = MessageLog::first(QStringLiteral("tallyhub report data:"));
        QVERIFY2(step.contains(QLatin1String("logged")) && step.contains(QLatin1String("seqid")), qPrintable(step));
    }

    void actionOutOfRange()
    {
        // The cast makes a value outside the named actions. The event must still be sent, with an
        // empty action text.
        tallyhub::ins().reportUI("m", "p", tallyhub::ActionType(9), "e", "1", "", -1);
        QTRY_COMPARE(hookCount(), 1);
        QCOMPARE(formEvent(takeHookCalls()[0].body).value("actiontype").toString(), QString());
    }

    void systemTypeAndDoid()
    {
        tallyhub::ins().resetSystemType(QStringLiteral("Linux"));
        tallyhub::ins().setDoid(QStringLiteral("DOID-1"));
        tallyhub::ins().report("a", 0, "");
        QTRY_COMPARE(hookCount(), 1);
        QJsonObject event = formEvent(takeHookCalls()[0].body);
        QCOMPARE(event.value("systemtype").toString(), QStringLiteral("Linux"));
        QCOMPARE(event.value("doid").toString(), QStringLiteral("DOID-1"));

        // An empty system type brings back the default, Windows. This also undoes the change for
        // the tests that follow.
        tallyhub::ins().resetSystemType(QString());
        tallyhub::ins().report("b", 0, "");
        QTRY_COMPARE(hookCount(), 1);
        event = formEvent(takeHookCalls()[0].body);
        QCOMPARE(event.value("systemtype").toString(), QStringLiteral("Windows"));
    }

    void sentInOrderOneStepEach()
    {
        // Earlier tests have used up sequence numbers, so the first one seen here is the base: if
        // it is 9, the event with action code 3 must carry 12.
        int firstSeq = 0;
        {
            WorkerGate gate;  // all ten are queued before the worker takes the first
            for (int i = 0; i < 10; ++i)
                tallyhub::ins().report(QStringLiteral("burst"), i, QString::number(i));
            QCOMPARE(MessageLog::count(QStringLiteral("tallyhub insert report, level: 0 count:")), 10);
            // The count reaches 10 only if no event has left the queue in the meantime, which
            // shows that the gate held the worker.
            QVERIFY(MessageLog::contains(QStringLiteral("tallyhub insert report, level: 0 count: 10")));
        }
        QTRY_COMPARE(hookCount(), 10);
        const QList<HookCall> calls = takeHookCalls();
        for (int i = 0; i < 10; ++i) {
            const QJsonObject event = formEvent(calls[i].body);
            QCOMPARE(event.value("actioncode").toInt(), i);
            if (i == 0)
                firstSeq = event.value("seqid").toInt();
            QCOMPARE(event.value("seqid").toInt(), firstSeq + i);
        }
        // One hook call per worker step: each call is followed by its step's log line.
        QTRY_COMPARE(MessageLog::count(QStringLiteral("tallyhub report data:")), 10);
        QStringList order;
        for (const QString &line : MessageLog::lines()) {
            if (line.startsWith(QLatin1String("HOOK")))
                order << QStringLiteral("hook");
            else if (line.startsWith(QLatin1String("tallyhub report data:")))
                order << QStringLiteral("step");
        }
        QStringList expected;
        for (int i = 0; i < 10; ++i)
            expected << QStringLiteral("hook") << QStringLiteral("step");
        // Strict alternation is required. A worker sending two events in one step would give hook,
        // hook, step and fail here.
        QCOMPARE(order, expected);
    }

    void sectionsTakenAtSendTime()
    {
        tallyhub::VersionInfo version;
        version.launcherversion = QStringLiteral("1.0.0");
        tallyhub::ins().resetVersionInfo(version);
        {
            // Both events are queued while the version is still 1.0.0, so a version fixed at
            // report time would show 1.0.0 in both forms. The hook's switch is also set before the
            // gate opens, as the first call could otherwise slip past it.
            WorkerGate gate;
            tallyhub::ins().report("first", 1, "");
            tallyhub::ins().report("second", 2, "");
            changeVersionInFirstHook = true;
        }
        QTRY_COMPARE(hookCount(), 2);
        // Turned off only after both calls have come in; left on, it would change the version
        // again in the first hook call of a later test.
        changeVersionInFirstHook = false;
        const QList<HookCall> calls = takeHookCalls();
        QCOMPARE(formEvent(calls[0].body).value("launcherversion").toString(), QStringLiteral("1.0.0"));
        QCOMPARE(formEvent(calls[1].body).value("launcherversion").toString(), QStringLiteral("2.0.0"));
        QCOMPARE(tallyhub::ins().curVersionInfo().launcherversion, QStringLiteral("2.0.0"));
    }

    // The logged code is not the HTTP status when a request fails: a 404 is logged as 203 and a
    // 500 as 401, with the status at the start of the reply text. The last column is the part that
    // the finished line must contain.
    void serverReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("declareLength");
        QTest::addColumn<QString>("logged");
        QTest::newRow("200") << 200 << QByteArray("{\"code\":0}") << true << "[code:200, reply:{\"code\":0}]";
        QTest::newRow("204") << 204 << QByteArray() << true << "[code:204, reply:]";
        QTest::newRow("404") << 404 << QByteArray("missing") << true << "[code:203, reply:404,";
        QTest::newRow("500") << 500 << QByteArray("broken") << true << "[code:401, reply:500,";
        // A large reply within the limit: its line carries the first few KiB and the size, on
        // every sink alike.
        QTest::newRow("200, 64 KiB")
            << 200 << QByteArray(64 << 10, 'r') << true
            << QStringLiteral("[code:200, reply:%1... (65536 bytes)]").arg(QString(4096, QLatin1Char('r')));
        QTest::newRow("200, 64 KiB without a length")
            << 200 << QByteArray(64 << 10, 'r') << false
            << QStringLiteral("[code:200, reply:%1... (65536 bytes)]").arg(QString(4096, QLatin1Char('r')));
        // One byte more, declared or not, is cut off unread and counts as failed.
        const QString cut = QStringLiteral("[code:5, reply:reply larger than 65536 bytes, cut off]");
        // The limit is inclusive: 64 << 10 is 65536 bytes, which the rows above accept whole,
        // while 65537 is cut.
        QTest::newRow("200, 64 KiB + 1") << 200 << QByteArray((64 << 10) + 1, 'r') << true << cut;
        QTest::newRow("200, 64 KiB + 1 without a length") << 200 << QByteArray((64 << 10) + 1, 'r') << false << cut;
        QTest::newRow("200, 1 MiB") << 200 << QByteArray(1 << 20, 'r') << true << cut;
        QTest::newRow("200, 1 MiB without a length") << 200 << QByteArray(1 << 20, 'r') << false << cut;
        // The size limit wins over the status: the line reports the cut, not the 500.
        QTest::newRow("500, 1 MiB") << 500 << QByteArray(1 << 20, 'r') << true << cut;
    }
    // Every row gets its own server and port, so just the host is changed in a copy of the current
    // settings. The request then uses its own transport, and the test compares both ends: the
    // finished line in the log and the raw bytes the server received.
    void serverReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, declareLength);
        QFETCH(QString, logged);
        StubServer server;
        server.status = status;
        server.body = body;
        server.declareLength = declareLength;
        tallyhub::HttpInfo info = tallyhub::ins().curInfo();
        info.host = server.url();
        tallyhub::ins().resetInfo(info);
        tallyhub::_curlfunc = nullptr;

        // The row's status doubles as the action code, so the form that reaches the server can be
        // matched to its row further down.
        tallyhub::ins().report(QStringLiteral("http"), status, QString());
        QTRY_VERIFY(MessageLog::contains(QStringLiteral("RequestTask finished>")));
        const QString line = MessageLog::first(QStringLiteral("RequestTask finished>"));
        QVERIFY2(line.contains(logged), qPrintable(line.left(200)));
        QVERIFY2(line.size() < 8192, qPrintable(QString::number(line.size())));
        QVERIFY(line.contains(server.url() + QStringLiteral("/v1/log/sendtlog")));
        // The separate cut line must appear in exactly those rows that expect the reply to be cut,
        // and in no others.
        QCOMPARE(MessageLog::contains(QStringLiteral("RequestTask reply cut>")), logged.contains(QLatin1String("cut off")));
        // One report gives one request; a failed or cut reply must not lead to a second attempt.
        QCOMPARE(server.requests.size(), 1);
        const QByteArray request = server.requests.first();
        QVERIFY(request.startsWith("POST /v1/log/sendtlog HTTP/1.1\r\n"));
        QVERIFY(request.contains("Content-Type: application/x-www-form-urlencoded\r\n"));
        // The offset of 4 skips the blank line's own bytes, leaving the form alone.
        const QString form = QString::fromLatin1(request.mid(request.indexOf("\r\n\r\n") + 4));
        QCOMPARE(formEvent(form).value("actioncode").toInt(), status);
        QCOMPARE(formValue(form, "sign"), expectedSign("k3y", formValue(form, "timestamp")));
    }

    // A request that cannot be sent for lack of a host must still end. Two events are reported
    // because the second finished line shows that the worker went on after the first failure.
    void emptyHostStillDrains()
    {
        tallyhub::HttpInfo info = tallyhub::ins().curInfo();
        info.host.clear();
        tallyhub::ins().resetInfo(info);
        tallyhub::_curlfunc = nullptr;
        tallyhub::ins().report("a", 0, "");
        tallyhub::ins().report("b", 0, "");
        QTRY_COMPARE(MessageLog::count(QStringLiteral("RequestTask finished>")), 2);
        QVERIFY(MessageLog::first(QStringLiteral("RequestTask finished>")).contains(QLatin1String("[code:301, reply:")));
    }

    void silentServerTimesOut()
    {
        tallyhub::_curlfunc = nullptr;
        StubServer server;
        server.silent = true;
        // The test does not delete the request. The guarded pointer turns null when the object
        // goes, which is how the check below sees that the request has deleted itself.
        QPointer<ReportHttpRequest> request = new ReportHttpRequest(ReportHttpRequest::Post, 1);
        request->url = server.url() + QStringLiteral("/v1/log/sendtlog");
        request->params.insert(QStringLiteral("tlog"), QStringLiteral("{}"));
        // The spy is attached before the request starts, so the reply signal cannot be missed.
        QSignalSpy replies(request.data(), &ReportHttpRequest::sigTaskReply);
        request->doTask();
        QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 1, 15000);
        QCOMPARE(replies.first().at(0).toInt(), 5);
        // The signal carries no data on a timeout; the reason appears in the log line instead.
        QVERIFY(replies.first().at(1).toByteArray().isEmpty());
        QVERIFY(MessageLog::contains(QStringLiteral("[code:5, reply:网络超时]")));
        QTRY_VERIFY(request.isNull());
        // The server did get the full request, so the failure came from the missing reply and not
        // from the connection.
        QCOMPARE(server.requests.size(), 1);
    }

    // An operation number the request does not know must fail at once: the log is checked right
    // after doTask() without waiting. The request still has to delete itself, and it writes no
    // finished line.
    void unknownOperation()
    {
        tallyhub::_curlfunc = nullptr;
        QPointer<ReportHttpRequest> request = new ReportHttpRequest(7, 15);
        request->url = QStringLiteral("http://127.0.0.1:9/v1/log/sendtlog");
        request->doTask();
        QVERIFY(MessageLog::contains(QStringLiteral("RequestTask failed> Unknown operation [7]")));
        QTRY_VERIFY(request.isNull());
        QVERIFY(!MessageLog::contains(QStringLiteral("RequestTask finished>")));
    }

private:
    // Constructed together with the test object, and so before initTestCase first touches the
    // singleton.
    TestEnv m_env;
};

QTEST_MAIN(QueueTest)  // a QGuiApplication: events carry the primary screen's size
#include "queue-test.moc"

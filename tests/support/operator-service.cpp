/*
 * Runs a Python HTTP service as a child process and talks to it over blocking sockets. The
 * constructor starts the script and learns its ports from the first lines of its standard output;
 * a port of 0 afterwards means the start failed. The calls that script, list and reset requests
 * all go through exchange, which opens a new connection each time and refuses at once when there
 * is no port. The destructor ends the child.
 */
#include "operator-service.h"

#include "test-env.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpSocket>

namespace {
// Generous: the tests run beside many others on a loaded machine.
constexpr int kStartMs = 60000;
// Applies separately to connecting, to sending and to the whole answer, so one exchange can take
// up to three times this.
constexpr int kExchangeMs = 30000;
}

OperatorService::OperatorService(const QString &filesDir, const QStringList &extraArguments)
{
    // Port 0 lets the system pick a free port, so tests running side by side do not collide; the
    // script prints the one it got.
    QStringList arguments{scriptPath(), QStringLiteral("--port"), QStringLiteral("0"),
                          QStringLiteral("--exit-with-parent")};
    if (!filesDir.isEmpty())
        arguments << QStringLiteral("--files") << filesDir;
    arguments << extraArguments;
    // Only the error channel is forwarded. Standard output stays a pipe, because the port lines
    // are read from it below.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel); // tracebacks reach the test's output
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!m_process.waitForStarted(kStartMs)) {
        qWarning("operator service did not start: %s", qPrintable(m_process.errorString()));
        return;
    }
    // One deadline covers both port lines, not each of them.
    const QDeadlineTimer deadline(kStartMs);
    // New data may be only part of a line, so the wait repeats until a full line is there. It
    // breaks off when the time is up or the process ends, and the prefix check then rejects what
    // was read.
    while (!m_process.canReadLine() && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("PORT ")) {
        qWarning("operator service gave no port: '%s'", line.constData());
        return;
    }
    // With a certificate the HTTPS listener's port follows.
    if (extraArguments.contains(QStringLiteral("--tls-cert"))) {
        // Both lines may have arrived in one read, in which case there is no wait.
        while (!m_process.canReadLine() && !deadline.hasExpired()) {
            if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
        }
        const QByteArray tls = m_process.readLine().trimmed();
        if (!tls.startsWith("TLSPORT ")) {
            qWarning("operator service gave no TLS port: '%s'", tls.constData());
            return;
        }
        m_tlsPort = quint16(tls.mid(8).toUInt());
    }
    // Set last, so isRunning() stays false when the expected TLS line is missing. "PORT 43211"
    // gives 43211.
    m_port = quint16(line.mid(5).toUInt());
}

OperatorService::~OperatorService()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A polite stop first, then a kill after 5 seconds; waiting after each keeps the child from
    // outliving this object.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString OperatorService::scriptPath()
{
    return TestEnv::binDir() + QStringLiteral("/operator-service/operator-service.py");
}

QString OperatorService::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString OperatorService::url(const QString &path) const
{
    return baseUrl() + path;
}

QString OperatorService::tlsUrl(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_tlsPort) + path;
}

bool OperatorService::script(const QJsonObject &script)
{
    return exchange("POST", QStringLiteral("/__control/script"), QJsonDocument(script).toJson(QJsonDocument::Compact))
           == 200;
}

QJsonArray OperatorService::requests(const QString &path)
{
    // An empty array comes back both when nothing was logged and when the exchange failed.
    QByteArray body;
    if (exchange("GET", QStringLiteral("/__control/requests"), QByteArray(), &body) != 200)
        return {};
    const QJsonArray all = QJsonDocument::fromJson(body).array();
    if (path.isEmpty())
        return all;
    QJsonArray matching;
    for (const QJsonValue &request : all) {
        // The path is compared whole and with case.
        if (request.toObject().value(QLatin1String("path")).toString() == path)
            matching.append(request);
    }
    return matching;
}

bool OperatorService::reset()
{
    return exchange("POST", QStringLiteral("/__control/reset")) == 200;
}

QString OperatorService::header(const QJsonObject &request, const QString &name)
{
    // Only the name asked for is lowered, so this relies on the log holding header names in lower
    // case.
    return request.value(QLatin1String("headers")).toObject().value(name.toLower()).toString();
}

int OperatorService::exchange(const QByteArray &method, const QString &path, const QByteArray &body,
                              QByteArray *replyBody)
{
    if (!isRunning())
        return -1;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
    if (!socket.waitForConnected(kExchangeMs))
        return -1;
    QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    // A POST without a body, as reset() sends, still states a length of 0, so the service does not
    // wait for one.
    if (!body.isEmpty() || method == "POST")
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n" + body;
    socket.write(request);
    if (!socket.waitForBytesWritten(kExchangeMs))
        return -1;
    // The service closes the connection after each answer.
    QByteArray answer;
    const QDeadlineTimer deadline(kExchangeMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // The result is not needed: a closed connection or the deadline ends the loop, and
        // whatever came is taken each round.
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        answer += socket.readAll();
    }
    // Bytes that came together with the close may still be buffered, and if the connection closed
    // before the loop began, the whole answer is.
    answer += socket.readAll();
    const int split = answer.indexOf("\r\n\r\n");
    // Without the blank line after the headers the answer is incomplete, and replyBody is left
    // untouched.
    if (split < 0)
        return -1;
    // "HTTP/1.1 200 OK" splits at the spaces, so the status is the second part.
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    if (replyBody)
        *replyBody = answer.mid(split + 4);
    return statusLine.size() >= 2 ? statusLine.at(1).toInt() : -1;
}

/*
 * Runs the local channel to the game: listens on a loopback port, publishes that port through
 * shared memory and serves one current peer. Received bytes are cut into frames, each frame is
 * parsed as an envelope with a JSON text inside, and the contents go out on the signal hub, except
 * heartbeats, which only restart the silence clock. While a watch runs, too long a silence starts
 * a process check on a pool thread, and its answer comes back through the watcher and may drop the
 * peer. The log counters and throttles belong to the current connection and start again with the
 * next one.
 */
#include "ipc-server.h"

#include "common/config/app-config.h"
#include "common/common-path.h"
#include "common/common-process.h"
#include "common/global-signals.h"

#include <platform/named-semaphore.h>
#include <platform/processes.h>
#include <platform/shared-memory.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent>

#include <cstring>

namespace {

const int kPortBlockSize = 128;
// The port is written under the semaphore; a holder that died while it had the count
// (and whose semaphore another process keeps alive) must not stop the launcher's start.
const int kPortSemaphoreWaitMs = 10000;
const int kLoggedFrameLimit = 1024;

QString peerText(QTcpSocket *peer)
{
    return QStringLiteral("[%1:%2]").arg(peer->peerAddress().toString()).arg(peer->peerPort());
}

// The cut is made in bytes before decoding: a 1500-byte frame gives its first 1024 bytes and "...
// (1500 bytes)". A character split by the cut shows as a replacement character, which is
// acceptable in a log line.
QString frameText(const QByteArray &frame)
{
    if (frame.size() <= kLoggedFrameLimit)
        return QString::fromUtf8(frame);
    return QString::fromUtf8(frame.left(kLoggedFrameLimit)) + QStringLiteral("... (%1 bytes)").arg(frame.size());
}

// The part of a progress frame whose change is worth a line of its own.
QString progressPhase(const QString &type, const QJsonObject &content)
{
    if (type == QLatin1String("gameUpdate"))
        return content.value(QStringLiteral("status")).toString();
    return QString::number(content.value(QStringLiteral("state")).toInt());
}

bool isProgress(const QString &type)
{
    return type == QLatin1String("gameUpdate") || type == QLatin1String("gameRepair");
}

// " (N more <what> since the last line)" when lines were held back.
QString heldText(int held, const char *what)
{
    // With 3 held heartbeats this gives " (3 more heartbeats since the last line)", and with 0 an
    // empty string, so callers can append it unconditionally.
    return held > 0 ? QStringLiteral(" (%1 more %2 since the last line)").arg(held).arg(QLatin1String(what)) : QString();
}

} // namespace

// A token bucket: each admitted line takes a token, and one token returns per interval up to the
// burst. With a burst of 5, an interval of 1000 ms and 1 token left, a call after 2500 ms earns 2,
// making 3, and takes one, leaving 2. A forced call passes even with an empty bucket and does not
// push the count below zero. *held is written only when the call is admitted.
bool IPCServer::LogThrottle::admit(int *held, bool force)
{
    if (m_tokens < m_burst && m_refill.isValid()) {
        const qint64 earned = m_refill.elapsed() / m_intervalMs;
        if (earned > 0) {
            m_tokens = int(qMin<qint64>(m_burst, m_tokens + earned));
            // Restarted only when something was earned. Restarting on every call would keep
            // frequent callers from ever completing an interval, and the bucket would stay empty.
            m_refill.start();
        }
    }
    if (m_tokens == 0 && !force) {
        ++m_held;
        return false;
    }
    if (m_tokens == m_burst)
        m_refill.start();  // the refill counts from the first line taken from a full bucket
    if (m_tokens > 0)
        --m_tokens;
    *held = m_held;
    // The held count has been handed to the caller, so the next admitted line reports only what
    // was refused after this one.
    m_held = 0;
    return true;
}

void IPCServer::LogThrottle::reset()
{
    m_tokens = m_burst;
    m_held = 0;
    // An invalid timer keeps the time before the reset from earning tokens; it starts again with
    // the first line taken from the full bucket.
    m_refill.invalidate();
}

IPCServer::IPCServer(QObject *parent) : QObject(parent)
{
    delimiter = QString::fromLatin1(IpcFrameReader::kDelimiter);
    const AppCoreData core = qCommon::AppConfig::instance()->appCoreData();
    // If this comes out empty, parse accepts no frame and sendMessage sends nothing.
    clientId = core.appId + core.clientId;
    m_processCheck = [](const QStringList &list) { return qCommon::isProcessExists(list); };
    m_peerCheck = &IPCServer::isGamePeer;

    watcher = new QFutureWatcher<bool>(this);
    heartbeatTimer = new QTimer(this);
    heartbeatTimer->setInterval(kHeartbeatIntervalMs);

    connect(heartbeatTimer, &QTimer::timeout, this, &IPCServer::onTimerHandle);
    connect(watcher, &QFutureWatcher<bool>::finished, this, &IPCServer::handleChecked);
    GlobalSignals *hub = GlobalSignals::instance();
    // The timer is the context object of these two connections, so they end when it is destroyed.
    connect(hub, &GlobalSignals::sigStartCheckProcess, heartbeatTimer,
            [this](const QStringList &list, bool immediate) { onStartCheckProcess(list, immediate); });
    connect(hub, &GlobalSignals::sigStopCheckProcess, heartbeatTimer, [this] { onStopCheckProcess(); });
    connect(hub, &GlobalSignals::sigSendIPC, this, &IPCServer::sendMessage);
    connect(hub, &GlobalSignals::sigPauseUpdate, this, &IPCServer::sendPauseUpdate);

    startServer();
}

// Callbacks are cut first and objects released afterwards. The order matters because closing a
// socket can emit disconnected, whose handler starts a new process check and emits on the hub.
IPCServer::~IPCServer()
{
    // Every accepted connection is a child of the server; none may call back into this
    // object while the children are torn down.
    if (server) {
        const auto peers = server->findChildren<QTcpSocket *>();
        for (QTcpSocket *peer : peers)
            peer->disconnect();
    }
    if (socket) {
        socket->disconnect();
        socket->deleteLater();
    }
    heartbeatTimer->stop();
    if (watcher) {
        // No check outlives the server.
        watcher->disconnect(this);
        // A running check cannot be interrupted, so destruction blocks for as long as that check
        // takes.
        watcher->waitForFinished();
    }
}

quint16 IPCServer::port() const
{
    // 0 stands for "not listening", the same value startServer publishes when listening fails.
    return server && server->isListening() ? server->serverPort() : 0;
}

void IPCServer::setTimings(int heartbeatIntervalMs, int silenceLimitMs)
{
    heartbeatTimer->setInterval(heartbeatIntervalMs);
    m_silenceLimitMs = silenceLimitMs;
}

// The function runs on a thread pool thread, so it must not touch objects bound to the main
// thread. A check already under way keeps the function it started with.
void IPCServer::setProcessCheck(ProcessCheck check)
{
    m_processCheck = std::move(check);
}

void IPCServer::setPeerCheck(PeerCheck check)
{
    m_peerCheck = std::move(check);
}

bool IPCServer::isGamePeer(QTcpSocket *peer)
{
    // The ports are given from the peer's side: its own port is our remote one, and its remote
    // port is our local one.
    const int pid = platform::loopbackTcpOwner(peer->peerPort(), peer->localPort());
    if (pid <= 0) {
        qWarning() << "IPC peer" << peerText(peer) << "has no process.";
        return false;
    }
    const QString image = QString::fromStdString(platform::processImagePath(pid));
    // The canonical path has its symbolic links resolved and is empty when the directory does not
    // exist, in which case the peer is refused.
    const QString gameDir = QFileInfo(qCommon::gameDirPath()).canonicalFilePath();
    // The added slash keeps a sibling out: with the directory /games/one, the program
    // /games/one-old/run does not match.
    const bool inside = !image.isEmpty() && !gameDir.isEmpty() && image.startsWith(gameDir + QLatin1Char('/'));
    if (!inside)
        qWarning() << "IPC peer" << peerText(peer) << "pid:" << pid << "exe:" << image << "is not a game program.";
    return inside;
}

void IPCServer::startServer()
{
    server = new QTcpServer(this);
    quint16 listening = 0;
    // Port 0 lets the system choose a free port, which is why the number has to be published for
    // the game to find it.
    if (server->listen(QHostAddress::LocalHost, 0))
        listening = server->serverPort();
    else
        qWarning() << "IPC server listen failed:" << server->errorString();
    notifyPort(QString::number(listening));
    connect(server, &QTcpServer::newConnection, this, &IPCServer::onNewConnection);
}

void IPCServer::notifyPort(const QString &port)
{
    int error = 0;
    m_portMemory = platform::SharedMemory::openOrCreate(("Vorna" + clientId).toStdString(), kPortBlockSize, nullptr, &error);
    if (!m_portMemory) {
        qInfo() << "Could not create file mapping：" << error;
        return;
    }
    auto *view = static_cast<char *>(m_portMemory->map(&error));
    if (!view) {
        qInfo() << "Could not map view of file：" << error;
        m_portMemory.reset();
        return;
    }
    m_portSemaphore =
        platform::NamedSemaphore::openOrCreate(("VornaSemaphore" + clientId).toStdString(), 1, 1, nullptr, &error);
    if (!m_portSemaphore) {
        qInfo() << "CreateSemaphore writeSemName error: %d" << error;
        return;
    }
    const bool taken = m_portSemaphore->wait(kPortSemaphoreWaitMs, &error);
    if (!taken)
        qWarning() << "VornaSemaphore wait failed:" << error << "the port is written without it.";
    // One byte is left for the terminator. A port has at most five digits, so the block is ample,
    // and the terminator hides any longer number left from an earlier run.
    const QByteArray digits = port.toLatin1().left(static_cast<int>(m_portMemory->size()) - 1);
    std::memcpy(view, digits.constData(), static_cast<std::size_t>(digits.size()));
    view[digits.size()] = '\0';
    if (taken)
        m_portSemaphore->release();
    m_portMemory->unmap();
}

void IPCServer::onNewConnection()
{
    // A refused connection leaves the current peer, its unfinished frame and its counters as they
    // were, since nothing is replaced before the check has passed.
    QTcpSocket *peer = server->nextPendingConnection();
    if (!peer) {
        qWarning() << "connect failed.";
        return;
    }
    // Only the game's own programs may take the channel over.
    if (m_peerCheck && !m_peerCheck(peer)) {
        qWarning() << peerText(peer) << "refused.";
        peer->abort();
        peer->deleteLater();
        return;
    }
    if (socket)
        qInfo().noquote() << peerText(peer) << "replaces the IPC peer" << peerText(socket);
    socket = peer;
    frames.clear();  // a frame the previous peer left unfinished is not this peer's
    // What the socket holds for us is bounded too; the rest waits in the system's buffers.
    peer->setReadBufferSize(kMaxPendingBytes);
    resetChannelLog();
    qInfo().noquote() << QStringLiteral("%1 connected.").arg(peerText(peer));
    connect(peer, &QTcpSocket::readyRead, peer, [this] { onReadyRead(); });
    connect(peer, &QTcpSocket::disconnected, peer, [this] { onDisconnected(); });
    connect(peer, &QTcpSocket::errorOccurred, peer, [peer](QAbstractSocket::SocketError error) {
        // The peer closing its end is the normal end of a run, not a fault.
        if (error == QAbstractSocket::RemoteHostClosedError)
            qInfo().noquote() << "IPC peer" << peerText(peer) << "closed the connection.";
        else
            qWarning().noquote() << "IPC peer" << peerText(peer) << "error:" << peer->errorString();
    });
}

void IPCServer::resetChannelLog()
{
    m_log.frames = m_log.progress = m_log.heartbeats = m_log.invalid = 0;
    // With no phase remembered, the first progress frame of a new peer is always logged, even if
    // it repeats the last state of the previous one.
    m_log.phase.clear();
    m_log.progressLines.reset();
    m_log.heartbeatLines.reset();
    m_log.invalidLines.reset();
    m_log.otherLines.reset();
    m_log.invalidFrames.reset();
}

void IPCServer::onReadyRead()
{
    if (!socket)
        return;
    // Raw bytes: a character split across two reads is decoded once its frame is whole.
    // In bounded pieces, until the peer is dropped or nothing is left.
    while (socket && socket->bytesAvailable() > 0)
        handleReceivedData(socket->read(64 * 1024));
}

void IPCServer::onDisconnected()
{
    if (!socket)
        return;
    qWarning().noquote() << QStringLiteral("%1 disconnect.").arg(peerText(socket));
    qInfo().noquote() << "IPC peer" << peerText(socket) << "sent" << m_log.frames << "frames:" << m_log.progress
                      << "progress," << m_log.heartbeats << "heartbeats," << m_log.invalid << "invalid.";
    // Asks at once whether the game's programs are gone instead of waiting for the silence limit.
    // The socket pointer is kept meanwhile; handleChecked drops it when the answer is no, and
    // sendMessage refuses it because it is no longer connected.
    startChecked();
    // Emitted only when the connection ends by itself: dropPeer detaches the handlers before it
    // aborts the socket.
    emit GlobalSignals::instance()->sigReloginByToken();
}

void IPCServer::handleReceivedData(const QByteArray &data)
{
    // Frames completed ahead of an overlong one are still parsed, and only then is the peer
    // dropped. If parse itself drops the peer, the remaining frames of this read are discarded
    // with it.
    QList<QByteArray> complete;
    const bool fits = frames.feed(data, &complete);
    for (const QByteArray &frame : complete) {
        if (!parse(frame))
            return;
    }
    if (!fits) {
        qWarning().noquote() << "recv Invalid data from sdk:" << frameText(frames.pending())
                             << "(no delimiter within the size limit, connection dropped)";
        frames.clear();
        dropPeer("no frame end within the size limit");
    }
}

// The content is a string holding JSON of its own, as in {"client": "...", "content":
// "{\"type\":\"heartbeat\"}"}, so it is parsed twice. Returns false only when the peer has been
// dropped and the caller must stop; a tolerated invalid frame still returns true.
bool IPCServer::parse(const QByteArray &frame)
{
    bool valid = false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(frame, &error);
    if (error.error == QJsonParseError::NoError) {
        const QJsonObject envelope = document.object();
        // A missing client reads as an empty string, which would equal an empty clientId; the
        // first test prevents that match.
        if (!clientId.isEmpty() && envelope.value(QStringLiteral("client")).toString() == clientId) {
            const QByteArray contentText = envelope.value(QStringLiteral("content")).toString().toUtf8();
            QJsonParseError contentError{};
            const QJsonDocument contentDocument = QJsonDocument::fromJson(contentText, &contentError);
            if (contentError.error == QJsonParseError::NoError) {
                valid = true;
                const QJsonObject content = contentDocument.object();
                const QString type = content.value(QStringLiteral("type")).toString();
                logReceived(type, content, contentText);
                // Only heartbeats restart the silence clock. A peer that sends nothing but
                // progress still has its processes checked once the limit has passed.
                if (type != QLatin1String("heartbeat"))
                    emit GlobalSignals::instance()->sigRecvIPC(content);
                else
                    heartbeatClock.restart();
            }
        }
    }
    ++m_log.frames;
    if (valid)
        return true;
    ++m_log.invalid;
    int held = 0;
    if (m_log.invalidLines.admit(&held))
        qWarning().noquote() << "recv Invalid data from sdk:" << frameText(frame) + heldText(held, "invalid frames");
    // This throttle limits tolerance, not logging: each invalid frame takes a token, and the peer
    // is dropped when none is left. Since tokens return with time, occasional bad frames do not
    // end a connection.
    if (!m_log.invalidFrames.admit(&held)) {
        if (socket)
            qWarning().noquote() << "IPC peer" << peerText(socket) << "sends too many invalid frames.";
        frames.clear();
        dropPeer("too many invalid frames");
        return false;
    }
    return true;
}

void IPCServer::logReceived(const QString &type, const QJsonObject &content, const QByteArray &contentText)
{
    int held = 0;
    if (type == QLatin1String("heartbeat")) {
        ++m_log.heartbeats;
        if (m_log.heartbeatLines.admit(&held))
            qDebug().noquote() << "recv heartbeat from sdk:" << QString::fromUtf8(contentText) + heldText(held, "heartbeats");
        return;
    }
    if (!isProgress(type)) {
        // Errors and the like are events: each one, unless a peer floods the channel with them.
        if (m_log.otherLines.admit(&held))
            qInfo().noquote() << "recv from sdk:" << QString::fromUtf8(contentText) + heldText(held, "messages");
        return;
    }
    ++m_log.progress;
    // A new status or state is always written; the same one again at a bounded rate.
    const QString phase = progressPhase(type, content);
    const auto last = m_log.phase.constFind(type);
    // For states 0, 0, 2 the first and third frames count as changed and pass even an empty
    // bucket, while the second needs a token. Phases are kept per type, but both progress types
    // share one bucket.
    const bool changed = last == m_log.phase.constEnd() || *last != phase;
    if (m_log.progressLines.admit(&held, changed)) {
        m_log.phase.insert(type, phase);
        qInfo().noquote() << "recv from sdk:" << QString::fromUtf8(contentText) + heldText(held, "progress frames");
    }
}

void IPCServer::sendMessage(const QJsonObject &content)
{
    if (content.isEmpty())
        return;
    if (!socket || clientId.isEmpty() || socket->state() != QAbstractSocket::ConnectedState) {
        qWarning() << "sendMessage failed." << socket.data() << clientId;
        return;
    }
    QJsonObject envelope;
    envelope.insert(QStringLiteral("client"), clientId);
    // Whole seconds, not milliseconds.
    envelope.insert(QStringLiteral("timestamp"), QDateTime::currentMSecsSinceEpoch() / 1000);
    envelope.insert(QStringLiteral("content"),
                    QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)));
    const QString text = QString::fromUtf8(QJsonDocument(envelope).toJson(QJsonDocument::Compact)) + delimiter;
    socket->write(text.toUtf8());
    qInfo().noquote() << "sendMessage" << text;
}

void IPCServer::sendPauseUpdate(bool pause)
{
    sendMessage(QJsonObject{{QStringLiteral("type"), QStringLiteral("pauseUpdate")}, {QStringLiteral("pause"), pause}});
}

// An empty list leaves the timer running, but startChecked then does nothing.
void IPCServer::onStartCheckProcess(const QStringList &list, bool immediate)
{
    qInfo() << "on slot sigStartCheckProcess start check:" << list << "immediate:" << immediate;
    processList = list;
    startWatch();
    if (immediate)
        startChecked();
}

// Stops only the timer. A check already running still delivers its answer, and the process list
// stays, so a later disconnect can still start a check.
void IPCServer::onStopCheckProcess()
{
    heartbeatTimer->stop();
    qDebug() << "checking process timer stop.";
}

void IPCServer::startWatch()
{
    heartbeatTimer->start();
    // Silence is counted from the start of the watch, so a heartbeat from long ago cannot trigger
    // a check on the first tick.
    heartbeatClock.restart();
}

void IPCServer::onTimerHandle()
{
    qDebug() << "checking process timer active.";
    // The limit is noticed only on a tick: with a 1000 ms interval and a 2500 ms limit, the first
    // check comes at about 3000 ms. The clock is not restarted here, so every further tick starts
    // another check until a heartbeat arrives or the watch stops.
    if (heartbeatClock.isValid() && heartbeatClock.elapsed() > m_silenceLimitMs)
        startChecked();
}

void IPCServer::startChecked()
{
    if (processList.isEmpty())
        return;
    if (watcher) {
        // The worker gets copies, because the list and the function may be replaced on the main
        // thread while it runs.
        const QStringList list = processList;
        const ProcessCheck check = m_processCheck;
        // Remembers whom the answer concerns. If another peer connects before a negative answer
        // arrives, that new peer is not dropped.
        checkedPeer = socket;
        // A newer check replaces an older one, whose result is then not delivered.
        watcher->setFuture(QtConcurrent::run([check, list] { return check(list); }));
    }
    qDebug() << "startChecked process:" << processList;
}

void IPCServer::handleChecked()
{
    if (!watcher)
        return;
    // A future that ended without a result counts as "not running"; asking it for its result would
    // not be valid.
    const bool result = watcher->future().resultCount() > 0 && watcher->result();
    qDebug() << "handleChecked res:" << result << "process:" << processList;
    if (!result && socket && socket == checkedPeer)
        dropPeer("the game's processes are gone");
    // Sent after the drop, so listeners that react to a negative answer find the checked peer
    // already gone.
    emit GlobalSignals::instance()->sigProcessExists(result);
}

void IPCServer::dropPeer(const char *reason)
{
    if (!socket)
        return;
    qInfo().noquote() << QStringLiteral("IPC peer %1 dropped (%2); it sent %3 frames.")
                             .arg(peerText(socket), QLatin1String(reason))
                             .arg(m_log.frames);
    // Its disconnected signal, fired while it is deleted, must not start another check.
    socket->disconnect();
    // Closes at once and discards unsent data. Deletion is deferred because this can run inside
    // the socket's own readyRead signal.
    socket->abort();
    socket->deleteLater();
    // Ends the read loop in onReadyRead and makes sendMessage refuse until another peer connects.
    socket = nullptr;
}

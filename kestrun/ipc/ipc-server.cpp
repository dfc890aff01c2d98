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

QString frameText(const QByteArray &frame)
{
    if (frame.size() <= kLoggedFrameLimit)
        return QString::fromUtf8(frame);
    return QString::fromUtf8(frame.left(kLoggedFrameLimit)) + QStringLiteral("... (%1 bytes)").arg(frame.size());
}

} // namespace

IPCServer::IPCServer(QObject *parent) : QObject(parent)
{
    delimiter = QStringLiteral("^^^");
    const AppCoreData core = qCommon::AppConfig::instance()->appCoreData();
    clientId = core.appId + core.clientId;
    m_processCheck = [](const QStringList &list) { return qCommon::isProcessExists(list); };
    m_peerCheck = &IPCServer::isGamePeer;

    watcher = new QFutureWatcher<bool>(this);
    heartbeatTimer = new QTimer(this);
    heartbeatTimer->setInterval(kHeartbeatIntervalMs);

    connect(heartbeatTimer, &QTimer::timeout, this, &IPCServer::onTimerHandle);
    connect(watcher, &QFutureWatcher<bool>::finished, this, &IPCServer::handleChecked);
    GlobalSignals *hub = GlobalSignals::instance();
    connect(hub, &GlobalSignals::sigStartCheckProcess, heartbeatTimer,
            [this](const QStringList &list, bool immediate) { onStartCheckProcess(list, immediate); });
    connect(hub, &GlobalSignals::sigStopCheckProcess, heartbeatTimer, [this] { onStopCheckProcess(); });
    connect(hub, &GlobalSignals::sigSendIPC, this, &IPCServer::sendMessage);
    connect(hub, &GlobalSignals::sigPauseUpdate, this, &IPCServer::sendPauseUpdate);

    startServer();
}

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
        watcher->waitForFinished();
    }
}

quint16 IPCServer::port() const
{
    return server && server->isListening() ? server->serverPort() : 0;
}

void IPCServer::setTimings(int heartbeatIntervalMs, int silenceLimitMs)
{
    heartbeatTimer->setInterval(heartbeatIntervalMs);
    m_silenceLimitMs = silenceLimitMs;
}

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
    const int pid = platform::loopbackTcpOwner(peer->peerPort(), peer->localPort());
    if (pid <= 0) {
        qWarning() << "IPC peer" << peerText(peer) << "has no process.";
        return false;
    }
    const QString image = QString::fromStdString(platform::processImagePath(pid));
    const QString gameDir = QFileInfo(qCommon::gameDirPath()).canonicalFilePath();
    const bool inside = !image.isEmpty() && !gameDir.isEmpty() && image.startsWith(gameDir + QLatin1Char('/'));
    if (!inside)
        qWarning() << "IPC peer" << peerText(peer) << "pid:" << pid << "exe:" << image << "is not a game program.";
    return inside;
}

void IPCServer::startServer()
{
    server = new QTcpServer(this);
    quint16 listening = 0;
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
    const QByteArray digits = port.toLatin1().left(static_cast<int>(m_portMemory->size()) - 1);
    std::memcpy(view, digits.constData(), static_cast<std::size_t>(digits.size()));
    view[digits.size()] = '\0';
    if (taken)
        m_portSemaphore->release();
    m_portMemory->unmap();
}

void IPCServer::onNewConnection()
{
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
    socket = peer;
    buffer.clear();  // a frame the previous peer left unfinished is not this peer's
    qInfo().noquote() << QStringLiteral("%1 connected.").arg(peerText(peer));
    connect(peer, &QTcpSocket::readyRead, peer, [this] { onReadyRead(); });
    connect(peer, &QTcpSocket::disconnected, peer, [this] { onDisconnected(); });
}

void IPCServer::onReadyRead()
{
    if (!socket)
        return;
    // Raw bytes: a character split across two reads is decoded once its frame is whole.
    handleReceivedData(socket->readAll());
}

void IPCServer::onDisconnected()
{
    if (!socket)
        return;
    qWarning().noquote() << QStringLiteral("%1 disconnect.").arg(peerText(socket));
    startChecked();
    emit GlobalSignals::instance()->sigReloginByToken();
}

void IPCServer::handleReceivedData(const QByteArray &data)
{
    buffer.append(data);
    const QByteArray mark = delimiter.toUtf8();
    const int last = buffer.lastIndexOf(mark);
    if (last < 0) {
        if (buffer.size() > kMaxPendingBytes) {
            qWarning().noquote() << "recv Invalid data from sdk:" << frameText(buffer)
                                 << "(no delimiter within the size limit, connection dropped)";
            buffer.clear();
            dropPeer();
        }
        return;
    }
    const QByteArray completed = buffer.left(last);
    buffer.remove(0, last + mark.size());
    int start = 0;
    for (;;) {
        const int end = completed.indexOf(mark, start);
        if (end < 0) {
            parse(completed.mid(start));
            break;
        }
        parse(completed.mid(start, end - start));
        start = end + mark.size();
    }
}

void IPCServer::parse(const QByteArray &frame)
{
    bool valid = false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(frame, &error);
    if (error.error == QJsonParseError::NoError) {
        const QJsonObject envelope = document.object();
        if (!clientId.isEmpty() && envelope.value(QStringLiteral("client")).toString() == clientId) {
            const QByteArray contentText = envelope.value(QStringLiteral("content")).toString().toUtf8();
            QJsonParseError contentError{};
            const QJsonDocument contentDocument = QJsonDocument::fromJson(contentText, &contentError);
            if (contentError.error == QJsonParseError::NoError) {
                valid = true;
                const QJsonObject content = contentDocument.object();
                if (content.value(QStringLiteral("type")).toString() != QLatin1String("heartbeat")) {
                    qInfo().noquote() << "recv from sdk:" << QString::fromUtf8(contentText);
                    emit GlobalSignals::instance()->sigRecvIPC(content);
                } else {
                    qDebug().noquote() << "recv heartbeat from sdk:" << QString::fromUtf8(contentText);
                    heartbeatClock.restart();
                }
            }
        }
    }
    if (!valid)
        qWarning().noquote() << "recv Invalid data from sdk:" << frameText(frame);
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

void IPCServer::onStartCheckProcess(const QStringList &list, bool immediate)
{
    qInfo() << "on slot sigStartCheckProcess start check:" << list << "immediate:" << immediate;
    processList = list;
    startWatch();
    if (immediate)
        startChecked();
}

void IPCServer::onStopCheckProcess()
{
    heartbeatTimer->stop();
    qDebug() << "checking process timer stop.";
}

void IPCServer::startWatch()
{
    heartbeatTimer->start();
    heartbeatClock.restart();
}

void IPCServer::onTimerHandle()
{
    qDebug() << "checking process timer active.";
    if (heartbeatClock.isValid() && heartbeatClock.elapsed() > m_silenceLimitMs)
        startChecked();
}

void IPCServer::startChecked()
{
    if (processList.isEmpty())
        return;
    if (watcher) {
        const QStringList list = processList;
        const ProcessCheck check = m_processCheck;
        // A newer check replaces an older one, whose result is then not delivered.
        watcher->setFuture(QtConcurrent::run([check, list] { return check(list); }));
    }
    qDebug() << "startChecked process:" << processList;
}

void IPCServer::handleChecked()
{
    if (!watcher)
        return;
    const bool result = watcher->future().resultCount() > 0 && watcher->result();
    qDebug() << "handleChecked res:" << result << "process:" << processList;
    if (!result && socket)
        dropPeer();
    emit GlobalSignals::instance()->sigProcessExists(result);
}

void IPCServer::dropPeer()
{
    if (!socket)
        return;
    // Its disconnected signal, fired while it is deleted, must not start another check.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    socket = nullptr;
}

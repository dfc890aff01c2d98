#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace platform {
class NamedSemaphore;
class SharedMemory;
} // namespace platform

// The launcher's end of the channel to the game's update and repair runs: a TCP server on
// the loopback address whose port is published in the named shared memory
// "Vorna" + client id (guarded by the semaphore "VornaSemaphore" + client id). Frames end
// in "^^^" and carry an envelope {client, content, timestamp} whose content is a JSON text.
// Contents reach the launcher through GlobalSignals::sigRecvIPC; while a run is watched,
// a silent peer makes it check that the game's processes still run.
class IPCServer : public QObject
{
    Q_OBJECT
public:
    // Replaceable parts, for tests.
    using ProcessCheck = std::function<bool(const QStringList &list)>;
    using PeerCheck = std::function<bool(QTcpSocket *peer)>;

    static constexpr int kHeartbeatIntervalMs = 5000;
    static constexpr int kSilenceLimitMs = 15000;
    static constexpr int kMaxPendingBytes = 1024 * 1024;

    explicit IPCServer(QObject *parent = nullptr);
    ~IPCServer() override;

    // The listening port (0 when listening failed).
    quint16 port() const;
    QString clientIdText() const { return clientId; }

    void setTimings(int heartbeatIntervalMs, int silenceLimitMs);
    void setProcessCheck(ProcessCheck check);
    void setPeerCheck(PeerCheck check);

    // The default peer check: the connecting process runs an executable from the game directory.
    static bool isGamePeer(QTcpSocket *peer);

public slots:
    void sendMessage(const QJsonObject &content);
    void sendPauseUpdate(bool pause);
    void onStartCheckProcess(const QStringList &list, bool immediate);
    void onStopCheckProcess();
    void onTimerHandle();

private:
    void startServer();
    void notifyPort(const QString &port);
    void onNewConnection();
    void onReadyRead();
    void onDisconnected();
    void handleReceivedData(const QByteArray &data);
    void parse(const QByteArray &frame);
    void startWatch();
    void startChecked();
    void handleChecked();
    void dropPeer();

    QTcpServer *server = nullptr;
    QPointer<QTcpSocket> socket;
    QTimer *heartbeatTimer = nullptr;
    QString delimiter;
    QByteArray buffer;
    QPointer<QFutureWatcher<bool>> watcher;
    QElapsedTimer heartbeatClock;
    QStringList processList;
    QString clientId;

    int m_silenceLimitMs = kSilenceLimitMs;
    ProcessCheck m_processCheck;
    PeerCheck m_peerCheck;
    // The published port's objects stay open for the server's life, so that their names
    // stay valid for the game's programs.
    std::unique_ptr<platform::SharedMemory> m_portMemory;
    std::unique_ptr<platform::NamedSemaphore> m_portSemaphore;
};

#pragma once

#include "ipc/ipc-frames.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QHash>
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
//
// The log tells the channel's story, not every frame: connects, refusals, errors, drops
// and disconnects always; progress frames ("gameUpdate", "gameRepair") when their status
// or state changes and otherwise at most once per kProgressLogIntervalMs; heartbeats and
// invalid frames at a bounded rate too, and so other messages (errors) when a peer floods
// the channel with them. A line after held-back ones says how many were held back.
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
    static constexpr int kProgressLogIntervalMs = 2000;
    static constexpr int kHeartbeatLogIntervalMs = 60000;
    static constexpr int kInvalidLogIntervalMs = 5000;
    // Invalid frames a peer may send: a burst, then one more per interval; beyond that it
    // is dropped. Every outside JSON costs memory that Qt's reader does not always give
    // back (a document with a repeated key whose first value is an array or object leaks
    // a little each time, in Qt itself), so a peer is bounded in how much it can make us
    // parse: each frame by kMaxPendingBytes, and the rejected ones by this rate.
    static constexpr int kInvalidFrameBurst = 4096;
    static constexpr int kInvalidFrameIntervalMs = 100;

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
    // The framing fuzz target (tests/fuzz) feeds bytes as a peer's reads would deliver them.
    friend class IpcFramingFuzz;

    void startServer();
    void notifyPort(const QString &port);
    void onNewConnection();
    void onReadyRead();
    void onDisconnected();
    void handleReceivedData(const QByteArray &data);
    // False when the frame was one invalid frame too many and the peer is dropped.
    bool parse(const QByteArray &frame);
    void startWatch();
    void startChecked();
    void handleChecked();
    void dropPeer(const char *reason);
    void logReceived(const QString &type, const QJsonObject &content, const QByteArray &contentText);
    void resetChannelLog();

    // Lets one kind of event (a log line, an invalid frame) through at a bounded rate:
    // `burst` at once, then one more per interval; it counts the ones it held back.
    class LogThrottle
    {
    public:
        LogThrottle(int burst, int intervalMs) : m_burst(burst), m_intervalMs(intervalMs) { reset(); }
        // True when a line may be written now (always when forced); *held is then the count
        // held back before it.
        bool admit(int *held, bool force = false);
        void reset();

    private:
        int m_burst;
        int m_intervalMs;
        int m_tokens = 0;
        int m_held = 0;
        QElapsedTimer m_refill;
    };

    QTcpServer *server = nullptr;
    QPointer<QTcpSocket> socket;
    QTimer *heartbeatTimer = nullptr;
    QString delimiter;
    IpcFrameReader frames{kMaxPendingBytes};
    QPointer<QFutureWatcher<bool>> watcher;
    // The peer that was current when the running check started: only it can be dropped by
    // the check's answer. A peer that connected meanwhile is a game that runs.
    QPointer<QTcpSocket> checkedPeer;
    QElapsedTimer heartbeatClock;
    QStringList processList;
    QString clientId;

    // The channel's log (reset for each peer): frames counted, the last progress phase
    // written per type, and the throttles.
    struct ChannelLog
    {
        qint64 frames = 0;
        qint64 progress = 0;
        qint64 heartbeats = 0;
        qint64 invalid = 0;
        QHash<QString, QString> phase;  // type -> status or state last written
        LogThrottle progressLines{1, kProgressLogIntervalMs};
        LogThrottle heartbeatLines{1, kHeartbeatLogIntervalMs};
        LogThrottle invalidLines{5, kInvalidLogIntervalMs};
        LogThrottle otherLines{20, kInvalidLogIntervalMs};
        LogThrottle invalidFrames{kInvalidFrameBurst, kInvalidFrameIntervalMs};
    } m_log;

    int m_silenceLimitMs = kSilenceLimitMs;
    ProcessCheck m_processCheck;
    PeerCheck m_peerCheck;
    // The published port's objects stay open for the server's life, so that their names
    // stay valid for the game's programs.
    std::unique_ptr<platform::SharedMemory> m_portMemory;
    std::unique_ptr<platform::NamedSemaphore> m_portSemaphore;
};

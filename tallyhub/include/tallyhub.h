#pragma once

#include "tallyhub-global.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaEnum>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <atomic>

class QThread;

// Usage-event reporting: one process-wide object, reached through tallyhub::ins().
// Hosts fill the three information records at start-up, set the language and the device
// id, then report events from any thread. A worker thread of the object adds version,
// channel, device and network sections and posts each event as a signed form.
class TALLYHUB_EXPORT tallyhub : public QObject
{
    Q_OBJECT

public:
    // Server and signing information.
    struct TALLYHUB_EXPORT HttpInfo
    {
        QString host;       // scheme and host of the telemetry service
        QString clientid;
        QString clientkey;  // signing secret: only enters "sign", never logged or sent
        QString lang;
    };

    struct TALLYHUB_EXPORT ChannelInfo
    {
        int platid = -1;
        int subplatid = 0;
        QString adplatid;
        QString sdkversion;
        QString sdkchannel;
        QString vgameappid;
        QString appid;
        QString adtagname;
        QString packagename;
        QString islauncher = QStringLiteral("1");
        QString campid;
    };

    struct TALLYHUB_EXPORT VersionInfo
    {
        QString launcherversion;
        QString clientversion;
        QString resourceversion;
    };

    enum ActionType { Open = 0, Click = 1, Appear = 2, Unappear = 3, Hover = 4, Router = 5 };
    Q_ENUM(ActionType)

    // Transport hook: when set, every request is handed to it (URL, form body, task id) on
    // the worker thread instead of being sent. It must not call report()/reportUI().
    typedef void (*CurlFunc)(const QString &url, const QString &body, const QString &taskId);
    static CurlFunc _curlfunc;

    static tallyhub &ins();
    // Lets callers write tallyhub::ins()->report(...) as well as tallyhub::ins().report(...).
    tallyhub *operator->() { return this; }

    void resetInfo(const HttpInfo &info);
    void resetChannelInfo(const ChannelInfo &info);
    void resetVersionInfo(const VersionInfo &info);
    void setLanguage(const QString &lang);
    void setDoid(const QString &doid);
    void resetSystemType(const QString &systemType);

    HttpInfo curInfo() const;
    ChannelInfo curChannelInfo() const;
    VersionInfo curVersionInfo() const;

    // Device values; callable from any thread.
    QString vornaDeviceId() const;
    QString boardId() const;
    QString machineGuid() const;
    QString macAddress() const;
    QString hdSerialNumber() const;
    QString cpuId() const;
    QString productId() const;
    QString computerName() const;
    QString systemSoftware() const;

    void report(const QString &event, int actionCode, const QString &extra);
    void reportUI(const QString &modelName, const QString &pageName, ActionType action,
                  const QString &elementName, const QString &eventResult, const QString &extra,
                  int timeOnPage);

    // Ends the worker (waiting at most 2 s); events still queued are dropped.
    void stop();

public slots:
    void doReport();

protected:
    void doRequest(const QJsonObject &event);
    // Number of queued events over all levels; the caller holds `mutex`.
    int queuedCount();

private:
    tallyhub();
    // Once the worker has ended (see unload).
    ~tallyhub() override;
    // At unload: ends the worker, waiting for a bounded time, and deletes the instance.
    static void unload(tallyhub *instance);
    Q_DISABLE_COPY(tallyhub)

    void enqueue(QJsonObject event);
    // What doRequest does, given the merged event's compact JSON text.
    void sendEventText(const QByteArray &tlog);

    static QMetaEnum actionTypeEnum;
    static int seqCounter;  // guarded by `mutex`

    QThread *worker = nullptr;
    QMutex mutex;
    // The records, doid and systemType have their own lock so that the request can read
    // them while the worker holds `mutex`.
    mutable QReadWriteLock infoLock;
    HttpInfo httpInfo;
    ChannelInfo channelInfo;
    VersionInfo versionInfo;
    QString doid;
    QString systemType;
    QMap<int, QList<QJsonObject>> reportQueue;  // level -> events in arrival order
    // Read by stop() without `mutex`, which a worker step may hold for long (a blocking
    // transport hook): stop must neither wait for that step nor let another one send.
    std::atomic<bool> stopped{false};
    std::atomic<int> queuedTotal{0};
    // Requests handed to the network and not yet ended; worker thread only. A step sends
    // only while this is below its bound, so each request's time-out runs while it is on
    // the wire rather than while it waits behind a burst.
    int inFlight = 0;
};

#include "tallyhub.h"

#include "collection/device-info.h"
#include "collection/network-info.h"
#include "http/request-http.h"
#include "report-event.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QReadLocker>
#include <QThread>
#include <QWriteLocker>
#include <QtDebug>

#include <memory>

tallyhub::CurlFunc tallyhub::_curlfunc = nullptr;
QMetaEnum tallyhub::actionTypeEnum;
int tallyhub::seqCounter = 1;

namespace {
constexpr int kQueueLevel = 0;  // producers only ever use this level
constexpr int kStopWaitMs = 2000;
// How long the end of the application (and the library's unload) waits for the worker.
constexpr int kEndWaitMs = 3000;
constexpr int kRequestTimeoutSeconds = 15;
// As many requests at once as the network manager opens connections to one host: more
// would only wait inside the manager with their time-outs already running.
constexpr int kMaxInFlight = 6;

// Worker thread only; at file scope like the collectors' caches, so that a worker still
// sending while the process ends finds it alive.
qReport::SendSections sendSections;

// Ends the worker, serving meanwhile the blocking calls it makes into this thread (Qt's
// network layer makes one the first time a thread makes its network manager: the two threads
// would otherwise wait on each other). False when the worker is still inside a step after
// `ms`: a step that never returns (a stuck transport hook) must not hold up the end of the
// program, which then leaves the worker to the process's end.
bool endWorker(QThread *worker, int ms)
{
    worker->quit();
    const QDeadlineTimer deadline(ms);
    while (!worker->wait(20)) {
        if (deadline.hasExpired())
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
    return true;
}

// Set once the end of the application has given up on the worker: the unload then waits no more.
std::atomic<bool> workerLeft{false};

// Run as the application object is destroyed: the worker ends there, while Qt's services
// that a step uses (the network, the bus) and the program's statics still exist, and not
// in the instance's destruction among the statics. It finishes the step it is in (the host's
// stop() may have given up waiting for it) and starts no other. Events still queued are
// dropped, as stop() drops them and as a kill would: the queue lives in memory only.
void endWithTheApplication()
{
    if (endWorker(tallyhub::ins().thread(), kEndWaitMs))  // the instance lives in its worker
        return;
    workerLeft = true;
    qWarning() << "tallyhub worker still in a step at the end of the application; left running";
}

} // namespace

tallyhub &tallyhub::ins()
{
    static const std::unique_ptr<tallyhub, void (*)(tallyhub *)> instance(new tallyhub, &tallyhub::unload);
    return *instance;
}

void tallyhub::unload(tallyhub *instance)
{
    // A worker still inside a step uses the instance: it is left to the process's end then,
    // never destroyed under the step (nor its running thread, which would abort).
    if (endWorker(instance->worker, workerLeft ? 0 : kEndWaitMs))
        delete instance;
}

tallyhub::tallyhub()
    : QObject(nullptr)
{
    actionTypeEnum = staticMetaObject.enumerator(staticMetaObject.indexOfEnumerator("ActionType"));
    // The screen is read on the GUI thread and kept for the worker.
    qReport::trackPrimaryScreen();
    worker = new QThread(this);
    worker->setObjectName(QStringLiteral("tallyhub"));
    moveToThread(worker);
    worker->start(QThread::InheritPriority);
    qAddPostRoutine(&endWithTheApplication);
}

tallyhub::~tallyhub()
{
    // At unload (the installer plug-in's library can go before the application object).
    qRemovePostRoutine(&endWithTheApplication);
}

void tallyhub::resetInfo(const HttpInfo &info)
{
    QWriteLocker lock(&infoLock);
    httpInfo = info;
}

void tallyhub::resetChannelInfo(const ChannelInfo &info)
{
    QWriteLocker lock(&infoLock);
    channelInfo = info;
}

void tallyhub::resetVersionInfo(const VersionInfo &info)
{
    QWriteLocker lock(&infoLock);
    versionInfo = info;
}

void tallyhub::setLanguage(const QString &lang)
{
    QWriteLocker lock(&infoLock);
    httpInfo.lang = lang;
}

void tallyhub::setDoid(const QString &id)
{
    QWriteLocker lock(&infoLock);
    doid = id;
}

void tallyhub::resetSystemType(const QString &type)
{
    QWriteLocker lock(&infoLock);
    systemType = type;
}

tallyhub::HttpInfo tallyhub::curInfo() const
{
    QReadLocker lock(&infoLock);
    return httpInfo;
}

tallyhub::ChannelInfo tallyhub::curChannelInfo() const
{
    QReadLocker lock(&infoLock);
    return channelInfo;
}

tallyhub::VersionInfo tallyhub::curVersionInfo() const
{
    QReadLocker lock(&infoLock);
    return versionInfo;
}

QString tallyhub::vornaDeviceId() const { return qReport::PCDeviceUuid(); }
QString tallyhub::boardId() const { return qReport::PCBoardSerial(); }
QString tallyhub::machineGuid() const { return qReport::PCMachineGuid(); }
QString tallyhub::macAddress() const { return qReport::PCMacAddresses(); }
QString tallyhub::hdSerialNumber() const { return qReport::PCDiskSerials(); }
QString tallyhub::cpuId() const { return qReport::PCCpuId(); }
QString tallyhub::productId() const { return qReport::PCProductId(); }
QString tallyhub::computerName() const { return qReport::PCComputerName(); }
QString tallyhub::systemSoftware() const { return qReport::PCOSVersion(); }

void tallyhub::report(const QString &event, int actionCode, const QString &extra)
{
    enqueue(qReport::plainEventFields(event, actionCode, extra));
}

void tallyhub::reportUI(const QString &modelName, const QString &pageName, ActionType action,
                        const QString &elementName, const QString &eventResult, const QString &extra,
                        int timeOnPage)
{
    const char *key = actionTypeEnum.valueToKey(action);
    const QString actionType = key ? QString::fromLatin1(key).toLower() : QString();
    enqueue(qReport::uiEventFields(modelName, pageName, actionType, elementName, eventResult, extra, timeOnPage));
}

void tallyhub::enqueue(QJsonObject event)
{
    QMutexLocker lock(&mutex);
    const int queued = queuedCount();
    qReport::fillCommonFields(&event, seqCounter++, QDateTime::currentDateTime());
    QList<QJsonObject> &list = reportQueue[kQueueLevel];
    list.append(event);
    ++queuedTotal;
    // One step is pending or running whenever the queue holds events.
    if (queued == 0)
        QMetaObject::invokeMethod(this, "doReport", Qt::QueuedConnection);
    qDebug() << "tallyhub insert report, level:" << kQueueLevel << "count:" << list.size();
}

void tallyhub::stop()
{
    // Not under `mutex`: a step may hold it for as long as its transport takes, and stop
    // must return within its limit. A step that starts after this sends nothing.
    stopped = true;
    qDebug() << "tallyhub remainder report:" << queuedTotal.load();
    worker->quit();
    if (!worker->wait(kStopWaitMs))
        qWarning() << "tallyhub worker did not end in time";
}

void tallyhub::doReport()
{
    // A request that ends posts the next step, so a step that finds no free slot just returns.
    if (inFlight >= kMaxInFlight)
        return;
    QMutexLocker lock(&mutex);
    if (stopped)
        return;

    auto level = reportQueue.end();
    while (level != reportQueue.begin()) {
        --level;
        if (!level.value().isEmpty())
            break;
    }
    if (level != reportQueue.end() && !level.value().isEmpty()) {
        QJsonObject event = level.value().takeFirst();
        // Collecting and sending run without the queue's lock: a slow telemetry server must
        // not hold up the producers (the installer's window reports on nearly every click).
        lock.unlock();

        DeviceData device;
        device.collect();
        NetworkData network;
        network.collect();

        // The records as they are now, at send time; read under their own lock, which the
        // transport hook may take too (through the setters).
        VersionInfo version;
        ChannelInfo channel;
        {
            QReadLocker infoLocker(&infoLock);
            version = versionInfo;
            channel = channelInfo;
            device.doid = doid;
            if (!systemType.isEmpty())
                device.systemtype = systemType;
        }

        // The event's text with its sections, made of the kept sections' text rather than of
        // the two merged as objects and written out again (the same text, at a fraction of
        // the work on every event).
        if (!stopped)
            sendEventText(sendSections.eventText(event, version, channel, device, network));
        --queuedTotal;  // counted as unsent until its transfer has ended
        // The whole form is logged once, by the request; this line names the event it carried.
        qDebug().noquote() << "tallyhub report data:" << event.value(QLatin1String("part_event")).toString()
                           << "seqid" << event.value(QLatin1String("seqid")).toInt();
        lock.relock();
    }
    if (queuedCount() > 0 && !stopped && inFlight < kMaxInFlight)
        QMetaObject::invokeMethod(this, "doReport", Qt::QueuedConnection);
}

void tallyhub::doRequest(const QJsonObject &event)
{
    sendEventText(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

void tallyhub::sendEventText(const QByteArray &tlog)
{
    auto *request = new ReportHttpRequest(ReportHttpRequest::Post, kRequestTimeoutSeconds, nullptr);
    // The request deletes itself once its transfer has ended (at once with the transport
    // hook); that frees its slot for the next queued event.
    ++inFlight;
    connect(request, &QObject::destroyed, this, [this] {
        --inFlight;
        QMutexLocker lock(&mutex);
        if (queuedCount() > 0 && !stopped)
            QMetaObject::invokeMethod(this, "doReport", Qt::QueuedConnection);
    });
    request->url = curInfo().host + QStringLiteral("/v1/log/sendtlog");
    request->params.insert(QStringLiteral("tlog"), QString::fromUtf8(tlog));
    request->params.insert(QStringLiteral("app"), QStringLiteral("vozod"));
    request->params.insert(QStringLiteral("format"), QStringLiteral("json"));
    request->doTask();
}

int tallyhub::queuedCount()
{
    int count = 0;
    for (const QList<QJsonObject> &list : qAsConst(reportQueue))
        count += list.size();
    return count;
}

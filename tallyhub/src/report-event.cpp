#include "report-event.h"

#include <QTimeZone>
#include <QUuid>

#include <random>

namespace qReport {

QString newEventUuid() { return QUuid::createUuid().toString(QUuid::Id128).toUpper(); }

QString sessionId()
{
    static const QString id = newEventUuid();
    return id;
}

quint64 randomEventId()
{
    // The source is opened once per thread; each event still seeds its generator with a
    // fresh draw from it.
    thread_local std::random_device source;
    std::mt19937_64 generator(source());
    std::uniform_int_distribution<quint64> draw(0, (quint64(1) << 63) - 1);
    return draw(generator);
}

int systemTimeZoneBias(const QDateTime &at)
{
    return -QTimeZone::systemTimeZone().standardTimeOffset(at) / 60;
}

QJsonObject plainEventFields(const QString &event, int actionCode, const QString &extra)
{
    QJsonObject json;
    json.insert(QStringLiteral("part_event"), event);
    json.insert(QStringLiteral("actioncode"), actionCode);
    json.insert(QStringLiteral("extra"), extra);
    return json;
}

QJsonObject uiEventFields(const QString &modelName, const QString &pageName, const QString &actionType,
                          const QString &elementName, const QString &eventResult, const QString &extra,
                          int timeOnPage)
{
    QJsonObject json;
    json.insert(QStringLiteral("part_event"), QStringLiteral("launcherUIEvent"));
    json.insert(QStringLiteral("modelname"), modelName);
    json.insert(QStringLiteral("pagename"), pageName);
    json.insert(QStringLiteral("actiontype"), actionType);
    json.insert(QStringLiteral("elementname"), elementName);
    json.insert(QStringLiteral("timeonpages"), timeOnPage);
    json.insert(QStringLiteral("eventresult"), eventResult);
    json.insert(QStringLiteral("extra"), extra);
    return json;
}

void fillCommonFields(QJsonObject *event, int seqId, const QDateTime &now)
{
    // eventid travels as a JSON number (a double): kept below 2^52 so it stays exact.
    const quint64 eventId = randomEventId() % (quint64(1) << 52);
    const QString time = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const int bias = systemTimeZoneBias(now);
    event->insert(QStringLiteral("requestid"), newEventUuid());
    event->insert(QStringLiteral("uuid"), newEventUuid());
    event->insert(QStringLiteral("activityid"), QString());
    event->insert(QStringLiteral("sessionid"), sessionId());
    event->insert(QStringLiteral("eventid"), double(eventId));
    event->insert(QStringLiteral("seqid"), seqId);
    event->insert(QStringLiteral("dteventtime"), time);
    event->insert(QStringLiteral("eventtime"), time);
    event->insert(QStringLiteral("eventtimestamp"), double(now.toMSecsSinceEpoch()));
    event->insert(QStringLiteral("timezone"), -bias / 60);
    event->insert(QStringLiteral("timezoneoffset"), bias);
}

void mergeJsonObject(QJsonObject *target, const QJsonObject &source)
{
    for (auto it = source.constBegin(); it != source.constEnd(); ++it)
        target->insert(it.key(), it.value());
}

QJsonObject versionSection(const tallyhub::VersionInfo &info)
{
    QJsonObject json;
    json.insert(QStringLiteral("launcherversion"), info.launcherversion);
    json.insert(QStringLiteral("clientversion"), info.clientversion);
    json.insert(QStringLiteral("resourceversion"), info.resourceversion);
    return json;
}

QJsonObject channelSection(const tallyhub::ChannelInfo &info)
{
    QJsonObject json;
    json.insert(QStringLiteral("platid"), info.platid);
    json.insert(QStringLiteral("subplatid"), info.subplatid);
    json.insert(QStringLiteral("adplatid"), info.adplatid);
    json.insert(QStringLiteral("sdkversion"), info.sdkversion);
    json.insert(QStringLiteral("sdkchannel"), info.sdkchannel);
    json.insert(QStringLiteral("vgameappid"), info.vgameappid);
    json.insert(QStringLiteral("appid"), info.appid);
    json.insert(QStringLiteral("adtagname"), info.adtagname);
    json.insert(QStringLiteral("packagename"), info.packagename);
    json.insert(QStringLiteral("islauncher"), info.islauncher);
    json.insert(QStringLiteral("campid"), info.campid);
    return json;
}

namespace {

bool sameVersion(const tallyhub::VersionInfo &a, const tallyhub::VersionInfo &b)
{
    return a.launcherversion == b.launcherversion && a.clientversion == b.clientversion
           && a.resourceversion == b.resourceversion;
}

bool sameChannel(const tallyhub::ChannelInfo &a, const tallyhub::ChannelInfo &b)
{
    return a.platid == b.platid && a.subplatid == b.subplatid && a.adplatid == b.adplatid
           && a.sdkversion == b.sdkversion && a.sdkchannel == b.sdkchannel && a.vgameappid == b.vgameappid
           && a.appid == b.appid && a.adtagname == b.adtagname && a.packagename == b.packagename
           && a.islauncher == b.islauncher && a.campid == b.campid;
}

} // namespace

QJsonObject SendSections::merged(const tallyhub::VersionInfo &version, const tallyhub::ChannelInfo &channel,
                                 const DeviceData &device, const NetworkData &network)
{
    QMutexLocker lock(&mutex);
    if (made && sameVersion(version, lastVersion) && sameChannel(channel, lastChannel) && device == lastDevice
        && network == lastNetwork)
        return lastMerged;
    QJsonObject json = versionSection(version);
    mergeJsonObject(&json, channelSection(channel));
    mergeJsonObject(&json, device.toJson());
    mergeJsonObject(&json, network.toJson());
    made = true;
    lastVersion = version;
    lastChannel = channel;
    lastDevice = device;
    lastNetwork = network;
    lastMerged = json;
    return json;
}

} // namespace qReport

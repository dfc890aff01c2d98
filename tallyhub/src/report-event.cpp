/*
 * Builds the JSON of one telemetry event in two stages. When an event is queued, its own members
 * are set from the caller's arguments and fillCommonFields stamps ids, sequence number and time on
 * it. When the worker sends it, SendSections::eventText adds the version, channel, device and
 * network members as they stand then. SendSections keeps the last merge of those four together
 * with the text pairs that jsonMembers cut from it, and compactWithSections joins them to an
 * event's pairs as two sorted lists. This relies on keys and pairs matching index by index.
 */
#include "report-event.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <QUuid>

#include <random>

namespace qReport {

// Id128 writes the digits without braces or hyphens, but in lower case, hence toUpper.
QString newEventUuid() { return QUuid::createUuid().toString(QUuid::Id128).toUpper(); }

QString sessionId()
{
    // Drawn on the first call and kept until the process ends; initialisation of a local static is
    // thread-safe, so callers on several threads get the same id.
    static const QString id = newEventUuid();
    return id;
}

quint64 randomEventId()
{
    // The source is opened once per thread; each event still seeds its generator with a
    // fresh draw from it.
    thread_local std::random_device source;
    std::mt19937_64 generator(source());
    // Both bounds are inclusive, so the top bit stays clear and the result also fits a signed
    // 64-bit integer.
    std::uniform_int_distribution<quint64> draw(0, (quint64(1) << 63) - 1);
    return draw(generator);
}

int systemTimeZoneBias(const QDateTime &at)
{
    // standardTimeOffset counts seconds east of UTC, hence the sign change: UTC+5:30 gives 19800,
    // and so -330 minutes.
    return -QTimeZone::systemTimeZone().standardTimeOffset(at) / 60;
}

// `extra` goes in as a string value: JSON text inside it is escaped, not nested as an object.
QJsonObject plainEventFields(const QString &event, int actionCode, const QString &extra)
{
    QJsonObject json;
    json.insert(QStringLiteral("part_event"), event);
    json.insert(QStringLiteral("actioncode"), actionCode);
    json.insert(QStringLiteral("extra"), extra);
    return json;
}

// The action arrives as text: tallyhub::reportUI passes the enum key in lower case, or an empty
// string for a value the enum lacks, and the member is written either way.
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
    // Two separate draws, so requestid and uuid differ within one event.
    event->insert(QStringLiteral("requestid"), newEventUuid());
    event->insert(QStringLiteral("uuid"), newEventUuid());
    event->insert(QStringLiteral("activityid"), QString());
    event->insert(QStringLiteral("sessionid"), sessionId());
    event->insert(QStringLiteral("eventid"), double(eventId));
    event->insert(QStringLiteral("seqid"), seqId);
    event->insert(QStringLiteral("dteventtime"), time);
    event->insert(QStringLiteral("eventtime"), time);
    event->insert(QStringLiteral("eventtimestamp"), double(now.toMSecsSinceEpoch()));
    // Whole hours east of UTC, the division dropping the rest: a bias of -330 gives 5 here, while
    // timezoneoffset keeps the full -330.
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

// SendSections::update decides by this whether the kept merge still holds. A field added to
// versionSection must be compared here too, or a change to it would go on being sent with its old
// value; the same goes for sameChannel and channelSection.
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

// For {"a":1,"b":[2,3]} the comma at index 6 closes the first pair, "a":1, and start moves to 7.
// The comma at 13 lies at depth 1 and is passed over, and the rest up to the closing brace becomes
// "b":[2,3].
JsonMembers jsonMembers(const QJsonObject &object)
{
    JsonMembers members;
    members.keys = object.keys();
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Cut at the commas between members: those outside strings and outside nested values.
    int depth = 0;
    bool inString = false;
    int start = 1;
    for (int i = 1; i + 1 < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            // Steps over the escaped character, so that \" does not end the string and a comma
            // after it is not taken for a separator.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 0) {
            members.pairs.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // No comma follows the last member, so it is added here. An empty object is just {} and gets
    // no pair, which matches its empty key list.
    if (text.size() > 2)
        members.pairs.append(text.mid(start, text.size() - 1 - start));
    return members;
}

QByteArray compactWithSections(const QJsonObject &event, const QJsonObject &sections, const JsonMembers &sectionPairs)
{
    const JsonMembers own = jsonMembers(event);
    // The merge below indexes pairs by the position of their keys, so it needs both counts to
    // agree.
    if (own.keys.size() != own.pairs.size() || sectionPairs.keys.size() != sectionPairs.pairs.size()) {
        // Not the text this was made for: the merge as objects gives the same result.
        QJsonObject merged = event;
        mergeJsonObject(&merged, sections);
        return QJsonDocument(merged).toJson(QJsonDocument::Compact);
    }
    QByteArray text;
    // Room for two braces, every pair and a comma for each: an upper bound, as the event's pair is
    // dropped where both sides carry the key.
    int size = 2 + own.pairs.size() + sectionPairs.pairs.size();
    for (const QByteArray &pair : own.pairs)
        size += pair.size();
    for (const QByteArray &pair : sectionPairs.pairs)
        size += pair.size();
    text.reserve(size);
    text += '{';
    // Both lists are in the objects' key order, which the merged object keeps: merged as two
    // sorted lists, the section's pair standing for a key both carry.
    int a = 0;
    int b = 0;
    const auto add = [&text](const QByteArray &pair) {
        if (text.size() > 1)
            text += ',';
        text += pair;
    };
    while (a < own.keys.size() || b < sectionPairs.keys.size()) {
        // A list that has run out yields to the other. With event keys a, c and section keys b, c
        // the output is the event's a, then the sections' b and c; the equal key moves both
        // indexes on.
        const int order = a == own.keys.size()                ? 1
                          : b == sectionPairs.keys.size()     ? -1
                                                              : own.keys.at(a).compare(sectionPairs.keys.at(b));
        if (order < 0) {
            add(own.pairs.at(a++));
        } else {
            if (order == 0)
                ++a;
            add(sectionPairs.pairs.at(b++));
        }
    }
    text += '}';
    return text;
}

void SendSections::update(const tallyhub::VersionInfo &version, const tallyhub::ChannelInfo &channel,
                          const DeviceData &device, const NetworkData &network)
{
    // `made` forces the first build, since default-constructed records could equal the first
    // inputs.
    if (made && sameVersion(version, lastVersion) && sameChannel(channel, lastChannel) && device == lastDevice
        && network == lastNetwork)
        return;
    // The order decides which section wins a shared key: the later one replaces the earlier.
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
    // Renewed together with lastMerged, because compactWithSections takes the two as describing
    // the same object.
    lastPairs = jsonMembers(json);
}

QJsonObject SendSections::merged(const tallyhub::VersionInfo &version, const tallyhub::ChannelInfo &channel,
                                 const DeviceData &device, const NetworkData &network)
{
    QMutexLocker lock(&mutex);
    update(version, channel, device, network);
    return lastMerged;
}

QByteArray SendSections::eventText(const QJsonObject &event, const tallyhub::VersionInfo &version,
                                   const tallyhub::ChannelInfo &channel, const DeviceData &device,
                                   const NetworkData &network)
{
    // Held until the text is finished, since compactWithSections reads the kept merge and its
    // pairs by reference.
    QMutexLocker lock(&mutex);
    update(version, channel, device, network);
    return compactWithSections(event, lastMerged, lastPairs);
}

} // namespace qReport

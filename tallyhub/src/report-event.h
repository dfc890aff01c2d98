#pragma once

#include "collection/device-info.h"
#include "collection/network-info.h"
#include "tallyhub.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMutex>
#include <QList>
#include <QString>
#include <QStringList>

// Assembly of one event, apart from the queue and the worker.
namespace qReport {

// A new random UUID as 32 upper-case hex digits.
QString newEventUuid();
// The one id of this process's session, same form.
QString sessionId();
// One draw from 0 .. 2^63-1 of a freshly seeded 64-bit Mersenne Twister.
quint64 randomEventId();
// Minutes of the system time zone's standard bias (UTC = local time + bias), daylight
// saving left out: UTC+8 gives -480.
int systemTimeZoneBias(const QDateTime &at);

QJsonObject plainEventFields(const QString &event, int actionCode, const QString &extra);
QJsonObject uiEventFields(const QString &modelName, const QString &pageName, const QString &actionType,
                          const QString &elementName, const QString &eventResult, const QString &extra,
                          int timeOnPage);
// Stamps the common fields of an event reported at `now` with sequence number `seqId`.
void fillCommonFields(QJsonObject *event, int seqId, const QDateTime &now);
// Every key of `source` goes into `target`, replacing a value of the same key.
void mergeJsonObject(QJsonObject *target, const QJsonObject &source);

QJsonObject versionSection(const tallyhub::VersionInfo &info);
QJsonObject channelSection(const tallyhub::ChannelInfo &info);

// The members of an object as its compact JSON text writes them: each key with the text
// of its `"key":value` pair, in the object's key order.
struct JsonMembers
{
    QStringList keys;
    QList<QByteArray> pairs;
};

// The pairs of `object`, taken from its compact JSON text.
JsonMembers jsonMembers(const QJsonObject &object);

// The compact JSON text of `event` merged with `sections` (mergeJsonObject: a section's
// value wins a key both carry), built from the pairs of the two without merging them as
// objects; `sectionPairs` are jsonMembers(sections).
QByteArray compactWithSections(const QJsonObject &event, const QJsonObject &sections, const JsonMembers &sectionPairs);

// The version, channel, device and network sections that every event gets at send time,
// merged in that order into one object. The last merge is kept and handed out again while
// the records and the collected values are the ones it was made from, so the events of a
// burst share it instead of each building it anew; so are the pairs of its JSON text, which
// the events' texts are made of. Thread-safe.
class SendSections
{
public:
    QJsonObject merged(const tallyhub::VersionInfo &version, const tallyhub::ChannelInfo &channel,
                       const DeviceData &device, const NetworkData &network);
    // The compact JSON text of `event` with the sections: the same text as the merged
    // object's (mergeJsonObject(event, merged(...)) written compact).
    QByteArray eventText(const QJsonObject &event, const tallyhub::VersionInfo &version,
                         const tallyhub::ChannelInfo &channel, const DeviceData &device, const NetworkData &network);

private:
    // Brings the kept merge up to date with the inputs; the caller holds `mutex`.
    void update(const tallyhub::VersionInfo &version, const tallyhub::ChannelInfo &channel, const DeviceData &device,
                const NetworkData &network);

    QMutex mutex;
    bool made = false;
    tallyhub::VersionInfo lastVersion;
    tallyhub::ChannelInfo lastChannel;
    DeviceData lastDevice;
    NetworkData lastNetwork;
    QJsonObject lastMerged;
    JsonMembers lastPairs;
};

} // namespace qReport

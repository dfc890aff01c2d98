#include "network-info.h"

#include "device-info.h"

#include <platform/hardware-info.h>

#include <QNetworkInterface>
#include <QtDebug>

#include <cerrno>
#include <tuple>

namespace qReport {

bool isInterfaceUp(const platform::hardware::NetworkAdapter &adapter) { return adapter.up; }

QByteArray networkTypeText(const std::vector<platform::hardware::NetworkAdapter> &adapters)
{
    QByteArray value;
    for (const auto &adapter : adapters) {
        if (adapter.loopback || !isInterfaceUp(adapter))
            continue;
        value = adapter.ethernet ? QByteArrayLiteral("Ethernet") : QByteArrayLiteral("WIFI");
    }
    return value;
}

QByteArray PCNetworkType()
{
    try {
        std::vector<platform::hardware::NetworkAdapter> adapters;
        if (!platform::hardware::networkAdapters(&adapters)) {
            qWarning() << "PCNetworkType error:" << errno;
            return QByteArray();
        }
        return networkTypeText(adapters);
    } catch (...) {
        return QByteArray();
    }
}

namespace {

QByteArray firstAddress(QAbstractSocket::NetworkLayerProtocol protocol)
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    if (interfaces.isEmpty())
        return QByteArray();
    for (const QNetworkAddressEntry &entry : interfaces.first().addressEntries()) {
        if (entry.ip().protocol() == protocol)
            return entry.ip().toString().toUtf8();
    }
    return QByteArray();
}

} // namespace

QByteArray PCIPv4Address() { return firstAddress(QAbstractSocket::IPv4Protocol); }

QByteArray PCIPv6Address() { return firstAddress(QAbstractSocket::IPv6Protocol); }

} // namespace qReport

namespace {
// At file scope, like the device caches: a worker still collecting while the process ends
// finds it alive.
qReport::RecentReading<QByteArray> networkTypeReading;
} // namespace

void NetworkData::collect()
{
    network = networkTypeReading.get([] { return qReport::PCNetworkType(); });
}

QJsonObject NetworkData::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("wifirssi"), QString::fromUtf8(wifirssi));
    json.insert(QStringLiteral("networkstatus"), QString::fromUtf8(networkstatus));
    json.insert(QStringLiteral("ldns"), QString::fromUtf8(ldns));
    json.insert(QStringLiteral("proxy"), QString::fromUtf8(proxy));
    json.insert(QStringLiteral("network"), QString::fromUtf8(network));
    json.insert(QStringLiteral("ip"), QString::fromUtf8(ip));
    json.insert(QStringLiteral("ipv6"), QString::fromUtf8(ipv6));
    return json;
}

bool NetworkData::operator==(const NetworkData &other) const
{
    const auto members = [](const NetworkData &n) {
        return std::tie(n.wifirssi, n.networkstatus, n.ldns, n.proxy, n.network, n.ip, n.ipv6);
    };
    return members(*this) == members(other);
}

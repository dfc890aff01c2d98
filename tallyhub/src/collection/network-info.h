#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace platform::hardware {
struct NetworkAdapter;
}

// The network section of every event; only `network` is filled.
struct NetworkData
{
    QByteArray wifirssi;
    QByteArray networkstatus;
    QByteArray ldns;
    QByteArray proxy;
    QByteArray network;
    QByteArray ip;
    QByteArray ipv6;

    void collect();
    QJsonObject toJson() const;
    // Every member equal (a member added above goes here too).
    bool operator==(const NetworkData &other) const;
    bool operator!=(const NetworkData &other) const { return !(*this == other); }
};

namespace qReport {

// "Ethernet" or "WIFI" after the last adapter that is up (loopback aside); empty when none is.
QByteArray PCNetworkType();
QByteArray networkTypeText(const std::vector<platform::hardware::NetworkAdapter> &adapters);
bool isInterfaceUp(const platform::hardware::NetworkAdapter &adapter);

// First IPv4 and IPv6 address of the first interface Qt lists.
QByteArray PCIPv4Address();
QByteArray PCIPv6Address();

} // namespace qReport

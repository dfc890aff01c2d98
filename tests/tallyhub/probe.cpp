// Prints what the collectors answer as one JSON object; every collector is asked twice, so
// that a caller can see what was cached. Run by the collector tests as a child process.

#include <collection/device-info.h>
#include <collection/network-info.h>
#include <tallyhub.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

// Gathers machine facts, nests them under their own keys and writes them as one compact line to
// stdout. The free collector functions go through a helper that stores pairs, while the network
// type, a DeviceData object and the singleton's getters are asked once here. The application
// object comes first and outlives the calls to the singleton, which is stopped before anything is
// printed.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QJsonObject out;
    const auto twice = [&out](const char *name, QString (*collector)()) {
        const QString first = collector();
        // The first answer is already held in a variable, so the array's order is fixed: element 0
        // is the earlier call, element 1 the later one.
        out.insert(QLatin1String(name), QJsonArray{first, collector()});
    };
    twice("deviceUuid", &qReport::PCDeviceUuid);
    twice("board", &qReport::PCBoardSerial);
    twice("cpu", &qReport::PCCpuId);
    twice("systemUuid", &qReport::PCSystemUuid);
    twice("disks", &qReport::PCDiskSerials);
    twice("machineGuid", &qReport::PCMachineGuid);
    twice("productId", &qReport::PCProductId);
    twice("mac", &qReport::PCMacAddresses);
    twice("memory", &qReport::PCMemoryModules);
    twice("os", &qReport::PCOSVersion);
    twice("adapters", &qReport::PCAdapters);
    twice("processor", &qReport::PCProcessorInfo);
    twice("computer", &qReport::PCComputerName);
    out.insert(QStringLiteral("network"), QString::fromUtf8(qReport::PCNetworkType()));

    DeviceData device;
    device.collect();
    out.insert(QStringLiteral("device"), device.toJson());

    tallyhub &hub = tallyhub::ins();
    out.insert(QStringLiteral("getters"),
               QJsonObject{{"vornaDeviceId", hub.vornaDeviceId()}, {"boardId", hub.boardId()},
                           {"machineGuid", hub.machineGuid()}, {"macAddress", hub.macAddress()},
                           {"hdSerialNumber", hub.hdSerialNumber()}, {"cpuId", hub.cpuId()},
                           {"productId", hub.productId()}, {"computerName", hub.computerName()},
                           {"systemSoftware", hub.systemSoftware()}});
    // Stopped while app still exists, since app is destroyed when main returns.
    hub.stop();

    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return 0;
}

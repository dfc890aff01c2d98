#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <vector>

namespace platform::hardware {
struct NetworkAdapter;
struct GraphicsAdapter;
}

// The device section of every event.
struct DeviceData
{
    QString deviceid;
    QString vornadevice;
    QString boardid;
    QString cpuid;
    QString systemuuid;
    QString hdserialnumber;
    QString systemmachinepc;
    QString productidpc;
    QString useragent;
    QString macaddress;
    QString doid;
    QString systemlang;
    QString memorytype;
    QString systemtype;
    QString systemsoftware;
    QString systemdevicetype;
    QString gpumodel;
    QString cpuhardware;
    QString systemname;
    int screenwidth = 0;
    int screenheight = 0;
    QString alldisk;
    QString residuedisk;
    QString appmemory;
    QString allmemory;

    void collect();
    QJsonObject toJson() const;
    // Every member equal (a member added above goes here too).
    bool operator==(const DeviceData &other) const;
    bool operator!=(const DeviceData &other) const { return !(*this == other); }
};

namespace qReport {

// A figure that changes while the process runs (free disk space, memory in use, the kind of
// network), read again once its last reading is older than a second: the events of a burst
// share one reading instead of each walking /proc and /sys again.
template <typename T>
class RecentReading
{
public:
    template <typename Read>
    T get(Read read)
    {
        QMutexLocker lock(&mutex);
        if (!age.isValid() || age.hasExpired(kFreshMs)) {
            value = read();
            age.start();
        }
        return value;
    }

private:
    static constexpr qint64 kFreshMs = 1000;
    QMutex mutex;
    QElapsedTimer age;
    T value{};
};

// Collectors. Slow ones keep their first result for the life of the process; none fails to
// its caller: what cannot be read is empty text.
QString PCDeviceUuid();
QString PCBoardSerial();
QString PCCpuId();
QString PCSystemUuid();
QString PCDiskSerials();
QString PCMachineGuid();
QString PCProductId();
QString PCMacAddresses();
QString PCSystemLanguage();
QString PCMemoryModules();
QString PCOSVersion();
QString PCAdapters();
QString PCProcessorInfo();
QString PCComputerName();
// Working set of this process and total physical memory, in MiB.
void PCMemoryInfo(quint64 *appMiB, quint64 *allMiB);

// Runs a fixed command line; the first word names a tool kept beside the programs.
// Standard output and standard error together; empty when the tool is missing.
QByteArray runCommand(const QString &command);
QString wmicValue(const QString &command, const QString &header);
QStringList wmicLines(const QString &command, const QString &header);
// The same two, applied to output already read.
QString wmicValueFrom(QByteArray output, const QString &header);
QStringList wmicLinesFrom(QByteArray output, const QString &header);

bool isValidId(const QString &id);
int countSetBits(quint64 mask);

// The pure parts of the collectors.
QString macAddressesText(const std::vector<platform::hardware::NetworkAdapter> &adapters);
QString adapterNamesText(const std::vector<platform::hardware::GraphicsAdapter> &adapters);
QString memoryModulesText(const QStringList &capacities, const QStringList &manufacturers,
                          const QStringList &partNumbers, const QStringList &speeds);
QString osVersionText(const QString &kernelVersion, const QString &architecture, bool haveVersionInfo,
                      int productType, int suiteMask);

// Keeps the primary screen's size for the worker: read on the GUI thread, never from the
// worker itself. Call on any thread once a QGuiApplication exists.
void trackPrimaryScreen();
void primaryScreenSize(int *width, int *height);

} // namespace qReport

#include "device-info.h"

#include <platform/hardware-info.h>
#include <platform/registry.h>
#include <platform/state-root.h>
#include <platform/system-info.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <QUuid>
#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <optional>
#include <tuple>

namespace qReport {

namespace {

// A wmic query that hangs would hold up the telemetry worker, and with it every producer.
constexpr int kCommandTimeoutMs = 10000;

const char kUninstallKey[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VornaCorvex";

struct OneAttemptCache
{
    QMutex mutex;
    QString value;
    bool attempted = false;
};

struct WhileEmptyCache
{
    QMutex mutex;
    QString value;
};

// What the telemetry worker collects is kept here, at file scope, and not in statics of
// the functions: these are made when the library is loaded, before the telemetry instance,
// so they are destroyed after it. An instance destroyed at the process's end waits for a
// worker still collecting; that worker must find its caches (and their locks) alive.
WhileEmptyCache deviceUuidCache;
OneAttemptCache boardSerialCache;
OneAttemptCache cpuIdCache;
OneAttemptCache systemUuidCache;
OneAttemptCache diskSerialsCache;
OneAttemptCache machineGuidCache;
OneAttemptCache productIdCache;
WhileEmptyCache macAddressesCache;
OneAttemptCache memoryModulesCache;
WhileEmptyCache osVersionCache;
WhileEmptyCache adaptersCache;
WhileEmptyCache processorCache;
WhileEmptyCache computerNameCache;
RecentReading<QStringList> diskReading;
RecentReading<QStringList> memoryReading;
// The adapters' names as the events take them: a machine without display devices has an
// empty list, which the collector walks /sys for again at every call; the events of a
// burst share one walk.
RecentReading<QString> adaptersReading;

// One attempt: computed at most once per process; `validOnly` drops what is no valid id.
template <typename Compute>
QString oneAttempt(OneAttemptCache &cache, bool validOnly, Compute compute)
{
    QMutexLocker lock(&cache.mutex);
    if (cache.value.isEmpty() && !cache.attempted) {
        cache.attempted = true;
        try {
            cache.value = compute();
        } catch (...) {
            cache.value.clear();
        }
    }
    if (validOnly && !isValidId(cache.value))
        cache.value.clear();
    return cache.value;
}

// While empty: computed again whenever no value is stored yet.
template <typename Compute>
QString whileEmpty(WhileEmptyCache &cache, Compute compute)
{
    QMutexLocker lock(&cache.mutex);
    if (cache.value.isEmpty())
        cache.value = compute();
    return cache.value;
}

// A plain-string value of HKLM in the 64-bit view; anything else is empty.
QString machineRegistryString(const char *key, const char *name)
{
    try {
        const auto value = platform::registry::value(key, name, platform::registry::View::Bits64);
        if (!value || value->type != platform::registry::Type::String)
            return QString();
        return QString::fromStdString(value->text);
    } catch (...) {
        return QString();
    }
}

std::atomic<int> screenWidth{0};
std::atomic<int> screenHeight{0};
std::atomic<bool> screenTracked{false};

void readPrimaryScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize();
    screenWidth = size.width();
    screenHeight = size.height();
}

void watchPrimaryScreen()  // on the GUI thread
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    static QMetaObject::Connection geometry;
    const auto follow = [app] {
        QObject::disconnect(geometry);
        if (QScreen *screen = QGuiApplication::primaryScreen())
            geometry = QObject::connect(screen, &QScreen::geometryChanged, app, [] { readPrimaryScreen(); });
        readPrimaryScreen();
    };
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, follow);
    follow();
}

} // namespace

bool isValidId(const QString &id)
{
    return !id.isEmpty() && id != QLatin1String("-1") && id != QLatin1String("-2")
           && id != QLatin1String("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
}

int countSetBits(quint64 mask)
{
    int count = 0;
    for (; mask; mask &= mask - 1)
        ++count;
    return count;
}

QByteArray runCommand(const QString &command)
{
    const QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QByteArray();
    const std::string program = platform::hardware::toolPath(words.first().toStdString());
    if (program.empty()) {
        qInfo().noquote() << "tool not found:" << words.first();
        return QByteArray();
    }
    std::vector<std::string> argv{program};
    for (int i = 1; i < words.size(); ++i)
        argv.push_back(words.at(i).toStdString());
    return QByteArray::fromStdString(platform::hardware::runCommand(argv, kCommandTimeoutMs));
}

QString wmicValueFrom(QByteArray output, const QString &header)
{
    const QByteArray word = header.toLocal8Bit();
    const int at = output.indexOf(word);
    if (at < 0)
        return QString();
    output.remove(at, word.size());
    output.replace('\n', QByteArray()).replace('\r', QByteArray()).replace(' ', QByteArray());
    return QString::fromLocal8Bit(output);
}

QStringList wmicLinesFrom(QByteArray output, const QString &header)
{
    const QByteArray word = header.toLocal8Bit();
    const int at = output.indexOf(word);
    if (at >= 0)
        output.remove(at, word.size());
    output.replace('\n', QByteArray());
    QStringList lines;
    for (const QByteArray &piece : output.split('\r')) {
        if (!piece.isEmpty())
            lines << QString::fromLocal8Bit(piece);
    }
    return lines;
}

QString wmicValue(const QString &command, const QString &header)
{
    return wmicValueFrom(runCommand(command), header);
}

QStringList wmicLines(const QString &command, const QString &header)
{
    return wmicLinesFrom(runCommand(command), header);
}

QString PCDeviceUuid()
{
    return whileEmpty(deviceUuidCache, [] {
        QString id = machineRegistryString(kUninstallKey, "UUID");
        if (id.isEmpty()) {
            id = QUuid::createUuid().toString(QUuid::Id128).toUpper() + QLatin1Char('T')
                 + QString::number(QDateTime::currentSecsSinceEpoch());
            if (!platform::registry::setString(kUninstallKey, "UUID", id.toStdString(),
                                               platform::registry::View::Bits64))
                qWarning() << "could not store the device uuid";
        }
        return id;
    });
}

QString PCBoardSerial()
{
    return oneAttempt(boardSerialCache, true, [] {
        return wmicValue(QStringLiteral("wmic baseboard get serialnumber"), QStringLiteral("SerialNumber"));
    });
}

QString PCCpuId()
{
    return oneAttempt(cpuIdCache, true, [] {
        return wmicValue(QStringLiteral("wmic cpu get processorid"), QStringLiteral("ProcessorId"));
    });
}

QString PCSystemUuid()
{
    return oneAttempt(systemUuidCache, true, [] {
        return wmicValue(QStringLiteral("wmic csproduct get UUID"), QStringLiteral("UUID"));
    });
}

QString PCDiskSerials()
{
    return oneAttempt(diskSerialsCache, true, [] {
        QStringList serials;
        for (QString line : wmicLines(QStringLiteral("wmic diskdrive get serialnumber"), QStringLiteral("SerialNumber"))) {
            line.remove(QLatin1Char(' '));
            if (!line.isEmpty())
                serials << line;
        }
        return serials.join(QLatin1Char(';'));
    });
}

QString PCMachineGuid()
{
    return oneAttempt(machineGuidCache, true, [] {
        platform::hardware::ensureSystemRegistryValues();
        return machineRegistryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography", "MachineGuid");
    });
}

QString PCProductId()
{
    return oneAttempt(productIdCache, true, [] {
        platform::hardware::ensureSystemRegistryValues();
        return machineRegistryString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductId");
    });
}

QString macAddressesText(const std::vector<platform::hardware::NetworkAdapter> &adapters)
{
    QList<QByteArray> texts;
    for (const auto &adapter : adapters) {
        if (adapter.loopback || adapter.address.size() != 6)
            continue;
        const auto &a = adapter.address;
        char text[18];
        std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
        texts << QByteArray(text);
    }
    std::sort(texts.begin(), texts.end());
    QStringList joined;
    for (const QByteArray &text : texts)
        joined << QString::fromLatin1(text);
    return joined.join(QLatin1Char(';'));
}

QString PCMacAddresses()
{
    QString &value = macAddressesCache.value;
    QMutexLocker lock(&macAddressesCache.mutex);
    if (isValidId(value))
        return value;
    try {
        std::vector<platform::hardware::NetworkAdapter> adapters;
        if (!platform::hardware::networkAdapters(&adapters))
            return QString();  // the list could not be read: leave the cache alone
        value = macAddressesText(adapters);
    } catch (...) {
        return QString();
    }
    return value;
}

QString PCSystemLanguage()
{
    return QString::fromStdString(platform::userDefaultLocaleName()).toLower();
}

QString memoryModulesText(const QStringList &capacities, const QStringList &manufacturers,
                          const QStringList &partNumbers, const QStringList &speeds)
{
    const int count = capacities.size();
    if (manufacturers.size() != count || partNumbers.size() != count || speeds.size() != count)
        return QString();
    QStringList entries;
    for (int i = 0; i < count; ++i) {
        entries << capacities.at(i) + QLatin1Char('-') + manufacturers.at(i) + QLatin1Char('-')
                       + partNumbers.at(i) + QLatin1Char('-') + speeds.at(i);
    }
    QString text = entries.join(QLatin1Char(';')).remove(QRegularExpression(QStringLiteral("\\s+")));
    if (text.startsWith(QLatin1String("---;")))
        text.remove(0, 4);
    return text;
}

QString PCMemoryModules()
{
    return oneAttempt(memoryModulesCache, false, [] {
        const QStringList capacities = wmicLines(QStringLiteral("wmic memorychip get Capacity"), QStringLiteral("Capacity"));
        const QStringList manufacturers = wmicLines(QStringLiteral("wmic memorychip get Manufacturer"), QStringLiteral("Manufacturer"));
        const QStringList partNumbers = wmicLines(QStringLiteral("wmic memorychip get PartNumber"), QStringLiteral("PartNumber"));
        const QStringList speeds = wmicLines(QStringLiteral("wmic memorychip get Speed"), QStringLiteral("Speed"));
        return memoryModulesText(capacities, manufacturers, partNumbers, speeds);
    });
}

QString osVersionText(const QString &kernelVersion, const QString &architecture, bool haveVersionInfo,
                      int productType, int suiteMask)
{
    const QString bits = architecture.contains(QLatin1String("64")) ? QStringLiteral("64bit") : QStringLiteral("32bit");
    const QString product = haveVersionInfo ? QStringLiteral(".%1.%2").arg(productType).arg(suiteMask) : QString();
    return QStringLiteral("%1%2.%3").arg(kernelVersion, product, bits);
}

QString PCOSVersion()
{
    return whileEmpty(osVersionCache, [] {
        int productType = 0;
        int suiteMask = 0;
        const bool have = platform::hardware::osVersionInfo(&productType, &suiteMask);
        if (!have)
            qInfo() << "Unable to retrieve version information";
        return osVersionText(QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture(), have, productType, suiteMask);
    });
}

QString adapterNamesText(const std::vector<platform::hardware::GraphicsAdapter> &adapters)
{
    QString value;
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        const auto &adapter = adapters[i];
        if (adapter.vendorId == 0x1414 && adapter.deviceId == 0x8C)
            continue;  // the system's software renderer
        const QString description = QString::fromStdString(adapter.description);
        if (!value.isEmpty())
            value += QLatin1Char(';');
        value += description;
        qInfo() << "Available Video Adapters:";
        qInfo().noquote() << QString::asprintf("\tAdapter %d: %s", int(i), description.toUtf8().constData());
        qInfo().noquote() << "\t  Dedicated VRAM:" << adapter.dedicatedVideoMemory;
        qInfo().noquote() << "\t  Shared VRAM:   " << adapter.sharedSystemMemory;
    }
    return value;
}

QString PCAdapters()
{
    return whileEmpty(adaptersCache, [] {
        std::vector<platform::hardware::GraphicsAdapter> adapters;
        if (!platform::hardware::graphicsAdapters(&adapters)) {
            qInfo() << "Failed to create DXGIFactory";
            return QString();
        }
        return adapterNamesText(adapters);
    });
}

QString PCProcessorInfo()
{
    return whileEmpty(processorCache, [] {
        platform::hardware::ensureSystemRegistryValues();
        const char key[] = "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
        if (!platform::registry::keyExists(key, platform::registry::View::Bits64)) {
            qWarning() << "get cpu info failed.";
            return QString();
        }
        QString value = machineRegistryString(key, "ProcessorNameString");
        int cores = 0;
        int logical = 0;
        if (!platform::hardware::processorCounts(&cores, &logical)) {
            qWarning() << "get cpu cores info failed.";
            return value;
        }
        return value + QStringLiteral("-%1-%2").arg(cores).arg(logical);
    });
}

QString PCComputerName()
{
    return whileEmpty(computerNameCache, [] { return QString::fromLocal8Bit(platform::hardware::computerName().c_str()); });
}

void PCMemoryInfo(quint64 *appMiB, quint64 *allMiB)
{
    std::uint64_t workingSet = 0;
    std::uint64_t total = 0;
    if (!platform::hardware::processWorkingSet(&workingSet))
        workingSet = 0;
    if (!platform::hardware::totalPhysicalMemory(&total))
        total = 0;
    *appMiB = workingSet >> 20;
    *allMiB = total >> 20;
}

void trackPrimaryScreen()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!qobject_cast<QGuiApplication *>(app) || screenTracked.exchange(true))
        return;
    if (QThread::currentThread() == app->thread())
        watchPrimaryScreen();
    else
        QMetaObject::invokeMethod(app, [] { watchPrimaryScreen(); }, Qt::QueuedConnection);
}

void primaryScreenSize(int *width, int *height)
{
    *width = screenWidth;
    *height = screenHeight;
}

} // namespace qReport

void DeviceData::collect()
{
    deviceid = qReport::PCDeviceUuid();
    vornadevice = deviceid;
    boardid = qReport::PCBoardSerial();
    cpuid = qReport::PCCpuId();
    systemuuid = qReport::PCSystemUuid();
    hdserialnumber = qReport::PCDiskSerials();
    systemmachinepc = qReport::PCMachineGuid();
    productidpc = qReport::PCProductId();
    useragent.clear();
    macaddress = qReport::PCMacAddresses();
    doid.clear();
    systemlang = qReport::PCSystemLanguage();
    memorytype = qReport::PCMemoryModules();
    systemtype = QStringLiteral("Windows");
    systemsoftware = qReport::PCOSVersion();
    systemdevicetype.clear();
    gpumodel = qReport::adaptersReading.get([] { return qReport::PCAdapters(); });
    cpuhardware = qReport::PCProcessorInfo();
    systemname = qReport::PCComputerName();
    qReport::trackPrimaryScreen();
    qReport::primaryScreenSize(&screenwidth, &screenheight);

    const QStringList diskFigures = qReport::diskReading.get([] {
        platform::DiskSpace space;
        if (!platform::diskSpace(platform::applicationDir(), &space))
            return QStringList{QStringLiteral("0"), QStringLiteral("0")};
        return QStringList{QString::number(space.totalBytes >> 20), QString::number(space.freeBytesForCaller >> 20)};
    });
    alldisk = diskFigures.at(0);
    residuedisk = diskFigures.at(1);
    const QStringList memoryFigures = qReport::memoryReading.get([] {
        quint64 app = 0;
        quint64 all = 0;
        qReport::PCMemoryInfo(&app, &all);
        return QStringList{QString::number(app), QString::number(all)};
    });
    appmemory = memoryFigures.at(0);
    allmemory = memoryFigures.at(1);
}

QJsonObject DeviceData::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("deviceid"), deviceid);
    json.insert(QStringLiteral("vornadevice"), vornadevice);
    json.insert(QStringLiteral("boardid"), boardid);
    json.insert(QStringLiteral("cpuid"), cpuid);
    json.insert(QStringLiteral("systemuuid"), systemuuid);
    json.insert(QStringLiteral("hdserialnumber"), hdserialnumber);
    json.insert(QStringLiteral("systemmachinepc"), systemmachinepc);
    json.insert(QStringLiteral("productidpc"), productidpc);
    json.insert(QStringLiteral("useragent"), useragent);
    json.insert(QStringLiteral("macaddress"), macaddress);
    json.insert(QStringLiteral("doid"), doid);
    json.insert(QStringLiteral("systemlang"), systemlang);
    json.insert(QStringLiteral("memorytype"), memorytype);
    json.insert(QStringLiteral("systemtype"), systemtype);
    json.insert(QStringLiteral("systemsoftware"), systemsoftware);
    json.insert(QStringLiteral("systemdevicetype"), systemdevicetype);
    json.insert(QStringLiteral("gpumodel"), gpumodel);
    json.insert(QStringLiteral("cpuhardware"), cpuhardware);
    json.insert(QStringLiteral("systemname"), systemname);
    json.insert(QStringLiteral("screenwidth"), screenwidth);
    json.insert(QStringLiteral("screenheight"), screenheight);
    json.insert(QStringLiteral("alldisk"), alldisk);
    json.insert(QStringLiteral("residuedisk"), residuedisk);
    json.insert(QStringLiteral("appmemory"), appmemory);
    json.insert(QStringLiteral("allmemory"), allmemory);
    return json;
}

bool DeviceData::operator==(const DeviceData &other) const
{
    const auto members = [](const DeviceData &d) {
        return std::tie(d.deviceid, d.vornadevice, d.boardid, d.cpuid, d.systemuuid, d.hdserialnumber,
                        d.systemmachinepc, d.productidpc, d.useragent, d.macaddress, d.doid, d.systemlang,
                        d.memorytype, d.systemtype, d.systemsoftware, d.systemdevicetype, d.gpumodel,
                        d.cpuhardware, d.systemname, d.screenwidth, d.screenheight, d.alldisk, d.residuedisk,
                        d.appmemory, d.allmemory);
    };
    return members(*this) == members(other);
}

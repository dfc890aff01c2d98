/*
 * Answers region questions from the configuration record and free-space questions for the drive
 * that holds a path. Both disk functions go through queryDiskSpace, which asks a replaceable
 * provider, or the platform when none is set. That provider is the state shared here; it has its
 * own mutex, so it can be swapped while another thread is asking.
 */
#include "common-region.h"

#include "common/config/app-config.h"

#include <platform/system-info.h>

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <limits>

namespace qCommon {

namespace {

const QString kCN = QStringLiteral("CN");

// Writes to `info` only on success, so after a failure the caller still holds its own defaults,
// the empty root included.
bool systemDiskSpace(const QString &path, DiskSpaceInfo *info)
{
    platform::DiskSpace space;
    if (!platform::diskSpace(path.toStdString(), &space))
        return false;
    info->freeBytesForCaller = space.freeBytesForCaller;
    info->totalBytes = space.totalBytes;
    info->root = QString::fromStdString(space.root);
    return true;
}

QMutex providerMutex;
DiskSpaceProvider customProvider;

// Asks the current provider; `info->root` names the drive root, or stays empty when even
// that could not be found.
bool queryDiskSpace(const QString &path, DiskSpaceInfo *info)
{
    DiskSpaceProvider provider;
    {
        // Held only for the copy: the provider then runs unlocked, so a slow query blocks no one
        // and a swap meanwhile does not touch the running call.
        QMutexLocker locker(&providerMutex);
        provider = customProvider;
    }
    return provider ? provider(path, info) : systemDiskSpace(path, info);
}

qint64 toSigned(quint64 value)
{
    // Caps instead of wrapping: 2^63 bytes would turn negative in a plain cast, here it becomes
    // 2^63 - 1.
    return value > static_cast<quint64>(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                           : static_cast<qint64>(value);
}

} // namespace

bool isAreaCN()
{
    return AppConfig::instance()->appCoreData().area.toUpper() == kCN;
}

bool isCountryCodeCN()
{
    return countryCode() == kCN;
}

QString countryCode()
{
    return AppConfig::instance()->appCoreData().countryCode.toUpper();
}

QString localeName()
{
    const QString name = QString::fromStdString(platform::userDefaultLocaleName()).toLower();
    qInfo() << "local language" << name;
    return name;
}

bool isDiskSpaceEnough(const QString &path, quint64 needed)
{
    if (needed == 0)
        return true;
    DiskSpaceInfo info;
    const bool queried = queryDiskSpace(path, &info);
    // A provider may have written a number before it failed; the log below then shows 0.
    if (!queried)
        info.freeBytesForCaller = 0;
    // Strictly less: with 100 bytes needed, 100 free gives false and 101 gives true.
    const bool enough = queried && needed < info.freeBytesForCaller;
    qInfo() << "start check disk space. isDiskSpaceEnough. driveLetter:" << info.root
            << "freeBytesAvailable:" << info.freeBytesForCaller << enough;
    return enough;
}

QPair<qint64, qint64> diskSpace(const QString &path)
{
    // The drive root is known only once the volume that holds the path has been found.
    DiskSpaceInfo info;
    const bool queried = queryDiskSpace(path, &info);
    qInfo() << "start check disk space. isDiskSpaceEnough. driveLetter:" << info.root;
    if (!queried) {
        qWarning() << "diskSpace is invalid:" << path;
        return qMakePair(qint64(0), qint64(0));
    }
    qInfo() << "start check disk space. isDiskSpaceEnough. driveLetter:" << info.root
            << "freeBytesAvailable:" << info.freeBytesForCaller;
    return qMakePair(toSigned(info.freeBytesForCaller), toSigned(info.totalBytes));
}

void setDiskSpaceProvider(DiskSpaceProvider provider)
{
    QMutexLocker locker(&providerMutex);
    customProvider = std::move(provider);
}

} // namespace qCommon

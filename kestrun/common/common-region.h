#pragma once

#include <QPair>
#include <QString>

#include <functional>

namespace qCommon {

// Region of the running edition, from the current configuration record.
bool isAreaCN();          // area, upper-cased, is "CN"
bool isCountryCodeCN();   // countryCode, upper-cased, is "CN"
QString countryCode();    // countryCode in upper case

// The user's default locale name in lower case ("zh-cn", "en-us"); empty when unknown.
QString localeName();

// True when more than `needed` bytes are free for the caller on the drive of `path`.
// Needed 0 answers true without asking the system; a failed query answers false.
bool isDiskSpaceEnough(const QString &path, quint64 needed);
// (free bytes for the caller, total bytes) of the drive of `path`; (0, 0) on failure.
QPair<qint64, qint64> diskSpace(const QString &path);

// What a free-space query reports about the drive that would hold a path.
struct DiskSpaceInfo
{
    quint64 freeBytesForCaller = 0;
    quint64 totalBytes = 0;
    QString root;  // the drive root (the mount point of the volume here)
};

// The free-space query behind isDiskSpaceEnough and diskSpace. Tests put their own in;
// an empty function restores the system's.
using DiskSpaceProvider = std::function<bool(const QString &path, DiskSpaceInfo *info)>;
void setDiskSpaceProvider(DiskSpaceProvider provider);

} // namespace qCommon

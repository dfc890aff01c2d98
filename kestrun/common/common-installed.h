#pragma once

// The record of what the game's packages brought below the game directory. Each package
// adds its entries to it before it is extracted, and clearing the game's resources
// removes what it names (and the launcher's own files there), nothing else: a file the
// launcher cannot tell is the game's stays where it is.

#include "common/common-archive.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class QFileInfo;

namespace qCommon {

// The record's file name in the game directory. One entry a line, relative to the game
// directory with '/' separators; a directory ends in '/'.
inline constexpr const char *kInstalledRecordName = "installed-files.txt";
// The largest record read, in bytes.
inline constexpr qint64 kInstalledRecordMaxBytes = 32 * 1024 * 1024;

struct InstalledFiles
{
    // The entries as recorded (clean, a directory with its trailing '/').
    QStringList entries;
    // Files and links named by the record.
    QSet<QString> files;
    // Directories named by the record or lying on the way to one of its entries.
    QSet<QString> dirs;
};

// gameDir + "/" + kInstalledRecordName.
QString installedRecordPath(const QString &gameDir);

// A package entry's path as a clean relative path ('/' separators, no trailing '/'), or an
// empty text when it names no place strictly below the directory (empty, ".", absolute, or
// climbing out with "..").
QString cleanRelativeEntry(const QString &path);

// Reads the record of the game directory. False, with the reason, when there is none, when
// it is no regular file (a link, a pipe), larger than kInstalledRecordMaxBytes, or names
// more than kMaxArchiveEntries entries. Lines that name no place below the directory are
// skipped with a warning.
bool readInstalledFiles(const QString &gameDir, InstalledFiles *record, QString *error);

// Adds a package's entries to the record, keeping the entries of earlier packages that are
// still on disk. Written whole through a temporary file, never through a link at the
// record's name. False, with the reason, when it could not be written.
bool recordInstalledFiles(const QString &gameDir, const QList<ArchiveEntry> &entries, QString *error);

// How one place below the game directory looked before an extraction.
struct PlaceStamp
{
    bool present = false;
    bool isLink = false;
    bool isDirectory = false;
    qint64 size = 0;
    QDateTime changed;   // the status change time: a write or a new file moves it
    QDateTime modified;
    QString linkTarget;

    static PlaceStamp of(const QFileInfo &info);
    // Whether the place now differs from this stamp: made, replaced or written since.
    bool changedIn(const QFileInfo &now) const;
};

// A package's entries and how their places below the game directory looked just before the
// package was extracted: after a failed extraction only what it wrote is removed.
struct ExtractionSnapshot
{
    bool listed = false;
    QList<ArchiveEntry> entries;
    // By clean relative path: every entry and every directory on the way to one.
    QHash<QString, PlaceStamp> before;
};

// Lists the package, adds its entries to the game directory's record of installed files
// and stamps their places. Blocking (7za lists the package): for a worker thread. Not
// listed when 7za cannot read the package; a record that cannot be written is logged.
ExtractionSnapshot prepareExtraction(const QString &gameDir, const QString &zipPath);

} // namespace qCommon

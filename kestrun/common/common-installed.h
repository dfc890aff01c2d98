#pragma once

// The record of what the game's packages brought below the game directory. Each package
// adds its entries to it before it is extracted, and clearing the game's resources
// removes what it names (and the launcher's own files there), nothing else: a file the
// launcher cannot tell is the game's stays where it is.

#include "common/common-archive.h"

#include <platform/installed-record.h>

#include <QSet>
#include <QString>
#include <QStringList>

namespace qCommon {

// The record's file name in the game directory. One entry a line, relative to the game
// directory with '/' separators; a directory ends in '/' (platform/installed-record.h).
inline constexpr const char *kInstalledRecordName = platform::kInstalledRecordName;
// The largest record read, in bytes.
inline constexpr qint64 kInstalledRecordMaxBytes = static_cast<qint64>(platform::kInstalledRecordMaxBytes);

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
// skipped with a warning. The same reading as the removal's (platform/game-removal.h).
bool readInstalledFiles(const QString &gameDir, InstalledFiles *record, QString *error);

// Adds a package's entries to the record, keeping the entries of earlier packages that are
// still on disk. Written whole through a temporary file with the launcher's mark on its
// first line, never through a link at the record's name, and never over a file of that
// name that is not the launcher's record (another program's list). False, with the reason,
// when it could not be written.
bool recordInstalledFiles(const QString &gameDir, const QList<ArchiveEntry> &entries, QString *error);

// Removes the scratch folders of extractions that a run ended during its extraction left in
// the download cache: those the record names, never one of this run's extractions, never
// one the record does not name (another program's of a like name). Blocking: for a worker
// thread, at the start.
void removeLeftExtractions(const QString &gameDir);

// A package's extraction: its entries, recorded as the game's before 7za runs, and the
// scratch folder 7za extracts into, in the game directory's download cache. What 7za wrote
// joins the game directory only once it has finished: a failed extraction leaves the game
// directory exactly as it was, whatever 7za wrote before it failed.
struct ExtractionPlan
{
    bool listed = false;
    QList<ArchiveEntry> entries;
    // Empty when none could be made (the reason in `error`): then nothing is extracted.
    QString scratchDir;
    QString error;
};

// Lists the package, removes scratch folders an interrupted extraction left in the download
// cache (removeLeftExtractions), makes a new one and adds the package's entries, the
// package itself and the scratch folder to the game directory's record of installed files. Blocking (7za lists the package): for a worker thread. Not listed when 7za
// cannot read the package; a record that cannot be written is logged.
ExtractionPlan prepareExtraction(const QString &gameDir, const QString &zipPath);

// After 7za succeeded: moves what it extracted into the game directory by renaming (see
// platform/move-tree.h), then removes the scratch folder. False, with the reasons, when
// something could not be moved. Blocking: for a worker thread.
bool finishExtraction(const QString &gameDir, const QString &scratchDir, QStringList *errors);

// After a failed extraction: removes the scratch folder with everything 7za wrote into it.
// Blocking: for a worker thread.
void dropExtraction(const QString &scratchDir);

} // namespace qCommon

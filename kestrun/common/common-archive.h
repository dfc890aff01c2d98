#pragma once

#include <platform/installed-record.h>

#include <QList>
#include <QProcess>
#include <QString>

#include <functional>

class QObject;

namespace qCommon {

using UnCompressFinished = std::function<void(int exitCode, QProcess::ExitStatus status)>;
using UnCompressProgress = std::function<void(int percent)>;

// Extracts an archive into a directory (created when missing) with 7za, overwriting
// existing files, and returns at once. The callbacks run on the context object's thread and
// are dropped when the context is destroyed first. When 7za cannot be started, the finished
// callback still comes, once, with -1 and a crash exit.
void unCompressed(const QString &archive, const QString &outDir, QObject *context, UnCompressFinished finished,
                  UnCompressProgress progress = UnCompressProgress());

// One entry of an archive: its path inside the archive ('/' separators) and whether it is a
// directory.
struct ArchiveEntry
{
    QString path;
    bool isDirectory = false;
};

// The most entries an archive may list: a package's list is held whole, and so is the
// record of what the packages installed.
inline constexpr int kMaxArchiveEntries = static_cast<int>(platform::kInstalledRecordMaxEntries);

// Lists an archive's entries with 7za ("l -slt") and waits for it, at most timeoutMs. False,
// with nothing listed, when 7za cannot run or cannot read the archive, or when it lists
// more than kMaxArchiveEntries entries. Blocking: for a worker thread.
bool listArchive(const QString &archive, QList<ArchiveEntry> *entries, int timeoutMs = 120000);

// The percentage of 7za's latest progress update in a piece of its standard output, or -1
// when the piece holds none. 7za rewrites its progress line in place: each update is
// preceded by backspaces that erase the one before, e.g. "\b\b\b\b    \b\b\b\b  7% 3 - a.bin".
int parseUnzipProgress(const QByteArray &output);

// Runs the game's prerequisites installer silently ("/q") and waits for it, at most 30 s.
// True when there is nothing to install (no path, or no regular file there) or the
// installer ended normally, whatever its exit code; false when it could not run or crashed.
// An installer still running at the limit is left running (and the result stays true).
bool installDependency(const QString &installer, QObject *context);
bool installDependency(const QString &installer, QObject *context, int timeoutMs);

} // namespace qCommon

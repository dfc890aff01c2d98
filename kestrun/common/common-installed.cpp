#include "common/common-installed.h"

#include "common/common-files.h"

#include <platform/game-removal.h>
#include <platform/move-tree.h>
#include <platform/record-files.h>
#include <platform/remove-tree.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <cerrno>
#include <cstring>

namespace qCommon {

namespace {

// The scratch folders of extractions in the download cache: "extract-" and six letters.
const QString kScratchPrefix = QString::fromLatin1(platform::kExtractionFolderPrefix);
const QString kDownloadCacheName = QString::fromLatin1(platform::kDownloadCacheName);

// The record's writers and the removal of earlier extractions' scratch folders take turns;
// the scratch folders of this run's extractions, still in use, are never taken for left ones.
QMutex &extractionMutex()
{
    static QMutex mutex;
    return mutex;
}

QSet<QString> &liveScratchDirs()
{
    static QSet<QString> dirs;
    return dirs;
}

// Whether something (a link counts, whatever it points at) is at the path.
bool presentOnDisk(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

void addLine(InstalledFiles *record, const QString &line)
{
    const bool isDirectory = line.endsWith(QLatin1Char('/'));
    const QString relative = isDirectory ? line.chopped(1) : line;
    record->entries.append(line);
    if (isDirectory)
        record->dirs.insert(relative);
    else
        record->files.insert(relative);
    for (int at = relative.lastIndexOf(QLatin1Char('/')); at > 0; at = relative.lastIndexOf(QLatin1Char('/'), at - 1))
        record->dirs.insert(relative.left(at));
}

} // namespace

QString installedRecordPath(const QString &gameDir)
{
    return gameDir + QLatin1Char('/') + QLatin1String(kInstalledRecordName);
}

QString cleanRelativeEntry(const QString &path)
{
    return QString::fromStdString(platform::cleanRelativeEntry(path.toStdString()));
}

bool readInstalledFiles(const QString &gameDir, InstalledFiles *record, QString *error)
{
    *record = InstalledFiles();
    const QString path = installedRecordPath(gameDir);
    std::string content;
    switch (platform::readRecordFile(nativePath(path), platform::kInstalledRecordMaxBytes, &content)) {
    case platform::RecordRead::Ok:
        break;
    case platform::RecordRead::Missing:
        *error = QStringLiteral("no record of the installed files");
        return false;
    case platform::RecordRead::NotRegular:
        *error = QStringLiteral("the record of the installed files is no regular file");
        return false;
    case platform::RecordRead::TooLarge:
        *error = QStringLiteral("the record of the installed files is larger than %1 bytes").arg(kInstalledRecordMaxBytes);
        return false;
    case platform::RecordRead::Failed:
        *error = QStringLiteral("the record of the installed files cannot be read: ")
                 + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    platform::InstalledRecord parsed;
    std::size_t skipped = 0;
    switch (platform::parseInstalledRecord(content, platform::kInstalledRecordMaxEntries, &parsed, &skipped)) {
    case platform::RecordParse::Ok:
        break;
    case platform::RecordParse::NotMarked:
        *error = QStringLiteral("no record of the installed files: ")
                 + QString::fromLatin1(platform::recordParseText(platform::RecordParse::NotMarked));
        return false;
    case platform::RecordParse::TooManyEntries:
        *error = QStringLiteral("the record of the installed files names more than %1 entries").arg(kMaxArchiveEntries);
        return false;
    }
    for (const std::string &line : parsed.entries)
        addLine(record, QString::fromStdString(line));
    if (skipped > 0)
        qWarning() << "the record of the installed files names" << skipped << "places outside the game directory:"
                   << path;
    return true;
}

namespace {

// recordInstalledFiles with the entries as record lines, under extractionMutex.
bool recordLines(const QString &gameDir, const QStringList &lines, QString *error)
{
    const QString path = installedRecordPath(gameDir);
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isFile())) {
        *error = QStringLiteral("not a regular file at the record's name: ") + path;
        return false;
    }
    InstalledFiles record;
    if (presentOnDisk(path)) {
        InstalledFiles earlier;
        QString reason;
        if (!readInstalledFiles(gameDir, &earlier, &reason)) {
            // Another program's list of that name (or one this launcher cannot read as its
            // own): never written over. The game's files then have no record, and nothing
            // removes them as the game's.
            *error = QStringLiteral("a file that is not the launcher's record is at its name, left as it is: %1 (%2)")
                         .arg(path, reason);
            return false;
        }
        // What an earlier package brought and is still there stays the game's.
        for (const QString &line : qAsConst(earlier.entries)) {
            const QString relative = line.endsWith(QLatin1Char('/')) ? line.chopped(1) : line;
            if (presentOnDisk(gameDir + QLatin1Char('/') + relative))
                addLine(&record, line);
        }
    }
    QSet<QString> known(record.entries.cbegin(), record.entries.cend());
    for (const QString &line : lines) {
        if (known.contains(line))
            continue;
        if (record.entries.size() >= kMaxArchiveEntries) {
            *error = QStringLiteral("more than %1 installed entries").arg(kMaxArchiveEntries);
            return false;
        }
        known.insert(line);
        addLine(&record, line);
    }

    // A new file renamed over the old name; a link or anything else standing at the name is
    // left as it is, and nothing is written through it.
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(record.entries.size()));
    for (const QString &line : qAsConst(record.entries))
        entries.push_back(line.toStdString());
    if (!platform::writeRecordFile(nativePath(path), platform::installedRecordText(entries))) {
        *error = QStringLiteral("the record cannot be written: ") + path;
        return false;
    }
    return true;
}

QStringList recordLinesOf(const QList<ArchiveEntry> &entries)
{
    QStringList lines;
    for (const ArchiveEntry &entry : entries) {
        const QString relative = cleanRelativeEntry(entry.path);
        if (!relative.isEmpty())
            lines.append(entry.isDirectory ? relative + QLatin1Char('/') : relative);
    }
    return lines;
}

// The path below the game directory as a record line, or an empty text when it lies elsewhere.
QString relativeLine(const QString &gameDir, const QString &path, bool isDirectory)
{
    const QString top = QDir::cleanPath(gameDir) + QLatin1Char('/');
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(top))
        return QString();
    const QString relative = cleanRelativeEntry(clean.mid(top.size()));
    if (relative.isEmpty())
        return QString();
    return isDirectory ? relative + QLatin1Char('/') : relative;
}

// Removes the scratch folders of earlier extractions the record names (a run ended during
// an extraction), none of this run's. Under extractionMutex. True when the record named any.
bool removeRecordedLeftovers(const QString &gameDir)
{
    InstalledFiles record;
    QString reason;
    if (!presentOnDisk(installedRecordPath(gameDir)) || !readInstalledFiles(gameDir, &record, &reason))
        return false;
    bool named = false;
    for (const QString &line : qAsConst(record.entries)) {
        if (!line.endsWith(QLatin1Char('/')) || !platform::isExtractionFolderPath(line.chopped(1).toStdString()))
            continue;
        named = true;
        const QString folder = QDir::cleanPath(gameDir + QLatin1Char('/') + line.chopped(1));
        if (liveScratchDirs().contains(folder))
            continue;
        int error = 0;
        if (platform::removeDirectoryTree(nativePath(folder), &error))
            qInfo() << "an earlier extraction's scratch folder removed:" << folder;
        else if (error != ENOENT)
            qWarning() << "an earlier extraction's scratch folder stays:" << folder << std::strerror(error);
    }
    return named;
}

} // namespace

bool recordInstalledFiles(const QString &gameDir, const QList<ArchiveEntry> &entries, QString *error)
{
    QMutexLocker locker(&extractionMutex());
    return recordLines(gameDir, recordLinesOf(entries), error);
}

void removeLeftExtractions(const QString &gameDir)
{
    QMutexLocker locker(&extractionMutex());
    if (!removeRecordedLeftovers(gameDir))
        return;
    // The record drops what is gone.
    QString error;
    if (!recordLines(gameDir, QStringList(), &error))
        qWarning() << "the record of the installed files is not updated:" << error;
}

ExtractionPlan prepareExtraction(const QString &gameDir, const QString &zipPath)
{
    ExtractionPlan plan;
    QStringList lines;
    if (!listArchive(zipPath, &plan.entries)) {
        qWarning() << "the package cannot be listed before its extraction:" << zipPath;
    } else {
        plan.listed = true;
        lines = recordLinesOf(plan.entries);
    }

    QMutexLocker locker(&extractionMutex());
    // What an interrupted extraction left in the download cache, by the record.
    removeRecordedLeftovers(gameDir);
    // The scratch folder lies in the launcher's own download cache, on the game directory's
    // mount, so that what 7za wrote moves into place by renaming.
    const QString cache = gameDir + QLatin1Char('/') + kDownloadCacheName;
    QDir().mkpath(cache);
    const QFileInfo cacheInfo(cache);
    if (cacheInfo.isSymLink() || !cacheInfo.isDir() || !platform::onSameMount(nativePath(cache), nativePath(gameDir))) {
        plan.error = QStringLiteral("the download cache is no directory of the game directory's own mount: ") + cache;
    } else {
        const std::string scratch = platform::makeScratchDirectory(nativePath(cache), nativePath(kScratchPrefix));
        if (scratch.empty()) {
            plan.error = QStringLiteral("no scratch folder for the extraction in %1: %2")
                             .arg(cache, QString::fromLocal8Bit(std::strerror(errno)));
        } else {
            plan.scratchDir = QFile::decodeName(QByteArray::fromStdString(scratch));
            liveScratchDirs().insert(QDir::cleanPath(plan.scratchDir));
        }
    }
    // The package's entries are the game's, and so are the package and the scratch folder
    // the launcher keeps in its download cache: a removal of the game takes them, and a
    // scratch folder left by a kill goes at the next start.
    const QString package = relativeLine(gameDir, zipPath, false);
    if (!package.isEmpty())
        lines.append(package);
    const QString scratchLine = plan.scratchDir.isEmpty() ? QString() : relativeLine(gameDir, plan.scratchDir, true);
    if (!scratchLine.isEmpty())
        lines.append(scratchLine);
    QString error;
    if (!recordLines(gameDir, lines, &error))
        qWarning() << "the record of the installed files is not updated:" << error;
    return plan;
}

bool finishExtraction(const QString &gameDir, const QString &scratchDir, QStringList *errors)
{
    platform::TreeMove move;
    const bool moved = platform::moveTreeInto(nativePath(scratchDir), nativePath(gameDir), &move);
    for (const std::string &failure : move.failures)
        errors->append(QString::fromStdString(failure));
    if (move.failedCount > move.failures.size())
        errors->append(QStringLiteral("and %1 more").arg(move.failedCount - move.failures.size()));
    qInfo() << "extracted entries moved into the game directory:" << move.moved << "not moved:" << move.failedCount;
    dropExtraction(scratchDir);
    return moved;
}

void dropExtraction(const QString &scratchDir)
{
    if (scratchDir.isEmpty())
        return;
    {
        QMutexLocker locker(&extractionMutex());
        liveScratchDirs().remove(QDir::cleanPath(scratchDir));
    }
    int error = 0;
    if (!platform::removeDirectoryTree(nativePath(scratchDir), &error) && error != ENOENT)
        qWarning() << "the extraction's scratch folder is not removed whole:" << scratchDir << std::strerror(error);
}

} // namespace qCommon

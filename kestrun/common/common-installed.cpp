#include "common/common-installed.h"

#include "common/common-files.h"

#include <platform/move-tree.h>
#include <platform/record-files.h>
#include <platform/remove-tree.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace qCommon {

namespace {

// The scratch folders of extractions in the download cache: "extract-" and six letters.
const QString kScratchPrefix = QStringLiteral("extract-");
const QString kDownloadCacheName = QStringLiteral("DownloadCache");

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
    if (!platform::parseInstalledRecord(content, platform::kInstalledRecordMaxEntries, &parsed, &skipped)) {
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

bool recordInstalledFiles(const QString &gameDir, const QList<ArchiveEntry> &entries, QString *error)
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
        if (readInstalledFiles(gameDir, &earlier, &reason)) {
            // What an earlier package brought and is still there stays the game's.
            for (const QString &line : qAsConst(earlier.entries)) {
                const QString relative = line.endsWith(QLatin1Char('/')) ? line.chopped(1) : line;
                if (presentOnDisk(gameDir + QLatin1Char('/') + relative))
                    addLine(&record, line);
            }
        } else {
            qWarning() << "the earlier record of the installed files is dropped:" << reason;
        }
    }
    QSet<QString> known(record.entries.cbegin(), record.entries.cend());
    for (const ArchiveEntry &entry : entries) {
        const QString relative = cleanRelativeEntry(entry.path);
        if (relative.isEmpty())
            continue;
        const QString line = entry.isDirectory ? relative + QLatin1Char('/') : relative;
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
    QByteArray content;
    for (const QString &line : qAsConst(record.entries))
        content += line.toUtf8() + '\n';
    if (!writeRecordFile(path, content)) {
        *error = QStringLiteral("the record cannot be written: ") + path;
        return false;
    }
    return true;
}

ExtractionPlan prepareExtraction(const QString &gameDir, const QString &zipPath)
{
    ExtractionPlan plan;
    if (!listArchive(zipPath, &plan.entries)) {
        qWarning() << "the package cannot be listed before its extraction:" << zipPath;
    } else {
        plan.listed = true;
        QString error;
        if (!recordInstalledFiles(gameDir, plan.entries, &error))
            qWarning() << "the record of the installed files is not updated:" << error;
    }

    // The scratch folder lies in the launcher's own download cache, on the game directory's
    // mount, so that what 7za wrote moves into place by renaming.
    const QString cache = gameDir + QLatin1Char('/') + kDownloadCacheName;
    QDir().mkpath(cache);
    const QFileInfo cacheInfo(cache);
    if (cacheInfo.isSymLink() || !cacheInfo.isDir() || !platform::onSameMount(nativePath(cache), nativePath(gameDir))) {
        plan.error = QStringLiteral("the download cache is no directory of the game directory's own mount: ") + cache;
        return plan;
    }
    // What an interrupted extraction left there.
    const QFileInfoList leftovers = QDir(cache).entryInfoList({kScratchPrefix + QLatin1Char('*')},
                                                              QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &leftover : leftovers) {
        int error = 0;
        if (!platform::removeDirectoryTree(nativePath(leftover.absoluteFilePath()), &error))
            qWarning() << "an earlier extraction's scratch folder stays:" << leftover.absoluteFilePath()
                       << std::strerror(error);
    }
    const std::string scratch = platform::makeScratchDirectory(nativePath(cache), nativePath(kScratchPrefix));
    if (scratch.empty())
        plan.error = QStringLiteral("no scratch folder for the extraction in %1: %2")
                         .arg(cache, QString::fromLocal8Bit(std::strerror(errno)));
    else
        plan.scratchDir = QFile::decodeName(QByteArray::fromStdString(scratch));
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
    int error = 0;
    if (!platform::removeDirectoryTree(nativePath(scratchDir), &error) && error != ENOENT)
        qWarning() << "the extraction's scratch folder is not removed whole:" << scratchDir << std::strerror(error);
}

} // namespace qCommon

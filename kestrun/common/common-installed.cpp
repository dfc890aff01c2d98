#include "common/common-installed.h"

#include "common/common-files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qCommon {

namespace {

// Whether something (a link counts, whatever it points at) is at the path.
bool presentOnDisk(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Adds one recorded line (clean, a directory with its trailing '/') to the record's sets.
void addEntry(InstalledFiles *record, const QString &line)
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
    QString relative = QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (relative.isEmpty() || relative == QLatin1String(".") || relative == QLatin1String("..")
        || relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative)
        || (relative.size() > 1 && relative.at(1) == QLatin1Char(':')))
        return QString();
    return relative;
}

bool readInstalledFiles(const QString &gameDir, InstalledFiles *record, QString *error)
{
    *record = InstalledFiles();
    const QString path = installedRecordPath(gameDir);
    const QFileInfo info(path);
    if (!presentOnDisk(path)) {
        *error = QStringLiteral("no record of the installed files");
        return false;
    }
    // Checked before it is opened: a pipe would block the open, a link leads elsewhere.
    if (info.isSymLink() || !info.isFile()) {
        *error = QStringLiteral("the record of the installed files is no regular file");
        return false;
    }
    if (info.size() > kInstalledRecordMaxBytes) {
        *error = QStringLiteral("the record of the installed files is too large: %1 bytes").arg(info.size());
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the record of the installed files cannot be read: ") + file.errorString();
        return false;
    }
    const QByteArray content = file.read(kInstalledRecordMaxBytes + 1);
    if (content.size() > kInstalledRecordMaxBytes) {
        *error = QStringLiteral("the record of the installed files grew too large while read");
        return false;
    }
    int skipped = 0;
    for (const QByteArray &raw : content.split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        if (line.isEmpty())
            continue;
        const QString relative = cleanRelativeEntry(line);
        if (relative.isEmpty()) {
            ++skipped;
            continue;
        }
        if (record->entries.size() >= kMaxArchiveEntries) {
            *error = QStringLiteral("the record of the installed files names more than %1 entries").arg(kMaxArchiveEntries);
            *record = InstalledFiles();
            return false;
        }
        addEntry(record, line.endsWith(QLatin1Char('/')) ? relative + QLatin1Char('/') : relative);
    }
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
                    addEntry(&record, line);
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
        addEntry(&record, line);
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

PlaceStamp PlaceStamp::of(const QFileInfo &info)
{
    PlaceStamp stamp;
    stamp.isLink = info.isSymLink();
    stamp.present = info.exists() || stamp.isLink;
    if (!stamp.present)
        return stamp;
    if (stamp.isLink) {
        stamp.linkTarget = info.symLinkTarget();
        return stamp;
    }
    stamp.isDirectory = info.isDir();
    stamp.size = info.size();
    stamp.changed = info.metadataChangeTime();
    stamp.modified = info.lastModified();
    return stamp;
}

bool PlaceStamp::changedIn(const QFileInfo &now) const
{
    const PlaceStamp current = of(now);
    if (!current.present)
        return false;  // nothing there now: nothing written to remove
    if (!present)
        return true;
    return current.isLink != isLink || current.isDirectory != isDirectory || current.size != size
           || current.changed != changed || current.modified != modified || current.linkTarget != linkTarget;
}

ExtractionSnapshot prepareExtraction(const QString &gameDir, const QString &zipPath)
{
    ExtractionSnapshot snapshot;
    if (!listArchive(zipPath, &snapshot.entries)) {
        qWarning() << "the package cannot be listed before its extraction:" << zipPath;
        return snapshot;
    }
    snapshot.listed = true;
    QString error;
    if (!recordInstalledFiles(gameDir, snapshot.entries, &error))
        qWarning() << "the record of the installed files is not updated:" << error;
    for (const ArchiveEntry &entry : qAsConst(snapshot.entries)) {
        const QString relative = cleanRelativeEntry(entry.path);
        if (relative.isEmpty())
            continue;
        for (int at = relative.size(); at > 0; at = relative.lastIndexOf(QLatin1Char('/'), at - 1)) {
            const QString place = relative.left(at);
            if (snapshot.before.contains(place))
                break;  // and so are the directories above it
            snapshot.before.insert(place, PlaceStamp::of(QFileInfo(gameDir + QLatin1Char('/') + place)));
        }
    }
    return snapshot;
}

} // namespace qCommon

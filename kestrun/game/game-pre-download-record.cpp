// The pre-download record, its file pre-patch.db and the paths made from it.

#include "game/game-pre-download.h"

#include "common/common-files.h"
#include "common/common-format.h"
#include "common/common-guard.h"
#include "common/common-number.h"
#include "common/common-path.h"

#include <build-settings.h>
#include <platform/file-attributes.h>
#include <wirelane.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

// Keeps the progress of one pre-download (its packages, which are downloaded and which are
// extracted) in the shared static localInfo and mirrors it to a file, so that interrupted work can
// go on after a restart. JSON text becomes a PrelocalInfo with its list of PreZipItem; the mark
// and reset methods change flags in memory only, and saveFile writes them out, so a change has to
// be followed by a save. A package's cache path is not stored but derived from its url, and that
// path is also what the mark and reset methods match on.
PreDownload::PrelocalInfo PreDownload::localInfo;
QString PreDownload::fileKey;

namespace {

// Reading and writing the record must use the same mode, because one call has to undo the other.
const int kTransformMode = 3;
// Far more than a record of any real pre-download (a few hundred bytes per package).
constexpr qint64 kMaxRecordBytes = 4 * 1024 * 1024;

// Sizes in the record are KiB counts written as decimal text. "1500" gives 1500, while "12.5" or
// other text that is no whole number gives 0, so an unreadable size adds nothing to a sum.
qint64 kbOf(const QString &size)
{
    bool ok = false;
    const qint64 value = size.toLongLong(&ok, 10);
    return ok ? value : 0;
}

// Paths are compared the way the system's own file names are: backslash separators,
// exact and case-sensitive.
QString nativeForm(QString path)
{
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// Derived at the first use and then kept in fileKey; readlocalFile and saveFile both take it from
// here, so they cannot differ.
const QString &recordKey()
{
    if (PreDownload::fileKey.isEmpty())
        PreDownload::fileKey = qCommon::md5Hex(QStringLiteral(KESTRUN_PRE_DOWNLOAD_KEY_TEXT));
    return PreDownload::fileKey;
}

} // namespace

// --- PreZipItem ----------------------------------------------------------------------

PreZipItem PreZipItem::fromJson(const QJsonValue &value)
{
    // A value that is no object, or a member that is missing or of another type, ends as an empty
    // string or false. A size given as a JSON number therefore reads as empty and counts as 0.
    const QJsonObject object = value.toObject();
    PreZipItem item;
    item.url = object.value(QStringLiteral("url")).toString();
    item.md5 = object.value(QStringLiteral("md5")).toString();
    item.size = object.value(QStringLiteral("size")).toString();
    item.finished = object.value(QStringLiteral("finished")).toBool(false);
    item.downloadfinished = object.value(QStringLiteral("downloadfinished")).toBool(false);
    return item;
}

qint64 PreZipItem::bytes() const
{
    // A size of 1500 gives 1500 * 1024 = 1536000 bytes.
    return qCommon::saturatingMul(kbOf(size), 1024);
}

QJsonObject PreZipItem::toJson() const
{
    // The member names have to stay those that fromJson reads, or a saved package comes back with
    // empty fields.
    QJsonObject object;
    object.insert(QStringLiteral("downloadfinished"), downloadfinished);
    object.insert(QStringLiteral("finished"), finished);
    object.insert(QStringLiteral("md5"), md5);
    object.insert(QStringLiteral("size"), size);
    object.insert(QStringLiteral("url"), url);
    return object;
}

// --- PrelocalInfo --------------------------------------------------------------------

PreDownload::PrelocalInfo PreDownload::PrelocalInfo::fromJson(const QString &text)
{
    // Serves the stored record as well as the `latest` object of a downloaded description. Text
    // that is no JSON object gives an empty record, not an error, so callers recognise failure by
    // an empty package list.
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    PrelocalInfo info;
    info.jsonUrl = object.value(QStringLiteral("jsonUrl")).toString();
    info.targetdir = object.value(QStringLiteral("targetdir")).toString();
    info.size = object.value(QStringLiteral("size")).toString();
    info.from = object.value(QStringLiteral("from")).toInt();
    info.to = object.value(QStringLiteral("to")).toInt();
    info.isFinished = object.value(QStringLiteral("isFinished")).toBool(false);
    const QJsonArray zips = object.value(QStringLiteral("zips")).toArray();
    for (const QJsonValue &zip : zips)
        info.zips.append(PreZipItem::fromJson(zip));
    return info;
}

QString PreDownload::PrelocalInfo::toJson() const
{
    QJsonArray array;
    for (const PreZipItem &zip : zips)
        array.append(zip.toJson());
    // QJsonObject keeps its members sorted, which is the record's member order.
    QJsonObject object;
    object.insert(QStringLiteral("from"), from);
    object.insert(QStringLiteral("isFinished"), isFinished);
    object.insert(QStringLiteral("jsonUrl"), jsonUrl);
    object.insert(QStringLiteral("size"), size);
    object.insert(QStringLiteral("targetdir"), targetdir);
    object.insert(QStringLiteral("to"), to);
    object.insert(QStringLiteral("zips"), array);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void PreDownload::PrelocalInfo::clear()
{
    // With no packages left the record counts as absent: readlocalFile treats such a file like a
    // missing one.
    jsonUrl.clear();
    zips.clear();
    targetdir.clear();
    size.clear();
    isFinished = false;
    from = 0;
    to = 0;
}

// Subtracts the downloaded packages from the record's own total, in KiB. With a size of 3000 and
// packages of 1000 (downloaded) and 2500, 2000 remain. The result goes below zero when the
// downloaded packages add up to more than the total; neededKb in the steps turns that into 0.
qint64 PreDownload::PrelocalInfo::remainingKb() const
{
    qint64 remaining = kbOf(size);
    for (const PreZipItem &zip : zips) {
        if (zip.downloadfinished)
            remaining = qCommon::saturatingSub(remaining, kbOf(zip.size));
    }
    return remaining;
}

// Packages are fetched in list order. One that is extracted already is passed over even if it is
// not marked downloaded, since its archive is no longer needed. An empty result means that nothing
// is left, or that the next package has no url.
QString PreDownload::PrelocalInfo::nextDownloadUrl() const
{
    for (const PreZipItem &zip : zips) {
        if (!zip.downloadfinished && !zip.finished)
            return zip.url;
    }
    return QString();
}

// Counts whole packages only; the part received of a running download is added by downloadZip.
qint64 PreDownload::PrelocalInfo::downloadedBytes() const
{
    qint64 bytes = 0;
    for (const PreZipItem &zip : zips) {
        if (zip.downloadfinished)
            bytes = qCommon::saturatingAdd(bytes, zip.bytes());
    }
    return bytes;
}

// Summed from the packages and not taken from the record's size, so that it stays on the same
// scale as downloadedBytes when progress is worked out.
qint64 PreDownload::PrelocalInfo::totalBytes() const
{
    qint64 bytes = 0;
    for (const PreZipItem &zip : zips)
        bytes = qCommon::saturatingAdd(bytes, zip.bytes());
    return bytes;
}

// Entry i here belongs to entry i of unfinishedMd5List. Both must keep the same filter and order,
// or files would be checked against another package's sum. A url without a usable name still adds
// an empty entry, which keeps the two lists aligned.
QStringList PreDownload::PrelocalInfo::unfinishedZipPaths() const
{
    QStringList paths;
    for (const PreZipItem &zip : zips) {
        if (!zip.finished)
            paths.append(zipLocalPath(zip.url));
    }
    return paths;
}

QStringList PreDownload::PrelocalInfo::unfinishedMd5List() const
{
    QStringList md5s;
    for (const PreZipItem &zip : zips) {
        if (!zip.finished)
            md5s.append(zip.md5);
    }
    return md5s;
}

// Packages already marked are skipped because the assignment below also writes false: without the
// test, marking the second package would unmark the first. The empty check stops an empty path
// from matching a package whose url gives no name.
void PreDownload::PrelocalInfo::markZipDownloaded(const QString &path)
{
    const QString wanted = nativeForm(path);
    for (PreZipItem &zip : zips) {
        if (!zip.downloadfinished && !zip.finished) {
            const QString local = zipLocalPath(zip.url);
            zip.downloadfinished = !local.isEmpty() && nativeForm(local) == wanted;
        }
    }
}

// Clears only the downloaded flag. For a package not extracted yet this makes nextDownloadUrl
// offer it again.
void PreDownload::PrelocalInfo::resetZipDownloaded(const QString &path)
{
    const QString wanted = nativeForm(path);
    for (PreZipItem &zip : zips) {
        const QString local = zipLocalPath(zip.url);
        if (!local.isEmpty() && nativeForm(local) == wanted) {
            zip.downloadfinished = false;
            return;
        }
    }
}

// The downloaded flag stays as it is, so the package goes on counting in downloadedBytes after its
// archive is deleted.
void PreDownload::PrelocalInfo::markZipUnzipped(const QString &path)
{
    const QString wanted = nativeForm(path);
    for (PreZipItem &zip : zips) {
        if (!zip.finished) {
            const QString local = zipLocalPath(zip.url);
            zip.finished = !local.isEmpty() && nativeForm(local) == wanted;
        }
    }
}

// True for an empty list as well, so a caller that needs packages has to test for them separately.
bool PreDownload::PrelocalInfo::hasSafeZipNames() const
{
    for (const PreZipItem &zip : zips) {
        if (zipFileName(zip.url).isEmpty())
            return false;
    }
    return true;
}

// Compares which update step the record describes, not how far it has come. A freshly fetched
// description thus equals the stored record despite different flags, and the progress made so far
// is kept.
bool PreDownload::PrelocalInfo::operator==(const PrelocalInfo &other) const
{
    return jsonUrl == other.jsonUrl && from == other.from && to == other.to;
}

// --- paths ---------------------------------------------------------------------------

QString PreDownload::zipFileName(const QString &url)
{
    return qCommon::safeFileNameFromUrl(QUrl(url));
}

QString PreDownload::zipLocalPath(const QString &url)
{
    // An empty result means that the url gives no usable file name; callers must test for it
    // before they touch the disk.
    const QString name = zipFileName(url);
    if (name.isEmpty())
        return QString();
    return qCommon::downloadCacheDirPath() + QLatin1Char('/') + name;
}

QString PreDownload::targetDirPath(const QString &targetdir)
{
    // An embedded null character is refused because system calls end a path there and would see a
    // shorter one than the checks below.
    if (targetdir.isEmpty() || targetdir.contains(QChar(0)))
        return QString();
    // The two parts are joined without a separator, so targetdir has to bring its own. With the
    // game in /games/k, "/patch" gives /games/k/patch, "/../x" becomes /games/x and is refused,
    // and "patch" would give /games/kpatch, which lies outside too.
    const QString gameDir = QDir::cleanPath(qCommon::gameDirPath());
    // A backslash separates directories where the description is written for; taken as one
    // here too, so "\..\" cannot pass as a name.
    QString joined = gameDir + targetdir;
    joined.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString output = QDir::cleanPath(joined);
    if (!qCommon::isSameOrInsideDir(output, gameDir))
        return QString();
    // The part that exists already must not lead elsewhere through a symbolic link: the
    // packages are extracted into it.
    if (QFileInfo::exists(gameDir) && !qCommon::resolvesInsideDir(output, gameDir))
        return QString();
    return output;
}

// --- the file ------------------------------------------------------------------------

PreDownload::PrelocalInfo PreDownload::readlocalFile()
{
    // Returns the stored record without putting it into localInfo; that is left to the caller. A
    // missing, unreadable or empty file gives an empty record.
    PrelocalInfo info;
    const QString path = qCommon::prePatchDbPath();
    if (!qCommon::isFileExists(path)) {
        qInfo() << "predownload cache file does not exist";
        return info;
    }

    // Read only as a regular file of bounded size: a FIFO would hold up the start for good.
    const std::optional<QByteArray> stored = qCommon::readRecordFile(path, kMaxRecordBytes);
    if (stored) {
        const QString text = wirelane::outputDataOptimization(recordKey(), QString::fromUtf8(*stored), kTransformMode,
                                                              false);
        qInfo() << "PreDownload Read local success, cache:" << text;
        info = PrelocalInfo::fromJson(text);
    } else {
        qWarning() << "PreDownload Read local failed, code:" << "not a readable record" << path;
    }

    // Without packages the remaining fields have no use, so versions or a url left in the file are
    // dropped too.
    if (info.zips.isEmpty()) {
        qWarning() << "PreDownload local file zips is empty! clear local cache";
        info = PrelocalInfo();
    }
    return info;
}

void PreDownload::saveFile(const PrelocalInfo &info)
{
    // Memory is updated before the disk, so the running session goes on with the new state even
    // when the write fails.
    localInfo = info;
    const QString path = qCommon::prePatchDbPath();
    // Written aside and renamed over the old file, so a crash or a full disk never leaves a
    // damaged record behind: the old one stays until the new one is complete. Never through
    // a link standing in its place.
    const QString text = info.toJson();
    qInfo() << "PreDownload Save local success, cache:" << text;
    if (!qCommon::writeRecordFile(path, wirelane::inputDataOptimization(recordKey(), text, kTransformMode).toUtf8())) {
        qWarning() << "PreDownload Save local Failed, code:" << "not written" << path;
        return;
    }
    // The save puts a new file in the old one's place, so the hidden attribute is set again after
    // each successful write, next to the attributes the file already has.
    const std::string nativePath = path.toStdString();
    if (const auto attributes = platform::fileAttributes(nativePath))
        platform::setFileAttributes(nativePath, *attributes | platform::FileAttributeHidden);
}

void PreDownload::clearDir()
{
    qInfo() << "PreDownload begin clear dir =============";
    // The paths come from the package list, so the files have to go before the record is cleared.
    for (const PreZipItem &zip : localInfo.zips) {
        const QString path = zipLocalPath(zip.url);
        if (path.isEmpty())
            continue;
        if (qCommon::isFileExists(path)) {
            qInfo() << "PreDownload remove file:" << path;
            QFile::remove(path);
        }
        // Also removes what an unfinished download may have left beside the package.
        const QString partial = path + QStringLiteral(".tmp");
        if (qCommon::isFileExists(partial)) {
            QFile::remove(partial);
            qInfo() << "PreDownload remove tmp file:" << partial;
        }
    }
    localInfo.clear();
    // Saves an empty record in place of the old one, so the next start finds no packages to
    // continue with.
    saveFile(localInfo);
    qInfo() << "PreDownload end clear dir =============";
}

// Tells whether the stored pre-download can still serve an update to patchVersion. With version 10
// installed, a record from 10 to 12 serves 11 and 12; for 13, or once 12 is installed, it no
// longer fits and clearDir is called.
bool PreDownload::isInsertTask(int patchVersion)
{
    const int localPatchVersion = qCommon::readAssetVersion();
    const PrelocalInfo info = readlocalFile();
    if (!info.zips.isEmpty() && info.from == localPatchVersion && info.to >= patchVersion) {
        // Everything is extracted, so there is nothing to insert; the record is kept, unlike in
        // the case below.
        if (info.isFinished)
            return false;
        for (const PreZipItem &zip : info.zips) {
            if (zip.url.isEmpty() || zipFileName(zip.url).isEmpty())
                return false;
        }
        return true;
    }
    qInfo() << "isInsertTask auto remove dir, linfo empty:" << info.zips.isEmpty() << "fromVersion:" << info.from
            << "toVersion:" << info.to << "localPatchVersion:" << localPatchVersion << "patchVersion:" << patchVersion;
    clearDir();
    return false;
}

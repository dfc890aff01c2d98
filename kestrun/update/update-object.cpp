#include "update/update-object.h"

#include "common/common-archive.h"
#include "common/common-files.h"
#include "common/common-format.h"
#include "common/common-path.h"
#include "common/common-process.h"
#include "common/config/app-config.h"
#include "common/request/http-helper.h"
#include "common/ui/root-context.h"

#include <platform/durable-files.h>
#include <platform/program-names.h>
#include <platform/record-files.h>
#include <platform/remove-tree.h>
#include <platform/stop-points.h>
#include <platform/version-order.h>
#include <platform/version-removal.h>

#include <tallyhub.h>
#include <wirelane.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QUrl>
#include <QtConcurrent>
#include <QtQml>

#include <optional>

namespace {

const QString kPinFile = QStringLiteral("version.txt");
const QString kBackupSuffix = QStringLiteral(".bak");
const QString kResourcePack = QStringLiteral("exresource.rcc");
// The update under way, for the next start should this one be ended on its way.
const QString kRecordFile = QStringLiteral("launcher-update.txt");
constexpr qint64 kRecordReadLimit = 4096;
// A version directory on its way out is renamed to this first (as the bootstrapper does).
const QString kRemovingSuffix = QStringLiteral(".removing");
constexpr int kDownloadCancelled = wirelane::CodeCancelled;

QString uiText(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

bool isVersionName(const QString &name)
{
    return launcherversion::isVersionName(name.toStdString());
}

// Digits and dots only: a version, or a name that would pass for one.
bool looksLikeVersion(const QString &name)
{
    if (!name.contains(QLatin1Char('.')))
        return false;
    for (const QChar ch : name) {
        if (ch != QLatin1Char('.') && (ch < QLatin1Char('0') || ch > QLatin1Char('9')))
            return false;
    }
    return true;
}

QString rootFile(const QString &name)
{
    return qCommon::rootDirPath() + QLatin1Char('/') + name;
}

std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Flushes the root's entries (names made, renamed or removed in it) to the disk.
bool syncRoot()
{
    int error = 0;
    if (platform::syncDirectory(native(qCommon::rootDirPath()), &error))
        return true;
    qWarning() << "UpdateObject: cannot flush the launcher root:" << qt_error_string(error);
    return false;
}

QString programName()
{
    return QString::fromStdString(platform::programFileName("kestrun.exe"));
}

// A program that can be started: a regular file (no link), not empty, executable.
bool isStartableProgram(const QString &path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile() && info.size() > 0 && info.isExecutable();
}

// The package is extracted here, inside the root (so its entries move by renaming), and
// only what a launcher update may bring moves on into the root.
const QString kScratchDir = QStringLiteral("launcher-update.tmp");

// Removes the extraction folder, never following a link in it; true when it is gone.
bool removeScratch()
{
    const QString scratch = rootFile(kScratchDir);
    const QFileInfo info(scratch);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isSymLink() || !info.isDir()) {
        QFile::remove(scratch);
    } else {
        int error = 0;
        if (!platform::removeDirectoryTree(native(scratch), &error)) {
            qWarning() << "UpdateObject: cannot remove all of" << scratch << ":" << qt_error_string(error);
            return false;
        }
    }
    return true;
}

// What the record of an update under way holds: the package's file name, and from the
// pin on the version it brings and the state "moving". Whether the move is complete is
// not the record's to say but the pin's: it names the new version from the instant the
// update is done (see onUnzipFinished). Records of earlier builds say "moved" then.
struct UpdateRecord
{
    QString package;
    QString version;
    QString state;
};

bool writeRecord(const UpdateRecord &record)
{
    QByteArray text = "package " + record.package.toUtf8() + '\n';
    if (!record.version.isEmpty())
        text += "version " + record.version.toUtf8() + '\n';
    if (!record.state.isEmpty())
        text += "state " + record.state.toUtf8() + '\n';
    const QString path = rootFile(kRecordFile);
    // Its content on the disk before it takes the name, the name before anything goes on.
    if (!platform::writeRecordFileDurably(native(path), text.toStdString()) || !syncRoot()) {
        qWarning() << "UpdateObject: cannot record the update under way in" << path;
        return false;
    }
    return true;
}

std::optional<UpdateRecord> readRecord()
{
    std::string content;
    const platform::RecordRead read = platform::readRecordFile(native(rootFile(kRecordFile)), kRecordReadLimit, &content);
    if (read == platform::RecordRead::Missing)
        return std::nullopt;
    UpdateRecord record;
    if (read != platform::RecordRead::Ok)
        qWarning() << "UpdateObject: the record of an update under way is unreadable; undoing what it may have left";
    for (const QByteArray &line : QByteArray::fromStdString(content).split('\n')) {
        const int blank = line.indexOf(' ');
        const QByteArray key = line.left(blank);
        const QString value = QString::fromUtf8(line.mid(blank + 1));
        if (blank <= 0)
            continue;
        if (key == "package")
            record.package = value;
        else if (key == "version")
            record.version = value;
        else if (key == "state")
            record.state = value;
    }
    return record;
}

void clearRecord()
{
    const QString path = rootFile(kRecordFile);
    if (QFileInfo(path).isDir())
        return;
    QFile::remove(path);
    syncRoot();
}

// The downloaded package and its partial file, by the name the update gave them.
void removePackage(const QString &name)
{
    if (!UpdateObject::isSafePackageName(name))
        return;
    for (const QString &path : {rootFile(name), rootFile(name) + QStringLiteral(".tmp")}) {
        const QFileInfo info(path);
        if ((info.isSymLink() || info.isFile()) && QFile::remove(path))
            qInfo() << "UpdateObject: removed" << path;
    }
}

// Removes a version directory the update moved in: renamed out of the version names first,
// so that a removal cut short leaves nothing the bootstrapper would start. Only a real
// directory holding a kestrun, and never the running one.
void removeVersionDir(const QString &version)
{
    if (!isVersionName(version))
        return;
    const QString path = rootFile(version);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir() || QDir::cleanPath(path) == QDir::cleanPath(qCommon::appDirPath())
        || QFileInfo(path + QLatin1Char('/') + programName()).isSymLink()
        || !QFileInfo(path + QLatin1Char('/') + programName()).isFile())
        return;
    // Marked as the launcher's own and renamed first, as the bootstrapper does; a folder of
    // the player's standing under the new name stays, and so does this version then.
    int error = 0;
    if (!platform::removeVersionDirectory(native(qCommon::rootDirPath()), version.toStdString(),
                                          "update-removing-version", &error))
        qWarning() << "UpdateObject: cannot remove all of" << path << ":" << qt_error_string(error);
}

// A backup this program made: a regular file (a link or a directory there is not ours).
bool isOwnBackup(const QString &path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}

// Puts every backup back by renaming it over its root file (never removing the file
// first, so the name is never empty); the number put back.
int restoreBackups()
{
    int restored = 0;
    for (const QString &name : UpdateObject::launcherRootFiles()) {
        const QString path = rootFile(name);
        if (!isOwnBackup(path + kBackupSuffix))
            continue;
        int error = 0;
        if (platform::renameEntry(native(path + kBackupSuffix), native(path), true, &error)) {
            ++restored;
            platform::stopPoint("update-restored-backup");
        } else {
            qWarning() << "UpdateObject: cannot move back" << path + kBackupSuffix << ":" << qt_error_string(error);
        }
    }
    syncRoot();
    return restored;
}

void removeBackups()
{
    for (const QString &name : UpdateObject::launcherRootFiles()) {
        const QString backup = rootFile(name) + kBackupSuffix;
        if (isOwnBackup(backup))
            QFile::remove(backup);
    }
    syncRoot();
}

void removePin()
{
    const QFileInfo pin(rootFile(kPinFile));
    if ((pin.isSymLink() || pin.isFile()) && QFile::remove(pin.filePath()))
        syncRoot();
}

// Writes the pin, its content on the disk before it takes the name and the name on the disk
// before this returns true.
bool writePin(const QString &version)
{
    const QString pin = rootFile(kPinFile);
    if (platform::writeRecordFileDurably(native(pin), version.toStdString()) && syncRoot())
        return true;
    qWarning() << "UpdateObject: cannot write the pin" << pin << "naming" << version;
    return false;
}

// Whether the pin names this version: the update that brought it is done.
bool pinNames(const QString &version)
{
    std::string content;
    if (!isVersionName(version)
        || platform::readRecordFile(native(rootFile(kPinFile)), kRecordReadLimit, &content) != platform::RecordRead::Ok)
        return false;
    return QString::fromUtf8(QByteArray::fromStdString(content)).trimmed() == version;
}

// Undoes a move into the root: the root files come back (each renamed over the package's),
// the version directory moved in goes, then the backups and the pin. The record goes last,
// by the caller.
int undoMove(const QString &version)
{
    const int restored = restoreBackups();
    removeVersionDir(version);
    removeBackups();
    removePin();
    return restored;
}

// Finishes an update that is done: the backups go, then the record, and the pin last (a
// record without the pin would be read as an update to undo).
void finishMove()
{
    removeBackups();
    clearRecord();
    platform::stopPoint("update-cleared");
    removePin();
}

// What the extracted package may bring: the root files (plain, non-empty files, the
// bootstrapper executable) and one version directory that the root does not have, newer
// than the running version, whose kestrun can be started. Anything else that looks like a
// version refuses the whole package; other entries are refused one by one (logged, left
// in the extraction folder). The reason a package is refused, empty when it is fine.
QString examinePackage(const QString &scratchDir, QString *version, QStringList *rootFiles)
{
    const QStringList known = UpdateObject::launcherRootFiles();
    const QString bootstrapper = known.constFirst();
    const QFileInfoList entries =
        QDir(scratchDir).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (known.contains(name)) {
            if (entry.isSymLink() || !entry.isFile() || entry.size() == 0)
                return name + QStringLiteral(": no plain file with content");
            if (name == bootstrapper && !isStartableProgram(entry.filePath()))
                return name + QStringLiteral(": cannot be started");
            rootFiles->append(name);
        } else if (looksLikeVersion(name)) {
            if (!version->isEmpty())
                return QStringLiteral("more than one version: ") + *version + QStringLiteral(", ") + name;
            *version = name;
        } else {
            qWarning() << "UpdateObject: refused package entry" << name;
        }
    }
    if (!rootFiles->contains(bootstrapper))
        return QStringLiteral("no ") + bootstrapper;
    if (version->isEmpty())
        return QStringLiteral("no version directory");
    const QFileInfo dir(scratchDir + QLatin1Char('/') + *version);
    const QFileInfo target(rootFile(*version));
    const auto running = launcherversion::parseVersionName(QFileInfo(qCommon::appDirPath()).fileName().toStdString());
    const auto brought = launcherversion::parseVersionName(version->toStdString());
    if (!brought || dir.isSymLink() || !dir.isDir())
        return *version + QStringLiteral(": no version directory");
    if (target.exists() || target.isSymLink())
        return *version + QStringLiteral(": the root has it already");
    if (running && !(*running < *brought))
        return *version + QStringLiteral(": not newer than the running version");
    const QString program = dir.filePath() + QLatin1Char('/') + programName();
    if (!isStartableProgram(program))
        return program + QStringLiteral(": missing or cannot be started");
    return QString();
}

} // namespace

UpdateObject::UpdateObject(QObject *parent) : QObject(parent)
{
    RootContext::instance()->setContextProperty(QStringLiteral("updateObject"), this);
}

UpdateObject::~UpdateObject() = default;

void UpdateObject::setUpdateStep(UpdateStep::Type step)
{
    if (m_updateStep == step)
        return;
    m_updateStep = step;
    emit updateStepChanged();
}

void UpdateObject::setProgressValue(double value)
{
    if (m_progressValue == value)
        return;
    m_progressValue = value;
    emit progressValueChanged();
}

void UpdateObject::setSpeedText(const QString &text)
{
    if (m_speedText == text)
        return;
    m_speedText = text;
    emit speedTextChanged();
}

void UpdateObject::setProgressText(const QString &text)
{
    if (m_progressText == text)
        return;
    m_progressText = text;
    emit progressTextChanged();
}

void UpdateObject::setDownloadBytesText(const QString &text)
{
    if (m_downloadBytesText == text)
        return;
    m_downloadBytesText = text;
    emit downloadBytesTextChanged();
}

void UpdateObject::setContentMsgText(const QString &text)
{
    if (m_contentMsgText == text)
        return;
    m_contentMsgText = text;
    emit contentMsgTextChanged();
}

void UpdateObject::receiveLauncherPKGInfo(const QString &fileUrl, const QString &md5)
{
    m_packageUrl = fileUrl;
    m_packageMd5 = md5;
}

void UpdateObject::startStoredDownload()
{
    beginToDownload(m_packageUrl);
}

QStringList UpdateObject::launcherRootFiles()
{
    // The libraries keep their Windows names: a root without them simply has none to move.
    return {QString::fromStdString(platform::programFileName("launcher.exe")), QStringLiteral("msvcp140.dll"),
            QStringLiteral("vcruntime140.dll"), QStringLiteral("vcruntime140_1.dll")};
}

bool UpdateObject::isSafePackageName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    QStringList reserved = launcherRootFiles();
    reserved << QStringLiteral("launcher.exe") << kPinFile << kScratchDir << kRecordFile;
    // The partial download is the name with ".tmp": that must be no reserved name either.
    for (const QString &candidate : {name, name + QStringLiteral(".tmp")}) {
        for (const QString &file : reserved) {
            if (candidate.compare(file, Qt::CaseInsensitive) == 0)
                return false;
        }
    }
    if (name.endsWith(kBackupSuffix, Qt::CaseInsensitive) || name.endsWith(kRemovingSuffix, Qt::CaseInsensitive)
        || looksLikeVersion(name))
        return false;
    // Nor any directory of the root (a version directory by another spelling, the game's).
    return !QFileInfo(rootFile(name)).isDir();
}

void UpdateObject::applyDownloadProgress(qint64 received, qint64 total)
{
    if (total == 0)
        return;
    const float ratio = float(received) / float(total);
    setProgressValue(QString::number(ratio, 'f', 4).toDouble());
    setProgressText(QString::number(float(received) * 100.0f / float(total), 'f', 0) + QLatin1Char('%'));
    setDownloadBytesText(QStringLiteral("%1 / %2").arg(qCommon::formatByteSize(received), qCommon::formatByteSize(total)));
}

void UpdateObject::applyExtractProgress(int percent)
{
    if (percent < 0 || percent > 100)
        return;
    // Extraction fills the bar to 95%; the final step completes it.
    const double shown = percent * 0.95;
    setProgressValue(shown / 100.0);
    setProgressText(QString::number(shown, 'g', 6) + QLatin1Char('%'));
    qInfo() << "UpdateObject uncompressed progress" << percent;
}

void UpdateObject::beginToDownload(const QString &url)
{
    const QString name = QUrl(url).fileName(QUrl::FullyDecoded);
    if (!isSafePackageName(name)) {
        // The name comes from outside: it must not replace or escape the launcher root.
        qWarning() << "UpdateObject beginToDownload: refused package name" << name;
        tallyhub::ins()->report(QStringLiteral("downloadforlauncher"), -1, QString());
        BeginToRetryMsg(uiText("Launcher Download Failed"));
        return;
    }
    // Recorded before the package reaches the root, so that the next start removes what a
    // kill leaves of it.
    if (!writeRecord(UpdateRecord{name, QString(), QString()})) {
        tallyhub::ins()->report(QStringLiteral("downloadforlauncher"), -1, QString());
        BeginToRetryMsg(uiText("Launcher Download Failed"));
        return;
    }
    const QString savePath = rootFile(name);
    removePackage(name);
    m_savePath = savePath;

    setProgressValue(0.0);
    setProgressText(QStringLiteral("0%"));
    setSpeedText(QString());
    setDownloadBytesText(QString());
    setUpdateStep(UpdateStep::Downloading);

    qRequest::download(
        url, savePath, this,
        [this](int code, const QString &, const QString &text) { onDownloadFinished(code, text); },
        [this](const QString &, qint64 received, qint64 total) {
            if (received > 0)
                platform::stopPoint("update-downloading");
            applyDownloadProgress(received, total);
        },
        [this](const QString &, qint64 bytesPerSecond) { setSpeedText(qCommon::formatSpeed(bytesPerSecond)); });
    tallyhub::ins()->report(QStringLiteral("downloadforlauncher"), 0, QString());
}

void UpdateObject::onDownloadFinished(int code, const QString &savedPath)
{
    if (code == kDownloadCancelled)
        return;
    if (code == wirelane::CodeSuccess) {
        tallyhub::ins()->report(QStringLiteral("downloadforlauncherover"), 0, QString());
        beginToVerify(savedPath);
        return;
    }
    qWarning() << "UpdateObject download failed:" << code << savedPath;
    tallyhub::ins()->report(QStringLiteral("downloadforlauncher"), -1, QString());
    // A partial package is not kept in the launcher root; the next try starts afresh.
    failUpdate(uiText("Launcher Download Failed"));
}

void UpdateObject::beginToVerify(const QString &file)
{
    setUpdateStep(UpdateStep::Verifying);
    platform::stopPoint("update-checking");
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher] {
        const QString digest = watcher->result();
        watcher->deleteLater();
        // The MD5 of the check's answer is mandatory: an empty one matches nothing.
        if (digest.isEmpty() || digest.compare(m_packageMd5.trimmed(), Qt::CaseInsensitive) != 0) {
            qWarning() << "UpdateObject beginToVerify: md5 failed.";
            failUpdate(uiText("Launcher Verify Failed"));
            return;
        }
        qInfo() << "UpdateObject beginToVerify: md5 success.";
        beginToUnzip(m_savePath);
    });
    watcher->setFuture(QtConcurrent::run(&qCommon::fileMd5, file));
}

void UpdateObject::beginToUnzip(const QString &file)
{
    // The root is not touched while the package is extracted: it all goes into a folder of
    // its own, and nothing moves on before it is complete and checked.
    const QString outDir = rootFile(kScratchDir);
    if (!removeScratch() || !QDir().mkpath(outDir)) {
        qWarning() << "UpdateObject beginToUnzip: cannot make the extraction folder" << outDir;
        failUpdate(uiText("Launcher Verify Failed"));
        return;
    }
    setProgressText(QStringLiteral("0%"));
    setProgressValue(0.0);
    qCommon::unCompressed(
        file, outDir, this,
        [this, file](int exitCode, QProcess::ExitStatus status) { onUnzipFinished(file, exitCode, int(status)); },
        [this](int percent) { applyExtractProgress(percent); });
    // The extractor runs now, writing into the extraction folder.
    platform::stopPoint("update-extracting");
}

void UpdateObject::failUpdate(const QString &msg)
{
    removeScratch();
    if (!m_savePath.isEmpty())
        removePackage(QFileInfo(m_savePath).fileName());
    clearRecord();
    BeginToRetryMsg(msg);
}

void UpdateObject::onUnzipFinished(const QString &file, int exitCode, int exitStatus)
{
    QFile::remove(file);
    if (exitCode != 0 || exitStatus != QProcess::NormalExit) {
        qInfo() << "UpdateObject uncompressed failed. Retry..." << exitCode << exitStatus;
        failUpdate(uiText("Launcher Verify Failed"));
        return;
    }
    qInfo() << "UpdateObject uncompressed success." << exitCode << exitStatus;
    platform::stopPoint("update-extracted");

    const QString scratch = rootFile(kScratchDir);
    QString version;
    QStringList rootFiles;
    const QString refused = examinePackage(scratch, &version, &rootFiles);
    if (!refused.isEmpty()) {
        // Finishing now could leave a root that starts nothing: the running version stays.
        qWarning() << "UpdateObject: the package is refused:" << refused;
        failUpdate(uiText("Launcher Verify Failed"));
        return;
    }
    const QString newDir = scratch + QLatin1Char('/') + version;

    // The resource pack the running version uses goes on in the new version, in place of
    // one the package brought.
    QFile::remove(newDir + QLatin1Char('/') + kResourcePack);
    const QString pack = qCommon::appDirPath() + QLatin1Char('/') + kResourcePack;
    if (QFileInfo(pack).isFile() && !QFile::copy(pack, newDir + QLatin1Char('/') + kResourcePack)) {
        qWarning() << "UpdateObject: cannot carry the resource pack over to" << version;
        failUpdate(uiText("Launcher Verify Failed"));
        return;
    }
    // Complete on the disk before any of it counts.
    int error = 0;
    if (!platform::syncTree(native(scratch), &error)) {
        qWarning() << "UpdateObject: cannot flush the extracted package:" << qt_error_string(error);
        failUpdate(uiText("Launcher Verify Failed"));
        return;
    }

    const UpdateRecord record{QFileInfo(m_savePath).fileName(), version, QStringLiteral("moving")};
    // The pin keeps the bootstrapper on the running version until the update is complete.
    if (!writeRecord(record) || !writePin(qCommon::launcherVersion())) {
        qWarning() << "UpdateObject: cannot pin the running version.";
        removePin();
        failUpdate(uiText("Launcher Verify Failed"));
        return;
    }
    platform::stopPoint("update-pinned");

    // Each root file the package replaces keeps its previous copy under a second name.
    for (const QString &name : qAsConst(rootFiles)) {
        const QString path = rootFile(name);
        const QString backup = path + kBackupSuffix;
        const QFileInfo current(path);
        if (!current.exists() && !current.isSymLink())
            continue;
        const QFileInfo old(backup);
        bool ok = !current.isSymLink() && current.isFile();
        if (ok && (old.exists() || old.isSymLink()))
            ok = isOwnBackup(backup) && QFile::remove(backup);
        ok = ok && platform::linkOrCopyFile(native(path), native(backup), &error);
        if (!ok) {
            qWarning() << "UpdateObject: cannot back up" << path << "as" << backup;
            removeBackups();
            removePin();
            failUpdate(uiText("Launcher Verify Failed"));
            return;
        }
    }
    syncRoot();
    platform::stopPoint("update-backed-up");

    // The new version directory first, then each root file renamed over its old copy.
    bool moved = platform::renameEntry(native(newDir), native(rootFile(version)), false, &error);
    if (moved)
        platform::stopPoint("update-moved-version");
    for (const QString &name : qAsConst(rootFiles)) {
        if (!moved)
            break;
        moved = platform::renameEntry(native(scratch + QLatin1Char('/') + name), native(rootFile(name)), true, &error);
        if (moved)
            platform::stopPoint(("update-moved-" + name.toStdString()).c_str());
    }
    if (!moved || !syncRoot() || !platform::syncDirectory(native(rootFile(version)), &error)) {
        qWarning() << "UpdateObject: the move into the launcher root failed:" << qt_error_string(error);
        undoMove(version);
        failUpdate(uiText("Launcher Verify Failed"));
        return;
    }
    removeScratch();

    // Everything is on the disk. The point of no return is one step, the pin turned to the
    // new version: the bootstrapper then starts it, and the restore at the next start
    // finishes the update instead of undoing it. Until that step is on the disk the update
    // is undone, here or at the next start, with the backups that stand until then.
    if (!writePin(version)) {
        qWarning() << "UpdateObject: the update is undone: the pin could not be turned to" << version;
        // Should the pin have taken the new version's name without its flush, it goes back
        // to the running version before anything is undone.
        writePin(qCommon::launcherVersion());
        undoMove(version);
        failUpdate(uiText("Launcher Verify Failed"));
        return;
    }
    platform::stopPoint("update-moved");
    finishMove();
    platform::stopPoint("update-unpinned");
    beginToFinal(true, uiText("Version Update Successful"), version);
}

void UpdateObject::beginToFinal(bool success, const QString &msg, const QString &newVersion)
{
    if (success) {
        setProgressValue(1.0);
        setProgressText(QStringLiteral("100%"));
    }
    setContentMsgText(msg);
    setUpdateStep(UpdateStep::Finish);
    tallyhub::VersionInfo info = tallyhub::ins().curVersionInfo();
    info.launcherversion = newVersion;
    tallyhub::ins().resetVersionInfo(info);
}

void UpdateObject::BeginToRetryMsg(const QString &msg)
{
    setProgressValue(1.0);
    setProgressText(QStringLiteral("100%"));
    setContentMsgText(msg);
    setUpdateStep(UpdateStep::Retry);
}

void UpdateObject::beginToRestart()
{
    qCommon::restartThroughBootstrapper();
    QCoreApplication::exit(0);
}

bool UpdateObject::restoreInterruptedUpdate()
{
    if (QFileInfo::exists(rootFile(kScratchDir)) && removeScratch())
        qWarning() << "UpdateObject: removed the extraction folder of an interrupted launcher update.";
    const std::optional<UpdateRecord> record = readRecord();
    if (!record)
        return false;  // no update under way: a ".bak" there is not the update's
    platform::stopPoint("restore-start");
    qWarning() << "UpdateObject: a launcher update was ended on its way; package" << record->package << "version"
                << record->version << "state" << record->state;
    removePackage(record->package);
    int restored = 0;
    if (pinNames(record->version) || record->state == QLatin1String("moved")) {
        // The update was done (the pin names the new version, or an earlier build recorded
        // it as "moved"), the new version complete on the disk: it is finished.
        finishMove();
    } else {
        restored = undoMove(record->version);
        clearRecord();
    }
    if (restored > 0)
        qWarning() << "UpdateObject: restored root files of the interrupted launcher update:" << restored;
    return restored > 0;
}

void registerUpdateTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<UpdateStep>("com.ui", 1, 0, "UpdateStep");
    qRegisterMetaType<UpdateStep::Type>("UpdateStep::Type");
    qRegisterMetaType<UpdateObject *>("UpdateObject*");
}

#include "update/update-object.h"

#include "common/common-archive.h"
#include "common/common-files.h"
#include "common/common-format.h"
#include "common/common-path.h"
#include "common/common-process.h"
#include "common/config/app-config.h"
#include "common/request/http-helper.h"
#include "common/ui/root-context.h"

#include <platform/program-names.h>
#include <platform/remove-tree.h>
#include <platform/version-order.h>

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

namespace {

const QString kPinFile = QStringLiteral("version.txt");
const QString kBackupSuffix = QStringLiteral(".bak");
const QString kResourcePack = QStringLiteral("exresource.rcc");
constexpr int kDownloadCancelled = wirelane::CodeCancelled;

QString uiText(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

bool isVersionName(const QString &name)
{
    return launcherversion::isVersionName(name.toStdString());
}

QString rootFile(const QString &name)
{
    return qCommon::rootDirPath() + QLatin1Char('/') + name;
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
        if (!platform::removeDirectoryTree(scratch.toStdString(), &error)) {
            qWarning() << "UpdateObject: cannot remove all of" << scratch << ":" << qt_error_string(error);
            return false;
        }
    }
    return true;
}

// Moves what a launcher update may bring from the extraction folder into the root: the
// root files (plain files) and version directories that the root does not have yet (real
// directories). Everything else the package holds is refused, logged and removed with the
// folder: nothing of it reaches the game's or the player's files.
void moveUpdateEntries()
{
    const QDir scratch(rootFile(kScratchDir));
    const QStringList rootFiles = UpdateObject::launcherRootFiles();
    const QFileInfoList entries = scratch.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const QString target = rootFile(name);
        const bool isRootFile = rootFiles.contains(name) && entry.isFile() && !entry.isSymLink();
        const bool newVersion = isVersionName(name) && entry.isDir() && !entry.isSymLink()
                                && !QFileInfo(target).exists() && !QFileInfo(target).isSymLink();
        if (!isRootFile && !newVersion) {
            qWarning() << "UpdateObject: refused package entry" << name;
            continue;
        }
        // A root file's earlier copy is its backup by now; one still there is replaced.
        if (isRootFile)
            QFile::remove(target);
        if (!QFile::rename(entry.filePath(), target))
            qWarning() << "UpdateObject: cannot move" << name << "into the launcher root";
    }
}

// The newest version directory of the root when it is another one than the running
// version's; empty otherwise (the package brought no newer version). A link is no version
// directory: the bootstrapper never starts one, and nothing is written through it.
QString newerVersionDir()
{
    const QString newest = QDir::cleanPath(qCommon::latestVersionDirPath());
    const QFileInfo info(newest);
    if (newest.isEmpty() || info.isSymLink() || !isVersionName(info.fileName())
        || QDir::cleanPath(info.absolutePath()) != qCommon::rootDirPath() || newest == qCommon::appDirPath())
        return QString();
    return newest;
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
    reserved << QStringLiteral("launcher.exe") << kPinFile << kScratchDir;
    for (const QString &file : reserved) {
        if (name.compare(file, Qt::CaseInsensitive) == 0)
            return false;
    }
    if (name.endsWith(kBackupSuffix, Qt::CaseInsensitive) || isVersionName(name))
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
    const QString savePath = rootFile(name);
    QFile::remove(savePath);
    QFile::remove(savePath + QStringLiteral(".tmp"));
    m_savePath = savePath;

    setProgressValue(0.0);
    setProgressText(QStringLiteral("0%"));
    setSpeedText(QString());
    setDownloadBytesText(QString());
    setUpdateStep(UpdateStep::Downloading);

    qRequest::download(
        url, savePath, this,
        [this](int code, const QString &, const QString &text) { onDownloadFinished(code, text); },
        [this](const QString &, qint64 received, qint64 total) { applyDownloadProgress(received, total); },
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
    QFile::remove(m_savePath + QStringLiteral(".tmp"));
    BeginToRetryMsg(uiText("Launcher Download Failed"));
}

void UpdateObject::beginToVerify(const QString &file)
{
    setUpdateStep(UpdateStep::Verifying);
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, file] {
        const QString digest = watcher->result();
        watcher->deleteLater();
        // The MD5 of the check's answer is mandatory: an empty one matches nothing.
        if (digest.isEmpty() || digest.compare(m_packageMd5.trimmed(), Qt::CaseInsensitive) != 0) {
            qWarning() << "UpdateObject beginToVerify: md5 failed.";
            QFile::remove(file);
            BeginToRetryMsg(uiText("Launcher Verify Failed"));
            return;
        }
        qInfo() << "UpdateObject beginToVerify: md5 success.";
        beginToUnzip(file);
    });
    watcher->setFuture(QtConcurrent::run(&qCommon::fileMd5, file));
}

void UpdateObject::beginToUnzip(const QString &file)
{
    const QString outDir = rootFile(kScratchDir);
    if (!removeScratch() || !QDir().mkpath(outDir)) {
        qWarning() << "UpdateObject beginToUnzip: cannot make the extraction folder" << outDir;
        QFile::remove(file);
        BeginToRetryMsg(uiText("Launcher Verify Failed"));
        return;
    }
    if (!backupLauncherFiles(true)) {
        removeScratch();
        qWarning() << "UpdateObject beginToUnzip: cannot pin the running version.";
        QFile::remove(file);
        BeginToRetryMsg(uiText("Launcher Verify Failed"));
        return;
    }
    setProgressText(QStringLiteral("0%"));
    setProgressValue(0.0);
    qCommon::unCompressed(
        file, outDir, this,
        [this, file](int exitCode, QProcess::ExitStatus status) { onUnzipFinished(file, exitCode, int(status)); },
        [this](int percent) { applyExtractProgress(percent); });
}

void UpdateObject::onUnzipFinished(const QString &file, int exitCode, int exitStatus)
{
    QFile::remove(file);
    if (exitCode != 0 || exitStatus != QProcess::NormalExit) {
        removeScratch();
        backupLauncherFiles(false);
        BeginToRetryMsg(uiText("Launcher Verify Failed"));
        qInfo() << "UpdateObject uncompressed failed. Retry..." << exitCode << exitStatus;
        return;
    }
    qInfo() << "UpdateObject uncompressed success." << exitCode << exitStatus;
    moveUpdateEntries();
    removeScratch();
    const QString newer = newerVersionDir();
    const QString missing = missingUpdateFile(newer);
    if (!missing.isEmpty()) {
        // Finishing now would leave a root that starts nothing: the running version stays.
        qWarning() << "UpdateObject: the package lacks what the update needs:" << missing;
        backupLauncherFiles(false);
        BeginToRetryMsg(uiText("Launcher Verify Failed"));
        return;
    }
    restoreUnreplacedRootFiles();
    carryResourcePackOver();
    removeLauncherBackup();
    const QString newVersion = QFileInfo(newer.isEmpty() ? qCommon::appDirPath() : newer).fileName();
    beginToFinal(true, uiText("Version Update Successful"), newVersion);
}

// The first file that a finished update needs and the extracted package did not bring: the
// bootstrapper at the top of the root and a newer version directory with its kestrun (real
// files, no links). Empty when everything is there.
QString UpdateObject::missingUpdateFile(const QString &newerDir)
{
    if (newerDir.isEmpty())
        return QStringLiteral("a newer version directory");
    const QString kestrun = newerDir + QLatin1Char('/') + QString::fromStdString(platform::programFileName("kestrun.exe"));
    const QString bootstrapper = rootFile(launcherRootFiles().constFirst());
    for (const QString &path : {bootstrapper, kestrun}) {
        const QFileInfo info(path);
        if (info.isSymLink() || !info.isFile())
            return path;
    }
    return QString();
}

// A root file the package brought no replacement for comes back from its backup.
void UpdateObject::restoreUnreplacedRootFiles()
{
    for (const QString &name : launcherRootFiles()) {
        const QString path = rootFile(name);
        const QFileInfo file(path);
        if (file.exists() || file.isSymLink() || !QFileInfo::exists(path + kBackupSuffix))
            continue;
        if (QFile::rename(path + kBackupSuffix, path))
            qInfo() << "UpdateObject: the package brought no" << name << "; the previous one stays.";
        else
            qWarning() << "UpdateObject: cannot restore" << path;
    }
}

// The resource pack the running version uses goes on in the new version, in place of one
// the package brought. Without a newer directory the running version's own pack stays.
void UpdateObject::carryResourcePackOver()
{
    const QString newer = newerVersionDir();
    if (newer.isEmpty()) {
        qWarning() << "UpdateObject: the package brought no newer version directory.";
        return;
    }
    QFile::remove(newer + QLatin1Char('/') + kResourcePack);
    QFile::copy(qCommon::appDirPath() + QLatin1Char('/') + kResourcePack, newer + QLatin1Char('/') + kResourcePack);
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

bool UpdateObject::backupLauncherFiles(bool backup)
{
    if (!backup) {
        restoreBackups();
        return true;
    }

    // The pin keeps the bootstrapper on the running version until the update is complete.
    if (!qCommon::writeRecordFile(rootFile(kPinFile), qCommon::launcherVersion().toUtf8()))
        return false;
    for (const QString &name : launcherRootFiles()) {
        const QString path = rootFile(name);
        // An older backup gives way only to a file that takes its place.
        if (!QFileInfo::exists(path))
            continue;
        QFile::remove(path + kBackupSuffix);
        QFile::rename(path, path + kBackupSuffix);
    }
    return true;
}

int UpdateObject::restoreBackups()
{
    int restored = 0;
    for (const QString &name : launcherRootFiles()) {
        const QString path = rootFile(name);
        // Without a backup the file was never moved: it stays as it is. Only a backup this
        // program made, a plain file, is moved back; a link there is left alone.
        const QFileInfo backup(path + kBackupSuffix);
        if (!backup.exists() || backup.isSymLink() || !backup.isFile())
            continue;
        QFile::remove(path);
        if (QFile::rename(path + kBackupSuffix, path))
            ++restored;
        else
            qWarning() << "UpdateObject: cannot move back" << backup.filePath();
    }
    return restored;
}

bool UpdateObject::restoreInterruptedUpdate()
{
    // A finished update removes every backup and a failed one moves them back: a backup
    // found at start was left by an update that was ended on its way. Its root files
    // (a bootstrapper missing, or one from the unfinished package) give way to the backups;
    // the pin, when there, keeps the bootstrapper on this version, which then removes the
    // partly written version directory.
    if (QFileInfo::exists(rootFile(kScratchDir)) && removeScratch())
        qWarning() << "UpdateObject: removed the extraction folder of an interrupted launcher update.";
    const int restored = restoreBackups();
    if (restored > 0)
        qWarning() << "UpdateObject: an interrupted launcher update was found; restored root files:" << restored;
    return restored > 0;
}

void UpdateObject::confirmStartToBootstrapper()
{
    const char *variable = launcherversion::kStartConfirmVariable;
    if (qEnvironmentVariableIsEmpty(variable))
        return;
    // Programs this one starts later (the game, the tools) confirm nothing.
    qunsetenv(variable);
    const QString mark = qCommon::appDirPath() + QLatin1Char('/') + QLatin1String(launcherversion::kStartedMark);
    // A link in its place is removed, never written through.
    QFile::remove(mark);
    QFile file(mark);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        qWarning() << "UpdateObject: cannot confirm the start to the bootstrapper:" << mark << file.errorString();
}

void UpdateObject::removeLauncherBackup()
{
    QFile::remove(rootFile(kPinFile));
    for (const QString &name : launcherRootFiles())
        QFile::remove(rootFile(name) + kBackupSuffix);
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

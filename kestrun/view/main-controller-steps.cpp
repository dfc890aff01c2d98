// The install and update road of the task engine: the difference description, the package
// download, its MD5 check, the removal of obsolete files and the extraction, the
// prerequisites, the game's own update run (the hot update, run by HotUpdateRun) and the hand-over of the game
// start to the window. Every step runs while its task is the head of the queue and ends
// with exactly one workResult; results that arrive after a new sync replaced the queue are
// dropped.

#include "view/main-controller.h"

#include "common/config/settings-keys.h"
#include "common/config/app-config.h"
#include "common/common-archive.h"
#include "common/common-files.h"
#include "common/common-format.h"
#include "common/common-guard.h"
#include "common/common-installed.h"
#include "common/common-path.h"
#include "common/common-process.h"
#include "common/common-region.h"
#include "common/global-signals.h"
#include "common/request/http-helper.h"
#include "common/ui/qml-utils.h"
#include "common/request/request-result.h"
#include "common/run-in-pool.h"
#include "dialog/prompt-dialog.h"
#include "game/game-pre-download.h"
#include "game/hot-update-run.h"

#include <wirelane.h>

#include <tallyhub.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaObject>
#include <QSet>
#include <QStack>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <climits>

namespace {

const qint64 kBytesPerMb = 1048576;
const int kToastMs = 2000;
// A reply body shown as a toast is cut to this many characters.
const int kToastTextLimit = 200;

QString uiText(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

void report(const QString &event, int actionCode, const QString &extra = QString())
{
    tallyhub::ins().report(event, actionCode, extra);
}

// MB of the services in bytes, 64-bit before the multiplication; nothing for no need.
quint64 megabytesToBytes(int mb)
{
    return mb > 0 ? static_cast<quint64>(mb) * static_cast<quint64>(kBytesPerMb) : 0;
}

} // namespace

// ---- queue bookkeeping --------------------------------------------------------------------

void MainController::setInstallPathPrompt(InstallPathPrompt prompt)
{
    installPathPrompt = std::move(prompt);
}

bool MainController::isCurrentQueue(quint64 generation, const char *what) const
{
    if (generation == queueGeneration)
        return true;
    qWarning() << what << "result of a replaced task queue dropped.";
    return false;
}

int MainController::checkedSpaceCapacity()
{
    qInfo() << "checkedSpaceCapacity start.";
    qint64 total = 0;
    if (taskProgressCountMap.contains(DownLoad)) {
        qInfo() << "checkedSpaceCapacity spaceCapacity:" << gameInfo.unzipSpaceCapacity;
        total += qMax(0, gameInfo.unzipSpaceCapacity);
    }
    if (taskProgressCountMap.contains(PreZipDownload)) {
        const qint64 remaining = PreDownload::readlocalFile().remainingKb();
        qInfo() << "checkedSpaceCapacity preSpaceCapacity:" << remaining;
        total += qMax<qint64>(0, remaining) / 1024;
    }
    if (taskProgressCountMap.contains(HotUpdate) && qCommon::readAssetVersion() < gameInfo.hotfixVersion) {
        qInfo() << "checkedSpaceCapacity patchSpaceCapacity:" << gameInfo.patchSpaceCapacity;
        total += qMax(0, gameInfo.patchSpaceCapacity);
    }
    qInfo() << "checkedSpaceCapacity end.";
    return static_cast<int>(qMin<qint64>(total, INT_MAX));
}

// ---- DownLoadJson: the difference description ---------------------------------------------

void MainController::startDownloadJson()
{
    const QString url = gameInfo.diffUrl;
    if (url.isEmpty()) {
        qWarning() << "json url is empty.";
        doSyncBtnStatus(GameBtn::Status::StartDownload);
        workResult(false);
        return;
    }
    qCommon::makeDirIfNotExists(qCommon::downloadCacheDirPath());
    const quint64 generation = queueGeneration;
    qRequest::content(url, this, [this, generation](int code, QByteArray body) {
        if (isCurrentQueue(generation, "difference description"))
            onDiffDataReply(code, body);
    });
}

void MainController::onDiffDataReply(int code, const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = code == wirelane::CodeSuccess ? QJsonDocument::fromJson(body, &error) : QJsonDocument();
    if (code == wirelane::CodeSuccess && error.error == QJsonParseError::NoError && document.isObject()) {
        qInfo().noquote() << "diffData content:" << qRequest::loggableBody(body);
        gameInfo.fillApkInfo(QJsonValue(document.object()));
        qInfo() << "game package:" << gameInfo.url << "md5:" << gameInfo.md5
                << "unzipSpaceCapacity:" << gameInfo.unzipSpaceCapacity;
        workResult(true);
        return;
    }
    qWarning() << "MainController::startDownloadJson error." << code;
    // A successful answer that is no JSON object is shown as it came, as plain text.
    QString text = code == wirelane::CodeSuccess ? QString::fromUtf8(body) : QStringLiteral("Data format error");
    if (text.size() > kToastTextLimit)
        text = text.left(kToastTextLimit) + QStringLiteral("...");
    QMLCppUtils::instance()->showToast(text, kToastMs);
    doSyncBtnStatus(GameBtn::Status::StartDownload);
    workResult(false);
}

// ---- DownLoad: the package ------------------------------------------------------------------

void MainController::startDownload()
{
    const QString url = gameInfo.url;
    if (url.isEmpty()) {
        qWarning() << "download game url is empty.";
        doSyncBtnStatus(GameBtn::Status::StartDownload);
        workResult(false);
        return;
    }
    const bool ask = qCommon::getConfigBool(qCommon::settings::kDownload, qCommon::settings::kAskGameDir)
                     && qCommon::AppConfig::instance()->appCoreData().gamePathEditable;
    if (ask) {
        if (installPathPrompt) {
            const quint64 generation = queueGeneration;
            installPathPrompt(checkedSpaceCapacity(), this, [this, generation, url](bool accepted) {
                if (isCurrentQueue(generation, "install path"))
                    onInstallPathChosen(accepted, url);
            });
            return;  // the step waits for the answer
        }
        qWarning() << "no install path question available, installing into:" << qCommon::gameDirPath();
    }
    startDownloadEx(url);
}

void MainController::onInstallPathChosen(bool accepted, const QString &url)
{
    if (!accepted) {
        qInfo() << "InstallPathDialog: User unsets the installation path.";
        doSyncBtnStatus(GameBtn::Status::StartDownload);
        workResult(false);
        return;
    }
    // The asker has stored the chosen directory as the game directory already.
    qCommon::setConfigValue(qCommon::settings::kDownload, qCommon::settings::kAskGameDir, false);
    startDownloadEx(url);
}

void MainController::startDownloadEx(const QString &url)
{
    const QString cache = qCommon::downloadCacheDirPath();
    qInfo() << "start check disk space.";
    const bool enough = qCommon::isDiskSpaceEnough(cache, megabytesToBytes(checkedSpaceCapacity()));
    if (!enough) {
        qWarning() << "Insufficient disk space.";
        report(QStringLiteral("downloadforgameover"), -1, QStringLiteral("空间不足"));
        auto *prompt = new PromptDialog(view.data());
        prompt->setContent(uiText("Insufficient Space"));
        prompt->setButtons(uiText("OK"), uiText("Later"));
        prompt->setReportInfo(QStringLiteral("launcher"), QStringLiteral("storagedialog"), QStringLiteral("closebutton"),
                              QStringLiteral("closebutton"), QStringLiteral("closebutton"), QString());
        // The queue waits for the prompt; however it closes, the step fails and the window
        // fetches the game information again.
        const quint64 generation = queueGeneration;
        prompt->exec(this, [this, generation](bool) {
            if (isCurrentQueue(generation, "insufficient space prompt"))
                workResult(false);
            if (view)
                view->syncGameStatus(true);
        });
        return;
    }

    if (view)
        view->setDownloadInfoTipsShow(false);
    zipFilePath.clear();
    if (!qCommon::makeDirIfNotExists(cache)) {
        report(QStringLiteral("downloadforgame"), -1, QStringLiteral("dir path create failed."));
        qWarning() << "dir path create failed." << cache;
        doSyncBtnStatus(GameBtn::Status::StartDownload);
        workResult(false);
        // The player is told: a path no file system takes (a NUL or another control
        // character in it, from a damaged config.ini), or a place that cannot be written.
        const bool control = std::any_of(cache.cbegin(), cache.cend(), [](QChar c) { return c.unicode() < 0x20; });
        auto *prompt = new PromptDialog(view.data());
        prompt->setContent(uiText(control ? "Game Directory Exist Special Char" : "File Write Failed"));
        prompt->setButtons(uiText("OK"), QString());
        prompt->exec(nullptr, nullptr);
        return;
    }
    // The address names the file in the cache; a name that would leave the cache (a
    // separator, "..", a drive), or an address that is no web address, counts as none.
    const QString scheme = QUrl(url).scheme().toLower();
    const QString fileName = PreDownload::zipFileName(url);
    if (fileName.isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qWarning() << "download game url is empty." << "no usable web address of a file:" << url;
        doSyncBtnStatus(GameBtn::Status::StartDownload);
        workResult(false);
        return;
    }
    zipFilePath = cache + QLatin1Char('/') + fileName;
    // A package left complete in the cache (a run ended during its extraction, or the
    // extraction failed) is used again when it is the one described.
    if (QFileInfo(zipFilePath).isFile()) {
        useCachedPackage(url, cache);
        return;
    }
    startPackageDownload(url, cache);
}

void MainController::useCachedPackage(const QString &url, const QString &cacheDir)
{
    const QString zipPath = zipFilePath;
    const QString expected = gameInfo.md5;
    const quint64 generation = queueGeneration;
    qInfo() << "the package is in the download cache already, checking it:" << zipPath;
    qCommon::runInPool(this, [zipPath] { return qCommon::fileMd5(zipPath); }, [=](const QString &digest) {
        if (!isCurrentQueue(generation, "cached package md5"))
            return;
        if (!digest.isEmpty() && digest.compare(expected, Qt::CaseInsensitive) == 0) {
            // Its digest is kept for the check step, which then needs no second read.
            const QFileInfo info(zipPath);
            verifiedPackage = VerifiedPackage{zipPath, info.size(), info.lastModified(), digest};
            qInfo() << "the cached package matches its description; no download:" << zipPath;
            onGameZipDownloaded(wirelane::CodeSuccess, QString(), zipPath, cacheDir);
            return;
        }
        qWarning() << "the cached package does not match its description, downloading it again:" << zipPath;
        if (!QFile::remove(zipPath))
            qWarning() << "could not delete the package:" << zipPath;
        startPackageDownload(url, cacheDir);
    });
    showLocalStepStatus(GameBtn::Status::CheckMd5Started);
}

void MainController::startPackageDownload(const QString &url, const QString &cache)
{
    const quint64 generation = queueGeneration;
    // A partial package from an earlier try holds bytes this download will not see pass:
    // then the check reads the whole file.
    const QString partial = zipFilePath + QStringLiteral(".tmp");
    const bool resumed = QFileInfo(partial).size() > 0;
    dropPackageMd5();
    downloadId = qRequest::download(
        QUrl(url).toString(), zipFilePath, this,
        [this, generation, cache](int code, QString id, QString text) {
            if (code == wirelane::CodeCancelled || isCurrentQueue(generation, "package download"))
                onGameZipDownloaded(code, id, text, cache);
        },
        [this](QString id, qint64 received, qint64 total) { onGameZipProgress(id, received, total); },
        [this](QString id, qint64 bytesPerSecond) { onGameZipSpeed(id, bytesPerSecond); });
    qInfo() << "download game package:" << url << "to:" << zipFilePath << "id:" << downloadId;
    if (resumed)
        qInfo() << "the download continues a partial package; its check reads the whole file:" << partial;
    else
        followPackageDownload(partial, zipFilePath);
    doSyncBtnStatus(GameBtn::Status::DownloadStarted);
    report(QStringLiteral("downloadforgame"), 0);
}

void MainController::followPackageDownload(const QString &partialPath, const QString &zipPath)
{
    packageMd5 = new qCommon::FollowingMd5(partialPath, this);
    packageMd5Target = zipPath;
    connect(packageMd5.data(), &qCommon::FollowingMd5::finished, this, &MainController::onPackageMd5Taken);
}

void MainController::dropPackageMd5()
{
    // Its thread ends with it; what it would still say is no longer wanted.
    if (packageMd5) {
        packageMd5->disconnect(this);
        packageMd5->deleteLater();
    }
    packageMd5.clear();
    const QString zipPath = packageMd5Target;
    packageMd5Target.clear();
    // A check of this queue that waited for it reads the whole file instead.
    if (checkWaitsForMd5) {
        checkWaitsForMd5 = false;
        if (checkWaitsQueue == queueGeneration)
            confirmPackageMd5(zipPath);
    }
}

void MainController::onPackageMd5Taken(const QString &digest, qint64 size)
{
    const QString zipPath = packageMd5Target;
    // Kept only for the very file the download left, as long as it is what was read.
    const bool same = packageMd5 && packageMd5->follows(zipPath);
    const bool waits = checkWaitsForMd5;
    checkWaitsForMd5 = false;
    dropPackageMd5();
    const QFileInfo info(zipPath);
    if (!digest.isEmpty() && same && info.size() == size) {
        verifiedPackage = VerifiedPackage{zipPath, size, info.lastModified(), digest};
        qInfo() << "the package's digest was taken while it downloaded:" << zipPath;
    } else {
        qWarning() << "no digest was taken while the package downloaded; its check reads the whole file:" << zipPath;
    }
    if (waits && isCurrentQueue(checkWaitsQueue, "package md5 taken while downloading"))
        confirmPackageMd5(zipPath);
}

void MainController::onGameZipProgress(const QString &id, qint64 received, qint64 total)
{
    if (packageMd5 && id == downloadId)
        packageMd5->written(received);
    // A cancelled or replaced download no longer speaks for the window.
    if (total == 0 || !view || id != downloadId)
        return;
    view->setProgressValue(qCommon::progressFraction(received, total, qCommon::ProgressForm::FourDecimals));
    view->setRemainingSize(QStringLiteral("%1 / %2").arg(qCommon::formatByteSize(received, 0),
                                                          qCommon::formatByteSize(total, 0)));
}

void MainController::onGameZipSpeed(const QString &id, qint64 bytesPerSecond)
{
    if (!view || id != downloadId)
        return;
    view->setDownloadSpeed(qCommon::formatSpeed(bytesPerSecond));
}

void MainController::onGameZipDownloaded(int code, const QString &id, const QString &filePath, const QString &cacheDir)
{
    if (code == wirelane::CodeSuccess) {
        qInfo() << "download game finished:" << filePath;
        if (packageMd5 && filePath == packageMd5Target)
            packageMd5->finish(QFileInfo(filePath).size());
        else
            dropPackageMd5();
        if (view) {
            view->setDownloadSpeed(QStringLiteral("-"));
            view->setProgressValue(0);
        }
        tallyhub::VersionInfo version = tallyhub::ins().curVersionInfo();
        version.clientversion = QString::number(gameInfo.apkVersion);
        tallyhub::ins().resetVersionInfo(version);
        updateTaskProgressCount(DownLoad);
        workResult(true);
        return;
    }
    dropPackageMd5();
    if (code == wirelane::CodeCancelled) {
        // Cancelled by a pause: the head stays, the resume starts the step again.
        return;
    }

    qInfo() << "download game failed. id:" << id << "code:" << code << filePath;
    if (view) {
        view->setDownloadSpeed(QStringLiteral("-"));
        view->setProgressValue(0);
    }
    // The verdict comes before workResult, which empties the count the need is made of.
    const bool enough = qCommon::isDiskSpaceEnough(cacheDir, megabytesToBytes(checkedSpaceCapacity()));
    if (enough)
        qWarning() << "MainController startDownloadEx error";
    else
        qWarning() << "PreDownload onStartDownload insufficient disk space.";
    report(QStringLiteral("downloadforgameover"), code);
    workResult(false);

    const GameUpdateStatus::Type status = GameUpdateObject::checkGameInfo(gameInfo);
    const std::optional<GameBtn::Status> settled = gameButton::statusForUpdateCheck(status);
    if (status == GameUpdateStatus::NoUpdate)
        qWarning() << "GameUpdateObject::checkGameInfo warning:" << status;
    else if (settled)
        doSyncBtnStatus(*settled);
    if (view)
        view->syncGameStatus(true);

    auto *prompt = new PromptDialog(this);
    prompt->setContent(enough ? RequestResult::downloadErrorText(code)
                              : uiText("Download Failed: Insufficient Storage Space"));
    prompt->setButtons(uiText("OK"), QString());
    prompt->setReportInfo(QStringLiteral("launcher"), QStringLiteral("storagedialog"), QStringLiteral("closebutton"),
                          QStringLiteral("closebutton"), QStringLiteral("closebutton"), QString());
    prompt->exec(nullptr, nullptr);
}

// ---- CheckMd5 -------------------------------------------------------------------------------

void MainController::showCorruptedPrompt(QObject *receiver, std::function<void(bool)> closed)
{
    auto *prompt = new PromptDialog(view.data());
    prompt->setContent(uiText("Resource File Is Corrupted"));
    prompt->setButtons(uiText("OK"), uiText("Later"));
    prompt->exec(receiver, std::move(closed));
}

void MainController::checkFileMd5()
{
    if (zipFilePath.isEmpty()) {
        qWarning() << "unzip file path is empty.";
        doSyncBtnStatus(GameBtn::Status::StartDownload);
        workResult(false);
        return;
    }
    const QString zipPath = zipFilePath;
    showLocalStepStatus(GameBtn::Status::CheckMd5Started);
    qInfo() << "MainView real btnStatus:" << GameBtn::Status::CheckMd5Started;
    if (packageMd5 && packageMd5Target == zipPath) {
        // The digest taken while the package downloaded reads its last bytes still; the
        // check goes on when it comes.
        checkWaitsForMd5 = true;
        checkWaitsQueue = queueGeneration;
        return;
    }
    confirmPackageMd5(zipPath);
}

void MainController::confirmPackageMd5(const QString &zipPath)
{
    // The pool task works on its own copies.
    const QString expected = gameInfo.md5;
    const quint64 generation = queueGeneration;
    const QFileInfo info(zipPath);
    if (verifiedPackage.path == zipPath && verifiedPackage.size == info.size()
        && verifiedPackage.modified == info.lastModified()
        && verifiedPackage.md5.compare(expected, Qt::CaseInsensitive) == 0) {
        // Its digest is known already (found in the cache, or taken while it downloaded)
        // and the file has not changed since.
        onGameZipMd5Checked(verifiedPackage.md5, expected, zipPath);
        return;
    }
    qCommon::runInPool(this, [zipPath] { return qCommon::fileMd5(zipPath); },
                       [this, generation, expected, zipPath](const QString &digest) {
                           if (isCurrentQueue(generation, "package md5"))
                               onGameZipMd5Checked(digest, expected, zipPath);
                       });
}

void MainController::onGameZipMd5Checked(const QString &digest, const QString &expected, const QString &zipPath)
{
    // An unreadable file has no digest and never matches.
    const bool ok = !digest.isEmpty() && digest.compare(expected, Qt::CaseInsensitive) == 0;
    if (ok) {
        qInfo() << "file md5 checked finished.";
    } else {
        report(QStringLiteral("downloadforgameover"), -1, QStringLiteral("md5不匹配"));
        doSyncBtnStatus(GameBtn::Status::StartDownload);
        showCorruptedPrompt(this, [this](bool) {
            if (view)
                view->syncGameStatus(true);
        });
        qWarning() << "file md5 does not match." << "file:" << digest << "expected:" << expected;
        if (QFileInfo::exists(zipPath) && !QFile::remove(zipPath))
            qWarning() << "could not delete the package:" << zipPath;
    }
    workResult(ok);
}

// ---- Uncompress -----------------------------------------------------------------------------

void MainController::startUncompress()
{
    // Without the package there is nothing to extract, and the failure path of the
    // extraction must not run for a file that never was there.
    if (zipFilePath.isEmpty() || !QFileInfo(zipFilePath).isFile()) {
        qWarning() << "unzip file path is empty." << zipFilePath;
        doSyncBtnStatus(GameBtn::Status::StartDownload);
        workResult(false);
        return;
    }
    const QString gameDir = qCommon::gameDirPath();
    qCommon::makeDirIfNotExists(gameDir);

    const QStringList files = gameInfo.cleanupFiles;
    const QStringList dirs = gameInfo.cleanupDirs;
    const QString zipPath = zipFilePath;
    const int apkVersion = gameInfo.apkVersion;
    const quint64 generation = queueGeneration;
    // Names that would leave the game directory are refused by the removal itself. Then the
    // package's entries are recorded as the game's, and 7za gets a scratch folder of its
    // own: the game directory changes only once the extraction has succeeded.
    auto removal = [gameDir, zipPath, files, dirs] {
        if (!files.isEmpty() || !dirs.isEmpty()) {
            qInfo() << "remove obsolete game files:" << files << "directories:" << dirs;
            qCommon::removeFileAndDir(gameDir, files, dirs);
        }
        return qCommon::prepareExtraction(gameDir, zipPath);
    };
    // The removal's own result does not stop the extraction.
    qCommon::runInPool(this, removal,
                       [this, generation, gameDir, zipPath, apkVersion](const qCommon::ExtractionPlan &plan) {
                           if (isCurrentQueue(generation, "obsolete files removal")) {
                               onCleanupFinished(gameDir, zipPath, apkVersion, plan);
                           } else {
                               const QString scratch = plan.scratchDir;
                               qCommon::runInPool(this, [scratch] { qCommon::dropExtraction(scratch); return true; },
                                                  [](bool) {});
                           }
                       });
    showLocalStepStatus(GameBtn::Status::UncompressStarted);
    qInfo() << "MainView real btnStatus:" << GameBtn::Status::UncompressStarted;
}

void MainController::onCleanupFinished(const QString &gameDir, const QString &zipPath, int apkVersion,
                                       const qCommon::ExtractionPlan &plan)
{
    if (plan.scratchDir.isEmpty()) {
        qWarning() << "min game files uncompressed failed." << plan.error;
        report(QStringLiteral("downloadforgameover"), -1, QStringLiteral("解压失败"));
        doSyncBtnStatus(GameBtn::Status::StartDownload);
        workResult(false);
        showCorruptedPrompt(nullptr, nullptr);
        return;
    }
    const quint64 generation = queueGeneration;
    const QString scratch = plan.scratchDir;
    qInfo() << "uncompress game package:" << zipPath << "into:" << gameDir << "by way of:" << scratch;
    qCommon::unCompressed(
        zipPath, scratch, this,
        [this, generation, gameDir, zipPath, apkVersion, scratch](int exitCode, QProcess::ExitStatus status) {
            if (isCurrentQueue(generation, "package extraction"))
                onGameZipUncompressed(exitCode, status, gameDir, zipPath, apkVersion, scratch);
            else
                qCommon::runInPool(this, [scratch] { qCommon::dropExtraction(scratch); return true; }, [](bool) {});
        });
}

void MainController::onGameZipUncompressed(int exitCode, QProcess::ExitStatus exitStatus, const QString &gameDir,
                                           const QString &zipPath, int apkVersion, const QString &scratchDir)
{
    if (exitCode == 0 && exitStatus == QProcess::NormalExit) {
        const quint64 generation = queueGeneration;
        struct Moved
        {
            bool moved = false;
            QStringList errors;
        };
        qCommon::runInPool(
            this,
            [gameDir, scratchDir] {
                Moved result;
                result.moved = qCommon::finishExtraction(gameDir, scratchDir, &result.errors);
                return result;
            },
            [this, generation, gameDir, zipPath, apkVersion](const Moved &result) {
                if (isCurrentQueue(generation, "extracted files move"))
                    onExtractionMovedIn(result.moved, result.errors, gameDir, zipPath, apkVersion);
            });
        return;
    }

    report(QStringLiteral("downloadforgameover"), exitCode, QStringLiteral("解压失败"));
    qInfo() << "min game files uncompressed failed." << exitCode << exitStatus;
    doSyncBtnStatus(GameBtn::Status::StartDownload);
    workResult(false);
    if (exitCode == -1 && exitStatus == QProcess::CrashExit)
        qWarning() << "7za could not be started; the game directory stays as it is:" << gameDir;
    // The checked package stays in the cache, so the next try needs no new download.
    dropFailedExtraction(scratchDir);
}

void MainController::onExtractionMovedIn(bool moved, const QStringList &errors, const QString &gameDir,
                                         const QString &zipPath, int apkVersion)
{
    if (!moved) {
        for (const QString &error : errors)
            qWarning() << "extracted entry not moved into place:" << error;
        report(QStringLiteral("downloadforgameover"), -1, QStringLiteral("解压失败"));
        qInfo() << "min game files uncompressed failed." << "not moved into:" << gameDir;
        doSyncBtnStatus(GameBtn::Status::StartDownload);
        workResult(false);
        showCorruptedPrompt(nullptr, nullptr);
        return;
    }
    report(QStringLiteral("downloadforgameover"), 0);
    qInfo() << "min game files uncompressed success.";
    qCommon::saveGameChannel(gameDir, apkVersion);
    workResult(true);
    // Freeing a package of gigabytes takes the file system a while: a pool thread does
    // it while the next step runs.
    qCommon::runInPool(this, [zipPath] { return QFile::remove(zipPath); }, [zipPath](bool removed) {
        if (!removed)
            qWarning() << "could not delete the package:" << zipPath;
    });
}

void MainController::dropFailedExtraction(const QString &scratchDir)
{
    qInfo() << "解压失败，开始删除最小包资源" << scratchDir;
    qCommon::runInPool(this, [scratchDir] {
        qCommon::dropExtraction(scratchDir);
        return true;
    }, [this](bool) { showCorruptedPrompt(nullptr, nullptr); });
}

// ---- Dependency -----------------------------------------------------------------------------

void MainController::checkDependency()
{
    if (!qCommon::getUEDependencyFlag().isEmpty()) {
        qInfo() << "Dependency Already installed.";
        workResult(true);
        return;
    }
    const QString installer = qCommon::gameDependencyPath();
    const quint64 generation = queueGeneration;
    QObject *context = this;
    qCommon::runInPool(this, [installer, context] { return qCommon::installDependency(installer, context); },
                       [this, generation](bool ok) {
                           if (isCurrentQueue(generation, "dependency installation"))
                               onDependencyInstalled(ok);
                       });
    showLocalStepStatus(GameBtn::Status::DependencyStarted);
    qInfo() << "MainView real btnStatus:" << GameBtn::Status::DependencyStarted;
}

void MainController::onDependencyInstalled(bool ok)
{
    // Tried once per machine: a failed installation is not repeated by later runs.
    qCommon::setUEDependencyFlag();
    workResult(ok);
    qInfo() << "Dependency installed ret:" << ok;
    if (!ok)
        doSyncBtnStatus(GameBtn::Status::StartBackendUpdate);
}

// ---- HotUpdate: the game's update run ---------------------------------------------------------

void MainController::startDownloadPatch()
{
    if (qCommon::readAssetVersion() >= gameInfo.hotfixVersion) {
        qInfo() << "curPatchVersion is already the latest.";
        workResult(false);
        doSyncBtnStatus(GameBtn::Status::Setup);
        return;
    }
    if (!hotUpdate)
        createHotUpdateRun();
    hotUpdateQueue = queueGeneration;
    if (hotUpdate->start() == HotUpdateRun::Start::GameRunning) {
        // The task stays at the head; the button says the game runs, and the run offers
        // the update once the game has ended.
        doSyncBtnStatus(GameBtn::Status::Play);
        return;
    }
    doSyncBtnStatus(GameBtn::Status::BackendUpdateStarted);
}

void MainController::createHotUpdateRun()
{
    hotUpdate = new HotUpdateRun(this);
    connect(hotUpdate, &HotUpdateRun::started, this, [this] {
        if (!view)
            return;
        view->setDownloadSpeed(QStringLiteral("-"));
        view->setRemainingSize(QStringLiteral("-"));
        view->setDownloadInfoTipsShow(true);
    });
    connect(hotUpdate, &HotUpdateRun::spoke, this, [this] {
        if (view)
            view->setDownloadInfoTipsShow(false);
    });
    connect(hotUpdate, &HotUpdateRun::downloading, this, &MainController::onHotUpdateDownloading);
    connect(hotUpdate, &HotUpdateRun::verifying, this, [this](double progress) {
        if (!view)
            return;
        updateTaskProgressCount(HotUpdate);
        doSyncBtnStatus(GameBtn::Status::BackendVerifyStarted);
        view->setDownloadSpeed(QStringLiteral("-"));
        view->setProgressValue(progress);
    });
    connect(hotUpdate, &HotUpdateRun::completed, this, [this] {
        if (view)
            view->setProgressValue(1.0);
    });
    connect(hotUpdate, &HotUpdateRun::gameError, this, [this](const QJsonObject &message) {
        const bool enough =
            qCommon::isDiskSpaceEnough(qCommon::gameDirPath(), megabytesToBytes(checkedSpaceCapacity()));
        doSyncBtnStatus(GameBtn::Status::StartBackendUpdate);
        // The queue and the button are settled before the prompt opens.
        QTimer::singleShot(0, this, [this, message, enough] { showGameErrorDialog(message, enough); });
    });
    connect(hotUpdate, &HotUpdateRun::result, this, [this](bool success) { workResultFor(success, hotUpdateQueue); });
    connect(hotUpdate, &HotUpdateRun::settled, this, &MainController::onHotUpdateSettled);
    connect(hotUpdate, &HotUpdateRun::gameEnded, this, [this] {
        // A sync since has decided the button itself.
        if (hotUpdateQueue == queueGeneration)
            doSyncBtnStatus(GameBtn::Status::StartBackendUpdate);
    });
}

void MainController::onHotUpdateDownloading(double progress, qint64 curSize, qint64 totalSize, qint64 bytesPerSecond)
{
    if (!view)
        return;
    gameInfo.patchSpaceCapacity = static_cast<int>(qBound<qint64>(0, totalSize / kBytesPerMb, INT_MAX));
    if (paused) {
        qWarning() << "game updates have stopped, but messages are still being received.";
        emit GlobalSignals::instance()->sigPauseUpdate(true);
        return;
    }
    view->setProgressValue(progress);
    view->setDownloadSpeed(qCommon::formatSpeed(bytesPerSecond));
    view->setRemainingSize(QStringLiteral("%1 / %2").arg(qCommon::formatByteSize(curSize, 0),
                                                          qCommon::formatByteSize(totalSize, 0)));
}

void MainController::onHotUpdateSettled(bool complete)
{
    if (complete) {
        tallyhub::VersionInfo version = tallyhub::ins().curVersionInfo();
        version.resourceversion = QString::number(gameInfo.hotfixVersion);
        tallyhub::ins().resetVersionInfo(version);
    }
    paused = false;
    doSyncBtnStatus(complete ? GameBtn::Status::Setup : GameBtn::Status::StartBackendUpdate);
}

void MainController::showGameErrorDialog(const QJsonObject &message, bool enough)
{
    auto *prompt = new PromptDialog(view.data());
    const QString codeText = message.contains(QStringLiteral("code"))
                                 ? QString::number(message.value(QStringLiteral("code")).toVariant().toLongLong())
                                 : QString();
    const QString text = QStringLiteral("[%1%2]").arg(codeText, message.value(QStringLiteral("msg")).toString())
                         + uiText(enough ? "File Write Failed" : "Insufficient Space");
    prompt->setContent(text);
    prompt->setButtons(uiText("OK"), uiText("Later"));
    if (!enough) {
        prompt->setReportInfo(QStringLiteral("launcher"), QStringLiteral("storagedialog"), QStringLiteral("closebutton"),
                              QStringLiteral("closebutton"), QStringLiteral("closebutton"), QString());
    }
    prompt->exec(nullptr, nullptr);
}

void MainController::killGameProcess()
{
    HotUpdateRun::killGame();
}

// ---- WaitingPlay ------------------------------------------------------------------------------

void MainController::startSetupGame()
{
    // The window starts the game; the task stays at the head until the next sync with work.
    if (!view)
        return;
    if (!QMetaObject::invokeMethod(view.data(), "onSetupGame", Qt::AutoConnection))
        qWarning() << "the window cannot start the game: no onSetupGame.";
}

// ---- files of the game directory --------------------------------------------------------------

QString MainController::findFileInDir(const QString &dir, const QString &fileName)
{
    if (!QFileInfo(dir).isDir()) {
        qWarning() << "directory is not exist：" << dir;
        return QString();
    }
    QStack<QString> pending;
    pending.push(dir);
    while (!pending.isEmpty()) {
        const QDir current(pending.pop());
        const QFileInfoList entries =
            current.entryInfoList(QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo &entry : entries) {
            if (entry.isFile() && entry.fileName() == fileName) {
                qDebug() << "found filePathDest：" << entry.absoluteFilePath();
                return entry.absoluteFilePath();
            }
            // A linked directory could lead in a circle, or out of the tree.
            if (entry.isDir() && !entry.isSymLink())
                pending.push(entry.absoluteFilePath());
        }
    }
    return QString();
}

void MainController::unIninstallGameACE(const QString &gameDir)
{
    if (!qCommon::isFileExists(gameDir)) {
        qInfo() << "game path is not exist." << gameDir;
        return;
    }
    // The configured anti-cheat setup program first; a search of the tree only without one.
    QString exe;
    const QString configured = qCommon::AppConfig::instance()->gameConfig().aceRelativePath;
    if (!configured.isEmpty()) {
        const QString candidate = QDir::cleanPath(gameDir + QLatin1Char('/') + configured);
        if (qCommon::isSameOrInsideDir(candidate, gameDir) && QFileInfo(candidate).isFile())
            exe = candidate;
    }
    if (exe.isEmpty())
        exe = findFileInDir(gameDir, QStringLiteral("ACE-Setup64.exe"));
    if (exe.isEmpty() || !QFileInfo::exists(exe))
        return;
    const bool started = qCommon::startDetachedProgram(exe, {QStringLiteral("-q")});
    qInfo() << "uninstall ace components..." << started;
}

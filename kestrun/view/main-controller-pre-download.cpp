// The engine's side of the pre-download: at the end of a sync that runs tasks, the
// unfinished work of a pre-downloaded next version goes into the queue ahead of the hot
// update, and the player is told once per pre-download that its progress is kept. Its
// three steps (download, check, extraction of the packages) drive the window's one
// pre-download object, so the record advances the same way whoever does the work.

#include "view/main-controller.h"

#include "common/config/settings-keys.h"
#include "common/config/app-config.h"
#include "common/common-format.h"
#include "common/common-path.h"
#include "common/common-region.h"
#include "common/request/request-result.h"
#include "dialog/prompt-dialog.h"
#include "game/game-pre-download.h"

#include <wirelane.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>

#include <cmath>

namespace {

using qCommon::settings::kDownload;
using qCommon::settings::kNotifyPreDownload;
const qint64 kBytesPerMb = 1048576;

QString uiText(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

// Puts `task` directly before the first `anchor` of the queue (at its end without one).
void insertBefore(QList<MainController::TaskType> &tasks, MainController::TaskType task,
                  MainController::TaskType anchor)
{
    const int at = tasks.indexOf(anchor);
    if (at < 0)
        tasks.append(task);
    else
        tasks.insert(at, task);
}

} // namespace

PreDownload *MainController::preDownloadEngine() const
{
    return view ? view->findChild<PreDownload *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool MainController::checkPreDownload()
{
    PreDownload *preDownload = preDownloadEngine();
    bool result = false;
    if (!preDownload) {
        qWarning() << "startCheckPreDownload error";
    } else if (preDownload->isWorkingOnFiles() || preDownload->currentState() == PreDownload::Downloading
               || preDownload->currentState() == PreDownload::Unzipping) {
        // Its own check or extraction is still running on these packages (a sync hides the
        // button but lets that work end): two extractions of one package must not race.
        qInfo() << "pre-download is busy with its packages, state:" << preDownload->currentState();
    } else {
        result = preDownload->isInsertTask(gameInfo.hotfixVersion);
    }
    qInfo() << "insert a pre-download task:" << result;
    return result;
}

QString MainController::insertPreDownloadTasks(int code)
{
    const PreDownload::PrelocalInfo record = PreDownload::readlocalFile();
    if ((code != GameUpdateStatus::AllUpdateAvailable && code != GameUpdateStatus::PatchUpdateAvailable)
        || !checkPreDownload()) {
        return QString();
    }

    const QString key = QStringLiteral("%1.%2").arg(record.from).arg(record.to);
    const QString saved = qCommon::getConfigString(kDownload, kNotifyPreDownload);
    const bool notify = !key.isEmpty() && key != saved;

    QMutexLocker lock(&tasksMutex);
    for (const PreZipItem &zip : record.zips) {
        if (!zip.downloadfinished)
            insertBefore(tasks, PreZipDownload, HotUpdate);
    }
    for (const PreZipItem &zip : record.zips) {
        if (!zip.finished)
            insertBefore(tasks, PreUncompress, HotUpdate);
    }
    if (tasks.contains(PreUncompress))
        insertBefore(tasks, PreCheckMd5, PreUncompress);
    return notify ? key : QString();
}

void MainController::startQueueAfterPreDownloadNotice(const QString &key)
{
    qCommon::setConfigValue(kDownload, kNotifyPreDownload, key);
    auto *dialog = new PromptDialog(view.data());
    dialog->setContent(QCoreApplication::translate("ui", "Pre-Download Progress Will Be Saved"));
    dialog->setButtons(QCoreApplication::translate("ui", "OK"), QString());
    // OK and the close button both start the queue, unless a newer sync has replaced it
    // meanwhile (that sync started its own queue).
    const quint64 generation = queueGeneration;
    dialog->exec(this, [this, generation](bool) {
        if (generation != queueGeneration) {
            qInfo() << "pre-download notice answered for a replaced queue.";
            return;
        }
        doWorks();
    });
}

// ---- PreZipDownload ---------------------------------------------------------------------

void MainController::failPreDownloadStep(const char *why)
{
    qWarning() << why;
    doSyncBtnStatus(GameBtn::Status::StartBackendUpdate);
    workResult(false);
}

void MainController::startPreDownload()
{
    qInfo() << "startPreDownload start.";
    PreDownload *preDownload = preDownloadEngine();
    if (!preDownload) {
        failPreDownloadStep("startPreDownload error, no pre-download object.");
        return;
    }
    if (view)
        view->setDownloadInfoTipsShow(false);
    // The record as stored now: the task was queued from it.
    PreDownload::localInfo = PreDownload::readlocalFile();
    const QString url = PreDownload::localInfo.nextDownloadUrl();
    if (url.isEmpty()) {
        // Complete already (found in the cache when the record was restored): nothing to
        // fetch, and the check that follows looks at it.
        qInfo() << "startPreDownload nothing left to download.";
        updateTaskProgressCount(PreZipDownload);
        workResult(true);
        return;
    }

    const quint64 generation = queueGeneration;
    preDownloadId = preDownload->downloadZip(
        url, this,
        [this, generation](int code, const QString &id, const QString &) {
            if (code == wirelane::CodeCancelled || isCurrentQueue(generation, "pre-download package download"))
                onPreZipDownloaded(code, id);
        },
        [this](const QString &id, qint64 done, qint64 all) { onPreZipProgress(id, done, all); },
        [this](const QString &id, qint64 bytesPerSecond) { onPreZipSpeed(id, bytesPerSecond); });
    if (preDownloadId.isEmpty()) {
        failPreDownloadStep("MainController startPreDownload error, no usable zip url.");
        return;
    }
    qInfo() << "download pre-download package:" << url << "id:" << preDownloadId;
    doSyncBtnStatus(GameBtn::Status::DownloadStarted);
}

void MainController::onPreZipProgress(const QString &id, qint64 done, qint64 all)
{
    // A cancelled or replaced download no longer speaks for the window.
    if (!view || id != preDownloadId || all <= 0)
        return;
    view->setProgressValue(qCommon::progressFraction(done, all, qCommon::ProgressForm::ThreeDecimalsCut));
    view->setRemainingSize(
        QStringLiteral("%1 / %2").arg(qCommon::formatByteSize(done, 0), qCommon::formatByteSize(all, 0)));
}

void MainController::onPreZipSpeed(const QString &id, qint64 bytesPerSecond)
{
    if (!view || id != preDownloadId)
        return;
    view->setDownloadSpeed(qCommon::formatSpeed(bytesPerSecond));
}

void MainController::onPreZipDownloaded(int code, const QString &id)
{
    if (code == wirelane::CodeCancelled) {
        // Cancelled by a pause: the head stays, the resume starts the step again.
        return;
    }
    if (id == preDownloadId)
        preDownloadId.clear();
    if (code == wirelane::CodeSuccess) {
        // The record has marked the package downloaded and is saved.
        if (view && PreDownload::localInfo.nextDownloadUrl().isEmpty()) {
            view->setDownloadSpeed(QStringLiteral("-"));
            view->setProgressValue(0);
        }
        updateTaskProgressCount(PreZipDownload);
        workResult(true);
        return;
    }

    qWarning() << "download game failed. id:" << id << "code:" << code;
    if (view) {
        view->setDownloadSpeed(QStringLiteral("-"));
        view->setProgressValue(0);
    }
    const quint64 need = quint64(qMax(0, checkedSpaceCapacity())) * quint64(kBytesPerMb);
    const bool enough = qCommon::isDiskSpaceEnough(qCommon::downloadCacheDirPath(), need);
    if (enough)
        qWarning() << "MainController startPreDownload error";
    else
        qWarning() << "MainController startPreDownload insufficient disk space.";
    doSyncBtnStatus(GameBtn::Status::StartBackendUpdate);
    workResult(false);

    auto *prompt = new PromptDialog(this);
    prompt->setContent(enough ? RequestResult::downloadErrorText(code)
                              : uiText("Download Failed: Insufficient Storage Space"));
    prompt->setButtons(uiText("OK"), QString());
    prompt->setReportInfo(QStringLiteral("launcher"), QStringLiteral("storagedialog"), QStringLiteral("closebutton"),
                          QStringLiteral("closebutton"), QStringLiteral("closebutton"), QString());
    prompt->exec(nullptr, nullptr);
}

// ---- PreCheckMd5 --------------------------------------------------------------------------

void MainController::checkPreFileMd5()
{
    PreDownload *preDownload = preDownloadEngine();
    if (!preDownload) {
        failPreDownloadStep("checkPreFileMd5 error, no pre-download object.");
        return;
    }
    PreDownload::localInfo = PreDownload::readlocalFile();
    if (PreDownload::localInfo.unfinishedZipPaths().isEmpty()) {
        failPreDownloadStep("pre unzip file path is empty.");
        return;
    }
    const quint64 generation = queueGeneration;
    preDownload->checkPendingZips(this, [this, generation](const QMap<QString, bool> &mismatches) {
        if (isCurrentQueue(generation, "pre-download md5"))
            onPreZipMd5Checked(mismatches);
    });
    showLocalStepStatus(GameBtn::Status::CheckMd5Started);
}

void MainController::onPreZipMd5Checked(const QMap<QString, bool> &mismatches)
{
    const bool ok = mismatches.isEmpty();
    if (ok) {
        qInfo() << "MainController pre file md5 checked finished.";
    } else {
        // The mismatching packages are deleted and marked to be downloaded again: the next
        // sync with work queues their download.
        showCorruptedPrompt(nullptr, nullptr);
        qWarning() << "MainController pre file md5 does not match." << mismatches.keys();
        doSyncBtnStatus(GameBtn::Status::StartBackendUpdate);
    }
    workResult(ok);
}

// ---- PreUncompress ------------------------------------------------------------------------

void MainController::startPreUncompress()
{
    PreDownload *preDownload = preDownloadEngine();
    if (!preDownload) {
        failPreDownloadStep("startPreUncompress error, no pre-download object.");
        return;
    }
    PreDownload::localInfo = PreDownload::readlocalFile();
    const QString zip = PreDownload::localInfo.unfinishedZipPaths().value(0);
    const quint64 generation = queueGeneration;
    const PreDownload::ZipExtractStart started = preDownload->extractNextZip(
        this, [this, generation](const QString &path, const QString &target, int exitCode,
                                 QProcess::ExitStatus status) {
            if (isCurrentQueue(generation, "pre-download extraction"))
                onPreZipUncompressed(path, target, exitCode, status);
        });
    switch (started) {
    case PreDownload::ZipExtractStart::Started:
        qInfo() << "MainControlle::startPreUncompress uncompressed start:" << zip;
        showLocalStepStatus(GameBtn::Status::UncompressStarted);
        return;
    case PreDownload::ZipExtractStart::NothingPending:
        failPreDownloadStep("startPreUncompress pre unzip file path is empty.");
        return;
    case PreDownload::ZipExtractStart::FileMissing:
    case PreDownload::ZipExtractStart::BadTarget:
        break;
    }
    qWarning() << QStringLiteral("MainController startPreUncompress error, file:%1, exist:%2, targetdir:%3")
                      .arg(zip, qCommon::isFileExists(zip) ? QStringLiteral("true") : QStringLiteral("false"),
                           PreDownload::localInfo.targetdir);
    // A missing package is marked to be downloaded again; a record without a usable
    // target stays as it is.
    failPreDownloadStep(started == PreDownload::ZipExtractStart::BadTarget
                            ? "MainController startPreUncompress error, targetdir is empty or leaves the game directory."
                            : "MainController startPreUncompress error, the package is gone.");
}

void MainController::onPreZipUncompressed(const QString &zip, const QString &target, int exitCode,
                                          QProcess::ExitStatus status)
{
    if (exitCode == 0 && status == QProcess::NormalExit) {
        qInfo() << "MainControlle::startPreUncompress uncompressed success." << exitCode << status << zip;
        if (PreDownload::localInfo.isFinished)
            qInfo() << "MainController PreDownload all files uncompressed success.";
        workResult(true);
        return;
    }
    qInfo() << "MainControlle::startPreUncompress uncompressed failed." << exitCode << status << zip;
    const quint64 need = quint64(qMax(0, checkedSpaceCapacity())) * quint64(kBytesPerMb);
    const bool enough = qCommon::isDiskSpaceEnough(target, need);
    doSyncBtnStatus(GameBtn::Status::StartBackendUpdate);
    workResult(false);
    // The package and the record stay: the next try checks and extracts it again.
    auto *prompt = new PromptDialog(view.data());
    prompt->setContent(uiText(enough ? "Resource File Is Corrupted" : "Insufficient Storage Space"));
    prompt->setButtons(uiText("OK"), uiText("Later"));
    prompt->exec(nullptr, nullptr);
}

// The working steps of the pre-download: the description, the space question, the package
// downloads, pause, the MD5 check and the extraction.

#include "game/game-pre-download.h"

#include "common/common-archive.h"
#include "common/common-format.h"
#include "common/common-number.h"
#include "common/common-path.h"
#include "common/common-region.h"
#include "common/request/http-helper.h"
#include "common/ui/page-name.h"
#include "common/ui/qml-utils.h"
#include "common/request/request-result.h"
#include "common/run-in-pool.h"
#include "dialog/prompt-dialog.h"
#include "dialog/prompt-pre-download-dialog.h"

#include <wirelane.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <cmath>

namespace {

// Drives a pre-download from the fetched description through the space question, the package
// downloads, the MD5 check and the extraction, to a finished or failed state. Each step starts
// asynchronous work whose callback starts the next, while localInfo carries the progress between
// them and is saved as packages complete. downloadZip, checkPendingZips and extractNextZip do the
// work and update the record for whichever receiver asks; the on... methods add the state, texts
// and reports of this object's own run. Downloads and extractions go one package at a time, and
// downloadId tells the current download's answers from late ones.
QString uiText(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

// The space still needed, in KiB, for the disk questions. The description's total can be
// smaller than its packages add up to; what is left then is nothing, not a huge unsigned need.
quint64 neededKb(const PreDownload::PrelocalInfo &info)
{
    // With a total of 1000 and 1500 already downloaded, the record gives -500 and this gives 0.
    return quint64(qMax<qint64>(0, info.remainingKb()));
}

// The way back to a signed number loses nothing, since neededKb comes from a qint64 that is not
// negative.
quint64 neededBytes(const PreDownload::PrelocalInfo &info)
{
    return quint64(qCommon::saturatingMul(qint64(neededKb(info)), 1024));
}

} // namespace

// --- the description -----------------------------------------------------------------

void PreDownload::downloadJson(Status status)
{
    // Held false from the request to its reply, so a second click cannot start another request
    // whose answer would replace the record under a running download.
    if (!canDownloadJson) {
        qWarning() << "downloading json, this click is invalid..";
        return;
    }
    qInfo() << "PreDownload downloadJson pre status:" << status;
    if (preJsonUrl.isEmpty()) {
        qWarning() << "pre json url is empty.";
        setCurrentState(StartDownload);
        reportStartPreDownload(false, QStringLiteral("pre json url is empty."));
        return;
    }
    // The directory is made before the request because the packages named in the reply are stored
    // there.
    qCommon::makeDirIfNotExists(qCommon::downloadCacheDirPath());
    canDownloadJson = false;
    qRequest::content(preJsonUrl, this,
                      [this, status](int code, QByteArray body) { onPreJsonReply(code, body, status); });
}

void PreDownload::onPreJsonReply(int code, const QByteArray &body, Status status)
{
    // Released before the reply is judged, so that a failed attempt can be repeated.
    canDownloadJson = true;

    PrelocalInfo record;
    bool changed = false;
    bool refused = false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (code == wirelane::CodeSuccess && parseError.error == QJsonParseError::NoError && document.isObject()) {
        // Only the `latest` object counts. If it is missing, the record stays without packages and
        // the failure branch below handles it.
        const QJsonObject latest = document.object().value(QStringLiteral("latest")).toObject();
        record = PrelocalInfo::fromJson(QString::fromUtf8(QJsonDocument(latest).toJson(QJsonDocument::Compact)));
        // The url actually asked is stored, whatever the description says, because records are
        // compared by it.
        record.jsonUrl = preJsonUrl;
        record.size = latest.value(QStringLiteral("size")).toString();
        qInfo() << "pre local data content:" << localInfo.toJson();
        if (!record.hasSafeZipNames()) {
            // The package names become files in the download cache: one that is no plain
            // file name would write elsewhere.
            qWarning() << "pre json zip url refused, no plain file name:" << record.toJson();
            // Emptying the record sends the refused description through the same failure branch as
            // an unreadable one; localInfo is untouched.
            record = PrelocalInfo();
            refused = true;
        } else if (record != localInfo) {
            // Saved only when url or versions differ. For the same description the stored record
            // stays, since the fetched one has no progress in it and would cause finished packages
            // to be downloaded again.
            saveFile(record);
            changed = true;
        }
    }

    // Tests the fetched record and not localInfo, so a failed request counts as a failure even if
    // an older record is still stored.
    if (record.zips.isEmpty()) {
        qWarning() << "download pre json error.";
        // A successful answer without usable packages is shown as its own text, since the service
        // may explain itself there; other failures get the fixed message.
        const QString message = (code == wirelane::CodeSuccess && !refused) ? qRequest::loggableBody(body) : QStringLiteral("Data format error");
        QMLCppUtils::instance()->showToast(message, 2000);
        setErrorMsg(message);
        setCurrentState(Failed);
        reportStartPreDownload(false, QStringLiteral("download pre json error."));
        return;
    }
    onCheckSpacePrompt(changed, status);
}

// --- the space question --------------------------------------------------------------

void PreDownload::onCheckSpacePrompt(bool check, Status status)
{
    // Asks only when a new record was saved. Continuing a known one goes straight to the download.
    // The prompt brings the status back through onPromptResult.
    qInfo() << "PreDownload onCheckSpacePrompt pre status:" << status << "check:" << check;
    if (check) {
        promptDialog->exec(neededKb(localInfo), status);
        return;
    }
    onStartDownload(status);
}

void PreDownload::onPromptResult(bool accepted, int status)
{
    qInfo() << "PromptPreDownloadDialog exec ret:" << accepted << status;
    if (accepted) {
        onStartDownload(Status(status));
        return;
    }
    // The record was saved before the question was asked. Removing it makes the next attempt see a
    // new description and ask again; otherwise it would start downloading without consent.
    clearDir();
    reportStartPreDownload(false, QStringLiteral("User Cancel"));
}

// --- downloads -----------------------------------------------------------------------

void PreDownload::onStartDownload(Status status)
{
    // Starts the next missing package, and is called again after each one until none is left. The
    // status passed in is handed on to the callbacks and does not decide the path taken here.
    qInfo() << "PreDownload onStartDownload pre status:" << status << "after status:" << Downloading;
    const QString url = localInfo.nextDownloadUrl();
    // An empty url alone is ambiguous: with packages in the record it leads to the check, without
    // any it falls through to the failure below.
    if (url.isEmpty() && !localInfo.zips.isEmpty()) {
        // Everything is downloaded already (for instance by the update in between).
        qInfo() << "PreDownload onStartDownload nothing left to download";
        onCheckFile(status);
        return;
    }
    const QString savePath = zipLocalPath(url);
    if (savePath.isEmpty()) {
        const QString reason = QStringLiteral("PreDownload onStartDownload error, no usable zip url:%1").arg(url);
        qWarning() << reason;
        // A record whose next package cannot be stored would fail at each attempt, so it is
        // removed and a later start fetches the description afresh.
        clearDir();
        setErrorMsg(uiText("Resources Corrupted Text"));
        setCurrentState(Failed);
        reportStopPreDownload(false, reason);
        return;
    }

    reportStartPreDownload(true);
    setCurrentState(Downloading);

    auto finished = [this, status](int code, const QString &taskId, const QString &path) {
        onDownloadFinished(code, taskId, path, status);
    };
    auto progress = [this](const QString &taskId, qint64 done, qint64 all) {
        // Cancelled downloads may still report; without this test their numbers would overwrite
        // those of the current one.
        if (taskId != downloadId)
            return;
        setProgressValue(qCommon::progressFraction(done, all, qCommon::ProgressForm::ThreeDecimalsCut));
        setRemainingSize(QStringLiteral("%1 / %2").arg(qCommon::formatByteSize(done, 0), qCommon::formatByteSize(all, 0)));
    };
    auto speed = [this](const QString &taskId, qint64 bytesPerSecond) {
        if (taskId == downloadId)
            setDownloadSpeed(qCommon::formatSpeed(bytesPerSecond));
    };
    // Kept for three uses: filtering progress and speed, recognising the final answer, and
    // cancelling on pause.
    downloadId = downloadZip(url, this, finished, progress, speed);
}

// Downloads one package and keeps the record up to date, for this object or another receiver.
// Returns the task id, or an empty string when the url gives no usable file name; in that case no
// callback follows.
QString PreDownload::downloadZip(const QString &url, QObject *receiver, ZipFinished finished, ZipProgress progress,
                                 ZipSpeed speed)
{
    const QString savePath = zipLocalPath(url);
    if (savePath.isEmpty())
        return QString();
    qCommon::makeDirIfNotExists(qCommon::downloadCacheDirPath());

    // Progress over all packages from the sums as they are when this one starts.
    const qint64 doneBefore = localInfo.downloadedBytes();
    const qint64 totalBytes = localInfo.totalBytes();
    const QPointer<QObject> target(receiver);
    // The record follows the package even when the one who asked is gone.
    auto onFinished = [target, finished, savePath](int code, QString taskId, QString) {
        if (code == wirelane::CodeSuccess) {
            // Marked and saved before the receiver is told, because its callback looks up the next
            // package in the record and would otherwise get the same one again.
            localInfo.markZipDownloaded(savePath);
            saveFile(localInfo);
        }
        if (target && finished)
            finished(code, taskId, savePath);
    };
    auto onProgress = [target, progress, doneBefore, totalBytes](QString taskId, qint64 received, qint64 fileSize) {
        // A file size of 0 gives no basis for a fraction yet, so the report is skipped.
        if (fileSize == 0 || !target || !progress)
            return;
        qint64 done = qCommon::saturatingAdd(received, doneBefore);
        qint64 all = totalBytes;
        // The packages' sizes were missing or unreadable, so progress falls back to the running
        // package alone and starts over with each one.
        if (all == 0) {
            qWarning() << "zipTotalSize error!!!";
            done = received;
            all = fileSize;
        }
        progress(taskId, done, all);
    };
    auto onSpeed = [target, speed](QString taskId, qint64 bytesPerSecond) {
        if (target && speed)
            speed(taskId, bytesPerSecond);
    };
    // The request belongs to this object and not to the receiver, which lets the package finish
    // and be recorded after the receiver is gone.
    return qRequest::download(QUrl(url).toString(QUrl::FullyEncoded), savePath, this, onFinished, onProgress, onSpeed);
}

void PreDownload::onDownloadFinished(int code, const QString &taskId, const QString &savePath, Status status)
{
    // An answer that arrives late (a cancelled download after a quick pause and continue)
    // must not drop the id of the download that runs now.
    const bool current = downloadId == taskId;
    if (current)
        downloadId.clear();

    if (code == wirelane::CodeSuccess) {
        // The package is marked downloaded in the record already.
        if (m_currentState != Downloading) {
            // Paused or hidden while this package completed: keep it, start nothing.
            qInfo() << "PreDownload onStartDownload finished while not downloading, state:" << m_currentState;
            return;
        }
        // One package after another: the next starts only when the last has ended, so a single
        // downloadId is enough.
        const QString next = localInfo.nextDownloadUrl();
        if (!next.isEmpty()) {
            qInfo() << "PreDownload onStartDownload next zip:" << next;
            onStartDownload(status);
        } else {
            setDownloadSpeed(QStringLiteral("-"));
            qInfo() << "PreDownload onStartDownload finished";
            onCheckFile(m_currentState);
        }
        return;
    }

    if (code == wirelane::CodeCancelled) {
        // Whoever cancelled has set the state already.
        if (current || downloadId.isEmpty())
            setDownloadSpeed(QStringLiteral("-"));
        return;
    }

    if (!current && !downloadId.isEmpty()) {
        // The end of an earlier download while a newer one runs: that one decides.
        qInfo() << "PreDownload onStartDownload stale answer ignored. id:" << taskId << "code:" << code;
        return;
    }
    setDownloadSpeed(QStringLiteral("-"));
    qInfo() << "PreDownload onStartDownload failed. id:" << taskId;
    setCurrentState(Failed);
    QString reason;
    // The download error alone may not show a full disk, so the space is compared with what is
    // still missing and decides between the two messages.
    const bool enough = qCommon::isDiskSpaceEnough(qCommon::downloadCacheDirPath(), neededBytes(localInfo));
    if (enough) {
        reason = RequestResult::downloadErrorText(code);
    } else {
        reason = uiText("Insufficient Storage Space");
        qWarning() << "PreDownload onStartDownload insufficient disk space.";
    }
    setErrorMsg(reason);
    reportStopPreDownload(false, reason);
    showFailedDialog(enough ? reason : uiText("Download Failed: Insufficient Storage Space"), true);
}

void PreDownload::onPauseDownload(Status status)
{
    qInfo() << "PreDownload onPauseDownload pre status:" << status << "after status:" << Pause;
    reportPausePreDownload();
    reportStopPreDownload(false, QStringLiteral("User Pause"));
    // The state changes before the cancel, so a package that completes at this very moment finds
    // the state no longer Downloading and does not start the next one.
    setCurrentState(Pause);
    cancelCurrentDownload();
}

void PreDownload::cancelCurrentDownload()
{
    if (downloadId.isEmpty())
        return;
    qRequest::cancelDownload(downloadId);
    // Cleared at once, without waiting for the cancelled answer, so a quick continue can store its
    // own id and late reports of the old task no longer match.
    downloadId.clear();
}

// --- check ---------------------------------------------------------------------------

void PreDownload::onCheckFile(Status status)
{
    // Covers all packages that are not extracted yet, including those downloaded in an earlier
    // session, since their files may have changed on disk since then.
    qInfo() << "PreDownload start check zip md5, pre status:" << status << "after status:" << Unzipping;
    setCurrentState(Unzipping);
    setProgressValue(1.0);
    setProgressValueText(QStringLiteral("100%"));
    checkPendingZips(this, [this](const QMap<QString, bool> &mismatches) { onCheckFileResult(mismatches); });
}

// Checks the packages on a pool thread and corrects the record before the receiver hears of it.
// The map holds the paths that failed; an empty map means that every checked file matched.
void PreDownload::checkPendingZips(QObject *receiver, ZipCheckFinished finished)
{
    using Result = QMap<QString, bool>;
    const QPointer<QObject> target(receiver);
    checkRunning = true;
    // The pool thread gets plain copies; the record itself stays on this thread.
    auto check = [paths = localInfo.unfinishedZipPaths(), md5s = localInfo.unfinishedMd5List()] {
        return qCommon::checkFilesMd5(paths, md5s);
    };
    auto done = [this, target, finished](const Result &mismatches) {
        // Lowered before the receiver is called, so whatever it starts next no longer sees a check
        // in progress.
        checkRunning = false;
        dropMismatchingZips(mismatches);
        if (target && finished)
            finished(mismatches);
    };
    // A check that gave no result found nothing it could vouch for.
    qCommon::runInPool(this, check, done, Result{{QString(), false}});
}

// Each named package loses its downloaded flag and its file, so the next attempt fetches just
// these again and keeps the ones that matched.
void PreDownload::dropMismatchingZips(const QMap<QString, bool> &mismatches)
{
    bool changed = false;
    for (auto it = mismatches.constBegin(); it != mismatches.constEnd(); ++it) {
        const QString &path = it.key();
        if (path.isEmpty())
            continue;
        qWarning() << "pre download file md5 does not match. remove:" << path;
        localInfo.resetZipDownloaded(path);
        QFile::remove(path);
        changed = true;
    }
    // One save covers all changes, and none is made when nothing was dropped.
    if (changed)
        saveFile(localInfo);
}

void PreDownload::onCheckFileResult(const QMap<QString, bool> &mismatches)
{
    // Decided by whether the map is empty and not by its values, so the empty-path entry of a
    // check that could not run also ends in the failure below.
    if (mismatches.isEmpty()) {
        qInfo() << "pre download file md5 matching success.";
        onUnzipping();
        return;
    }
    qWarning() << "pre download file md5 does not match.";
    reportStopPreDownload(false, QStringLiteral("pre download file md5 does not match."));
    showFailedDialog(uiText("Resources Corrupted Text"), false);
    // The mismatching packages are deleted and marked to be downloaded again already.
    saveFile(localInfo);
    setErrorMsg(uiText("Resources Corrupted Text"));
    setCurrentState(Failed);
}

// --- extraction ----------------------------------------------------------------------

void PreDownload::onUnzipping()
{
    // Handles one package per call; onUnzipFinished calls it again while packages remain. The path
    // is read first for the messages and is empty when nothing is pending.
    const QStringList paths = localInfo.unfinishedZipPaths();
    const QString path = paths.value(0);
    const auto started = extractNextZip(
        this, [this](const QString &zip, const QString &outputDir, int exitCode, QProcess::ExitStatus status) {
            onUnzipFinished(zip, outputDir, exitCode, int(status));
        });
    switch (started) {
    case ZipExtractStart::Started:
        qInfo() << "PreDownload start unzipping..." << path;
        return;
    case ZipExtractStart::NothingPending:
        qInfo() << "PreDownload files error. no zip";
        // Reached with no package left to extract, which onUnzipFinished prevents in the normal
        // course by testing first. The record cannot be continued and is removed.
        clearDir();
        setErrorMsg(uiText("Resources Corrupted Text"));
        setCurrentState(Failed);
        return;
    case ZipExtractStart::FileMissing:
    case ZipExtractStart::BadTarget:
        break;
    }
    const bool exists = qCommon::isFileExists(path);
    // The text is put together before clearDir below, which empties targetdir.
    const QString reason = QStringLiteral("PreDownload onUnzipping error, file:%1, exist:%2, targetdir:%3")
                               .arg(path, exists ? QStringLiteral("true") : QStringLiteral("false"), localInfo.targetdir);
    qWarning() << reason;
    setErrorMsg(uiText("Resources Corrupted Text"));
    setCurrentState(Failed);
    if (started == ZipExtractStart::BadTarget) {
        if (localInfo.targetdir.isEmpty())
            qWarning() << "PreDownload onUnzipping error, targetdir is empty.";
        else
            qWarning() << "PreDownload onUnzipping error, targetdir leaves the game directory.";
        // A target outside the game directory would be refused again at each attempt, so record
        // and packages go. A missing package keeps the record, because downloading it again can
        // cure that.
        clearDir();
    }
    // (A missing package is marked to be downloaded again already.)
    saveFile(localInfo);
    reportStopPreDownload(false, reason);
}

// Starts the extraction of the first package not yet extracted, for this object or another
// receiver. The callback follows only when Started is returned; each other result has to be
// handled by the caller on the spot.
PreDownload::ZipExtractStart PreDownload::extractNextZip(QObject *receiver, ZipExtractFinished finished)
{
    const QStringList paths = localInfo.unfinishedZipPaths();
    if (paths.isEmpty())
        return ZipExtractStart::NothingPending;
    const QString path = paths.first();
    // Worked out anew for each package, so a target directory that has since become a link leading
    // elsewhere is noticed before files are written.
    const QString outputDir = targetDirPath(localInfo.targetdir);
    if (outputDir.isEmpty())
        return ZipExtractStart::BadTarget;
    if (!qCommon::isFileExists(path)) {
        // Gone from the cache: it has to be downloaded again.
        localInfo.resetZipDownloaded(path);
        saveFile(localInfo);
        return ZipExtractStart::FileMissing;
    }

    qCommon::makeDirIfNotExists(outputDir);
    unzipRunning = true;
    const QPointer<QObject> target(receiver);
    qCommon::unCompressed(path, outputDir, this,
                          [this, path, outputDir, target, finished](int exitCode, QProcess::ExitStatus status) {
                              // Lowered before the receiver is called: onUnzipFinished may start
                              // the next package right away, which raises the flag again, and
                              // lowering it afterwards would hide that running extraction.
                              unzipRunning = false;
                              if (exitCode == 0 && status == QProcess::NormalExit) {
                                  // The order matters: recorded first, deleted second. A crash in
                                  // between leaves a spare archive, while the other way round the
                                  // record would still ask for a file that is gone.
                                  localInfo.markZipUnzipped(path);
                                  saveFile(localInfo);
                                  QFile::remove(path);
                                  // Set only after the last package, since isInsertTask takes this
                                  // flag to mean that no work is left.
                                  if (localInfo.unfinishedZipPaths().isEmpty()) {
                                      localInfo.isFinished = true;
                                      saveFile(localInfo);
                                  }
                              }
                              if (target && finished)
                                  finished(path, outputDir, exitCode, status);
                          });
    return ZipExtractStart::Started;
}

void PreDownload::onUnzipFinished(const QString &path, const QString &outputDir, int exitCode, int exitStatus)
{
    // Both values are needed, because the exit code says nothing reliable about a process that
    // crashed.
    if (exitCode == 0 && exitStatus == QProcess::NormalExit) {
        // The package is marked extracted and deleted, and the record finished after the last.
        if (localInfo.unfinishedZipPaths().isEmpty()) {
            qInfo() << "PreDownload all files uncompressed success.";
            setRunFinishedAni(true);
            setCurrentState(Finished);
            reportStopPreDownload(true);
        } else {
            qInfo() << "PreDownload item file uncompressed success." << path;
            onUnzipping();
        }
        return;
    }

    repeatUnzip = true;
    qWarning() << "PreDownload files uncompressed failed." << exitCode << exitStatus;
    QString reason;
    QString dialogText;
    // The failed package is neither marked nor deleted, so a new attempt starts with it. The space
    // compared is the total minus what is downloaded: with a size of 5000 and all packages, 3000
    // together, downloaded, that is 2000 KiB.
    if (qCommon::isDiskSpaceEnough(outputDir, neededBytes(localInfo))) {
        setErrorMsg(uiText("Extracting Resources Failed Tips"));
        reason = QStringLiteral("zip unzip failed");
        dialogText = uiText("Resources Corrupted Text");
    } else {
        setErrorMsg(uiText("Insufficient Storage Space"));
        reason = QStringLiteral("PreDownload onUnzipping insufficient disk space.");
        dialogText = uiText("Insufficient Storage Space");
    }
    setCurrentState(Failed);
    reportStopPreDownload(false, reason);
    qWarning() << reason;
    showFailedDialog(dialogText, false);
}

// --- failure dialog ------------------------------------------------------------------

void PreDownload::showFailedDialog(const QString &content, bool withReport)
{
    // Shows a message with a single OK button and waits for no answer, as both callbacks are null.
    // Report details are attached only for failed downloads; the check and extraction failures
    // pass false.
    auto *dialog = new PromptDialog(this);
    dialog->setContent(content);
    dialog->setButtons(uiText("OK"), QString());
    if (withReport) {
        dialog->setReportInfo(launcher, storagedialog, QStringLiteral("closebutton"), QStringLiteral("closebutton"),
                              QStringLiteral("closebutton"), QString());
    }
    dialog->exec(nullptr, nullptr);
}

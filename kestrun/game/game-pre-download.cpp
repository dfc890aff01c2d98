// The pre-download button: its state, the decision taken at every game-information sync,
// the press dispatch and the telemetry events.

#include "game/game-pre-download.h"

#include "common/common-format.h"
#include "common/common-number.h"
#include "common/common-path.h"
#include "common/global-signals.h"
#include "common/ui/page-name.h"
#include "common/ui/root-context.h"
#include "dialog/prompt-pre-download-dialog.h"
#include "dialog/prompt-quit-dialog.h"
#include "game/gameupdate-object.h"

#include <build-settings.h>
#include <tallyhub.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QQmlEngine>

#include <cmath>

// Keeps the state of the pre-download button and decides what it shows and what a press does. Each
// sync rereads the stored record into the shared localInfo, compares it with the announced
// pre-download, then hides the button, offers a start, or rebuilds a paused or finished state from
// the record and the files on disk. A press is dispatched on the current state to the download,
// pause, space check or file check steps. State and progress setters emit change signals whose
// reactions run at once and update dependent properties, so the order of setter calls matters.
// Telemetry events carry the local and online versions.
PreDownload::PreDownload(QObject *parent)
    : QObject(parent)
{
    // The key is static but gets its value only here, so an instance has to be constructed before
    // the record is read or written under the right key.
    fileKey = qCommon::md5Hex(QStringLiteral(KESTRUN_PRE_DOWNLOAD_KEY_TEXT));

    // Parented to this object, which therefore deletes it. QML receives it as a plain QObject
    // pointer inside a QVariant.
    promptDialog = new PromptPreDownloadDialog(this);
    promptDialog->setResultCallback(this, [this](bool accepted, int status) { onPromptResult(accepted, status); });
    setPromptSpaceDialog(QVariant::fromValue<QObject *>(promptDialog));

    // Same object, same thread: each reaction runs at once, inside the setter.
    connect(this, &PreDownload::currentStateChanged, this, &PreDownload::onCurrentStateReaction);
    connect(this, &PreDownload::progressValueChanged, this, &PreDownload::onProgressValueReaction);

    // Published last, so QML finds the dialog set and the reactions connected.
    RootContext::instance()->setContextProperty(QStringLiteral("preDownload"), this);
}

PreDownload::~PreDownload()
{
    // A package download has nobody to report to any more; its partial file stays for the
    // next run.
    cancelCurrentDownload();
}

// --- properties ----------------------------------------------------------------------

void PreDownload::setErrorMsg(const QString &value)
{
    // As in the setters below, an equal value returns without a signal, which keeps QML bindings
    // from being reevaluated for nothing.
    if (m_errorMsg == value)
        return;
    m_errorMsg = value;
    emit errorMsgChanged();
}

void PreDownload::setPromptSpaceDialog(const QVariant &value)
{
    if (m_promptSpaceDialog == value)
        return;
    m_promptSpaceDialog = value;
    emit promptSpaceDialogChanged();
}

void PreDownload::setRemainingSize(const QString &value)
{
    if (m_remainingSize == value)
        return;
    m_remainingSize = value;
    emit remainingSizeChanged();
}

void PreDownload::setCurrentStateText(const QString &value)
{
    if (m_currentStateText == value)
        return;
    m_currentStateText = value;
    emit currentStateTextChanged();
}

void PreDownload::setRunFinishedAni(bool value)
{
    if (m_runFinishedAni == value)
        return;
    m_runFinishedAni = value;
    emit runFinishedAniChanged();
}

void PreDownload::setDownloadSpeed(const QString &value)
{
    if (m_downloadSpeed == value)
        return;
    m_downloadSpeed = value;
    emit downloadSpeedChanged();
}

void PreDownload::setProgressValueText(const QString &value)
{
    if (m_progressValueText == value)
        return;
    m_progressValueText = value;
    emit progressValueTextChanged();
}

void PreDownload::setProgressValue(double value)
{
    // A plain comparison: NaN always counts as a change.
    if (!(m_progressValue != value))
        return;
    m_progressValue = value;
    emit progressValueChanged();
}

void PreDownload::setCurrentState(Status value)
{
    // Setting the state it already has emits nothing, so the reset in onCurrentStateReaction runs
    // only on a real change to StartDownload. The member is assigned before the signal because
    // that reaction reads it.
    if (m_currentState == value)
        return;
    m_currentState = value;
    emit currentStateChanged();
}

void PreDownload::onCurrentStateReaction()
{
    qInfo() << "PreDownload::currentStateChanged" << m_currentState;
    // A fresh offer must not show figures or an error left from an earlier run. Setting the
    // progress to 0 also refreshes its text through onProgressValueReaction.
    if (m_currentState == StartDownload) {
        setProgressValue(0);
        setDownloadSpeed(QStringLiteral("-"));
        setErrorMsg(QString());
    }
    // Emitted on every state change, and after the reset, so a listener that reads the properties
    // finds them already cleared.
    emit GlobalSignals::instance()->sigCheckDelBtn();
}

void PreDownload::onProgressValueReaction()
{
    // The fraction is shown with one rounded decimal: 0.4567 becomes "45.7%". From 1.0 upwards the
    // text stays at "100%", without a decimal.
    const double percent = m_progressValue * 100;
    if (percent >= 100)
        setProgressValueText(QStringLiteral("100%"));
    else
        setProgressValueText(QString::number(percent, 'f', 1) + QLatin1Char('%'));
}

// --- sync decision -------------------------------------------------------------------

void PreDownload::onSyncPreDownloadInfo(bool needShow, const QJsonValue &gameInfo)
{
    qInfo() << "start sync pre download info.";
    const APKVersionInfo info = APKVersionInfo::fromJson(gameInfo);
    // Stored before any hide event is reported, because reportReasonText takes the online versions
    // from this address.
    preJsonUrl = info.preVersionCdnUrl;
    // The record is read from disk at every sync, so a change to localInfo that was not saved is
    // lost here.
    localInfo = readlocalFile();

    // Only the address and the two versions are filled in, since the comparison with localInfo
    // looks at nothing else.
    PrelocalInfo online;
    online.jsonUrl = info.preVersionCdnUrl;
    online.from = info.preFromVersion;
    online.to = info.preToVersion;
    const bool hasUrl = !info.preVersionCdnUrl.isEmpty();
    const int localPatch = qCommon::readAssetVersion();

    // A first offer lands here too, because the default record differs from it. So does a
    // withdrawn one, whose empty address no longer matches the stored address.
    if (online != localInfo) {
        qInfo() << "onSyncPreDownloadInfo localInfo != lineInfo.";
        cancelCurrentDownload();
        // The offer must start at exactly the installed asset version and lead to a higher one.
        // With version 12 installed, 12 to 13 is offered, while 11 to 13 and 12 to 12 are not. A
        // version of 0 is excluded explicitly, as an announced "from" of 0 would otherwise match
        // it.
        const bool offer = needShow && hasUrl && localPatch != 0 && info.preFromVersion == localPatch
                           && info.preToVersion > localPatch;
        // Checked before the state changes, so the event is sent only when a visible button
        // disappears, not at each sync that finds it hidden.
        if (!offer && m_currentState != Hide)
            reportHidePreDownload(QStringLiteral("online config not match local config"));
        setCurrentState(offer ? StartDownload : Hide);
        return;
    }

    // The record matches, so it and the package files are kept. Once needShow is true again, the
    // hidden state lets the restore below pick the work up.
    if (!needShow) {
        qInfo() << "onSyncPreDownloadInfo game version is not latest.";
        if (m_currentState != Hide)
            reportHidePreDownload(QStringLiteral("game version is not latest"));
        cancelCurrentDownload();
        setCurrentState(Hide);
        return;
    }

    // Reached only when the stored address is empty as well, since a differing one was handled
    // above. The button is hidden unless packages are recorded and the state is neither Failed nor
    // StartDownload.
    if (!hasUrl) {
        if (localInfo.zips.isEmpty() || m_currentState == Failed || m_currentState == StartDownload) {
            qInfo() << "onSyncPreDownloadInfo PreDownload hide";
            if (m_currentState != Hide)
                reportHidePreDownload(QStringLiteral("Pre Download Off And no running task."));
            setCurrentState(Hide);
        } else {
            qInfo() << "onSyncPreDownloadInfo no processing required, currentState:" << m_currentState;
        }
        return;
    }

    // The announced pre-download is the stored one: a decided or running state stays.
    if (m_currentState != Hide)
        return;
    if (localInfo.zips.isEmpty()) {
        qInfo() << "onSyncPreDownloadInfo localInfo is empty.";
        setCurrentState(StartDownload);
        return;
    }
    qInfo() << "localInfo finished value:" << localInfo.toJson();
    restoreStoredPreDownload(info.hotfixVersion);
}

void PreDownload::restoreStoredPreDownload(int hotfixVersion)
{
    if (localInfo.isFinished) {
        // With a stored "to" of 13, a hotfix version of 12 keeps the finished button, while 13
        // clears the files and the record.
        if (localInfo.to > hotfixVersion) {
            setCurrentState(Finished);
        } else {
            // The patch has been released and installed since.
            clearDir();
            setCurrentState(Hide);
        }
        return;
    }

    int notDownloaded = 0;
    int notExtracted = 0;
    qint64 done = 0;
    qint64 total = 0;
    // The loop walks a copy because markZipDownloaded and saveFile change localInfo while it runs.
    const QList<PreZipItem> zips = localInfo.zips;
    for (const PreZipItem &zip : zips) {
        const qint64 bytes = zip.bytes();
        if (zip.downloadfinished) {
            if (!zip.finished)
                ++notExtracted;
            // Counted by the recorded size rather than the file's, because a package is deleted
            // once it is extracted.
            done = qCommon::saturatingAdd(done, bytes);
        } else {
            ++notDownloaded;
            ++notExtracted;
            const QString path = zipLocalPath(zip.url);
            QString measured;
            if (!path.isEmpty() && QFileInfo(path).isFile()) {
                // Complete on disk although the record missed it (ended before the save).
                --notDownloaded;
                localInfo.markZipDownloaded(path);
                saveFile(localInfo);
                measured = path;
            } else if (!path.isEmpty()) {
                // The partial file counts with the bytes it holds so far. If it does not exist,
                // the open fails and nothing is added.
                measured = path + QStringLiteral(".tmp");
            }
            QFile file(measured);
            if (!measured.isEmpty() && file.open(QIODevice::ReadOnly))
                done = qCommon::saturatingAdd(done, file.size());
        }
        total = qCommon::saturatingAdd(total, bytes);
    }

    // Every package is extracted but the record was never marked finished, so the mark is made up
    // for here.
    if (notDownloaded == 0 && notExtracted == 0) {
        localInfo.isFinished = true;
        saveFile(localInfo);
        setCurrentState(Finished);
        return;
    }

    // With packages of 1000 and 3000 KiB, the first downloaded and 500 KiB of the second on disk,
    // 1500 of 4000 KiB gives 0.375, shown as "37.5%".
    setProgressValue(qCommon::progressFraction(done, total, qCommon::ProgressForm::ThreeDecimalsCut));
    setRemainingSize(QStringLiteral("%1 / %2").arg(qCommon::formatByteSize(done, 0), qCommon::formatByteSize(total, 0)));
    Status state = Pause;
    if (notDownloaded == 0 && notExtracted > 0) {
        // Held just below the end, so the button does not show 100% while packages still wait for
        // extraction.
        setProgressValue(0.999);
        setProgressValueText(QStringLiteral("99.9%"));
        state = UnzipPause;
    }
    // Set last, so whoever reacts to the state change sees the final progress and remaining size.
    setCurrentState(state);
}

// --- the button ----------------------------------------------------------------------

void PreDownload::onPreBtnClicked()
{
    // Copied because the steps may change the current state, while their log lines should name the
    // state at the press.
    const Status status = m_currentState;
    qInfo() << "PreDownload onPreBtnClicked Status:" << status;
    // Sent for every press, including those in Unzipping, Hide and Finished that lead to no
    // action.
    reportClickedPreDownload();
    switch (status) {
    case Failed:
        qInfo() << "onPreBtnClicked repeatUnzip:" << repeatUnzip;
        // A failed extraction is retried from the check, as long as every package is still
        // there to check; a package that was sent back to be downloaded again (wrong MD5,
        // file gone) needs the download first, else the check would fail for ever.
        if (repeatUnzip && !localInfo.zips.isEmpty() && localInfo.nextDownloadUrl().isEmpty())
            onCheckFile(status);
        else
            downloadJson(status);
        break;
    case StartDownload:
        downloadJson(status);
        break;
    case Downloading:
        onPauseDownload(status);
        break;
    case Pause:
        // Comes in addition to the general click event, so resuming can be told apart from other
        // presses.
        reportContinuePreDownload();
        onCheckSpacePrompt(false, status);
        break;
    case UnzipPause:
        // Nothing is left to download, so the work resumes with the file check.
        onCheckFile(status);
        break;
    case Unzipping:
        break;
    case Hide:
    case Finished:
        qInfo() << "PreDownload onPreBtnClicked Status:" << status;
        break;
    }
}

void PreDownload::onFinished()
{
    // Changes the shown state only; the record's isFinished is not touched here.
    setCurrentState(Finished);
}

// --- telemetry -----------------------------------------------------------------------

QString PreDownload::reportReasonText(const QString &reason) const
{
    // Both online versions stay 0 when no address is known. A result looks like
    // {"local":{"from":12,"to":13},"online":{"from":12,"to":14},"reason":"..."}, and the reason
    // key is left out when the text is empty.
    int onlineFrom = 0;
    int onlineTo = 0;
    if (!preJsonUrl.isEmpty())
        qCommon::parsePreVersion(preJsonUrl, onlineFrom, onlineTo);
    QJsonObject local;
    local.insert(QStringLiteral("from"), localInfo.from);
    local.insert(QStringLiteral("to"), localInfo.to);
    QJsonObject online;
    online.insert(QStringLiteral("from"), onlineFrom);
    online.insert(QStringLiteral("to"), onlineTo);
    QJsonObject object;
    object.insert(QStringLiteral("local"), local);
    object.insert(QStringLiteral("online"), online);
    if (!reason.isEmpty())
        object.insert(QStringLiteral("reason"), reason);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void PreDownload::reportEvent(int action, const QString &element, const QString &result, const QString &reason)
{
    // The reason is always wrapped by reportReasonText, so even an event without one carries the
    // versions.
    tallyhub::ins().reportUI(launcher, homepage, tallyhub::ActionType(action), element, result,
                             reportReasonText(reason), -1);
}

void PreDownload::onPreBtnVisibleReport()
{
    reportEvent(tallyhub::Appear, QStringLiteral("apperpredownload"), QString(), QString());
}

void PreDownload::reportClickedPreDownload()
{
    reportEvent(tallyhub::Click, QStringLiteral("clickpredownloadbutton"), QString(), QString());
}

void PreDownload::reportPausePreDownload()
{
    reportEvent(tallyhub::Click, QStringLiteral("pausepredownload"), QString(), QString());
}

void PreDownload::reportContinuePreDownload()
{
    reportEvent(tallyhub::Click, QStringLiteral("continuepredownload"), QString(), QString());
}

void PreDownload::reportStartPreDownload(bool success, const QString &reason)
{
    reportEvent(tallyhub::Router, QStringLiteral("startpredownload"), success ? QStringLiteral("1") : QStringLiteral("0"),
                reason);
}

void PreDownload::reportStopPreDownload(bool success, const QString &reason)
{
    reportEvent(tallyhub::Router, QStringLiteral("endpredownload"), success ? QStringLiteral("1") : QStringLiteral("0"),
                reason);
}

void PreDownload::reportHidePreDownload(const QString &reason)
{
    // Shares its element name with reportStopPreDownload; the Unappear action and the empty result
    // tell the two apart.
    reportEvent(tallyhub::Unappear, QStringLiteral("endpredownload"), QString(), reason);
}

// --- registration --------------------------------------------------------------------

void registerPreDownloadTypes()
{
    // Makes repeated calls harmless: only the first one registers.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // Not creatable from QML: a second object would take over the "preDownload" property.
    qmlRegisterUncreatableType<PreDownload>("com.ui", 1, 0, "PreDownload",
                                            QStringLiteral("PreDownload is the context property preDownload"));
    // Registration by name lets these types travel through queued signals and be looked up by
    // their text name.
    qRegisterMetaType<PreDownload::Status>("PreDownload::Status");
    qRegisterMetaType<PreDownload *>("PreDownload*");
    qRegisterMetaType<PromptPreDownloadDialog *>("PromptPreDownloadDialog*");
    qRegisterMetaType<PromptQuitDialog *>("PromptQuitDialog*");
}

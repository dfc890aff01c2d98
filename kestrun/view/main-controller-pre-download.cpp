// The engine's side of the pre-download: at the end of a sync that runs tasks, the
// unfinished work of a pre-downloaded next version goes into the queue ahead of the hot
// update, and the player is told once per pre-download that its progress is kept.

#include "view/main-controller.h"

#include "common/config/app-config.h"
#include "dialog/prompt-dialog.h"
#include "game/game-pre-download.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>

namespace {

const QString kDownloadGroup = QStringLiteral("Download");
const QString kNotifyKey = QStringLiteral("notifyPreDownload");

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

bool MainController::checkPreDownload()
{
    PreDownload *preDownload = view ? view->findChild<PreDownload *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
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
    const QString saved = qCommon::getConfigString(kDownloadGroup, kNotifyKey);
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
    qCommon::setConfigValue(kDownloadGroup, kNotifyKey, key);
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

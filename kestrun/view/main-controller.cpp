#include "view/main-controller.h"

#include "common/config/app-config.h"
#include "common/common-installed.h"
#include "common/common-path.h"
#include "common/common-process.h"
#include "common/global-signals.h"
#include "common/run-in-pool.h"
#include "common/request/http-helper.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QThread>

namespace {

// Steps that run on this machine only; they go on while the engine is paused.
bool isLocalTask(MainController::TaskType task)
{
    switch (task) {
    case MainController::CheckMd5:
    case MainController::Uncompress:
    case MainController::Dependency:
    case MainController::PreCheckMd5:
    case MainController::PreUncompress:
        return true;
    default:
        return false;
    }
}

} // namespace

MainController::MainController(QObject *parent)
    : VController(parent)
{
    steps.insert(DownLoadJson, [this] { startDownloadJson(); });
    steps.insert(DownLoad, [this] { startDownload(); });
    steps.insert(CheckMd5, [this] { checkFileMd5(); });
    steps.insert(Uncompress, [this] { startUncompress(); });
    steps.insert(Dependency, [this] { checkDependency(); });
    steps.insert(PreZipDownload, [this] { startPreDownload(); });
    steps.insert(PreCheckMd5, [this] { checkPreFileMd5(); });
    steps.insert(PreUncompress, [this] { startPreUncompress(); });
    steps.insert(HotUpdate, [this] { startDownloadPatch(); });
    steps.insert(WaitingPlay, [this] { startSetupGame(); });

    createView();
    connectSignals();
    // A run ended during an extraction leaves its scratch folder in the download cache: it
    // goes now, before anything extracts again.
    const QString gameDir = qCommon::gameDirPath();
    qCommon::runInPool(this, [gameDir] { qCommon::removeLeftExtractions(gameDir); return true; }, [](bool) {});
    // The news page goes out first, so that its answer is on its way while the window's
    // QML is made, rather than after the hardware ids and the device-id registration: it
    // needs neither.
    view->startNewsPage();
    view->loadMainQml();
    view->setVersison(QStringLiteral("v%1").arg(qCommon::launcherVersion()));
    // Runs before the route's own handler of the same signal, which is connected later.
    connect(this, &VController::sigFinishedDoid, view.data(), &MainView::initView);
    qInfo() << "Thread Check MainController, id:" << QThread::currentThread();
}

MainController::~MainController()
{
    if (view) {
        view->unloadMainQml();
        view->close();
    }
    // A live hot-update run is paused and closed by its own end, as a child of this.
    delete hotUpdate.data();
}

void MainController::createView()
{
    // The window and this controller delete each other; the window has no Qt parent.
    view = new MainView(this);
}

void MainController::connectSignals()
{
    connect(GlobalSignals::instance(), &GlobalSignals::sigTrayIconActivated, this,
            [this](QSystemTrayIcon::ActivationReason) {
                if (!view)
                    return;
                const QWindow::Visibility visibility = view->visibility();
                if (visibility == QWindow::Hidden || visibility == QWindow::Minimized)
                    emit sigShowView();
            });
    connect(view.data(), &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        if (!view || visibility == QWindow::Hidden)
            return;
        view->requestUpdate();
        view->resize(1280, 720);
    });
    connect(GlobalSignals::instance(), &GlobalSignals::sigShowMainWindow, this, &VController::sigShowView);
    connect(view.data(), &MainView::sigSyncGameInfo, this, &MainController::onSyncGameInfo);
    connect(view.data(), &MainView::sigPauseTask, this, &MainController::onPauseTask);
    connect(view.data(), &MainView::sigContinueTask, this, &MainController::onContinueTask);
}

void MainController::setStep(TaskType task, Step step)
{
    steps.insert(task, std::move(step));
}

void MainController::onSyncGameInfo(const QJsonValue &value, bool runTask)
{
    qInfo() << "Thread Check onSyncGameInfo, id:" << QThread::currentThread();
    btnStatus = GameBtn::Status::Invalid;
    gameInfo.reset();
    gameInfo = APKVersionInfo::fromJson(value);
    const int code = GameUpdateObject::checkGameInfo(gameInfo);

    if (runTask) {
        QMutexLocker lock(&tasksMutex);
        tasks.clear();
        // Results of the steps of the dropped queue no longer count.
        ++queueGeneration;
        // A pause belonged to the dropped queue: the player asked for new work, which must
        // not wait for a resume that no button offers any more.
        paused = false;
    }

    // The end of the sync runs on every way out of this slot, with the values of now.
    const auto finished = qScopeGuard([this, value, runTask, code] { onSyncGameInfoFinished(value, runTask, code); });

    if (!runTask && isGameRunning()) {
        btnStatus = GameBtn::Status::Play;
        return;
    }

    btnStatus = gameButton::statusForUpdateCheck(GameUpdateStatus::Type(code)).value_or(GameBtn::Status::Setup);
    QList<TaskType> queued;
    switch (code) {
    case GameUpdateStatus::MinimalPackageBroken:
    case GameUpdateStatus::AllUpdateAvailable:
    case GameUpdateStatus::MinimalPackageUpdateAvailable:
        queued = {DownLoadJson, DownLoad, CheckMd5, Uncompress, Dependency, HotUpdate};
        break;
    case GameUpdateStatus::PatchUpdateAvailable:
        queued = {HotUpdate};
        break;
    default:
        queued = {WaitingPlay};
        break;
    }
    if (runTask) {
        queueStatus = btnStatus;
        QMutexLocker lock(&tasksMutex);
        tasks.append(queued);
    }
}

void MainController::onSyncGameInfoFinished(const QJsonValue &value, bool runTask, int code)
{
    if (view)
        emit view->sigSyncPreDownloadInfo(gameButton::isInstalledAndCurrent(btnStatus), value);
    if (runTask) {
        const QString noticeKey = insertPreDownloadTasks(code);
        qInfo() << "Sync Game Status Completed, runTask:" << runTask << "tasks:" << tasks;
        resetTaskProgressCount();
        if (!noticeKey.isEmpty())
            startQueueAfterPreDownloadNotice(noticeKey);
        else
            doWorks();
    } else {
        doSyncBtnStatus(btnStatus);
    }
    btnStatus = GameBtn::Status::Invalid;
}

bool MainController::isGameRunning() const
{
    return qCommon::isProcessExists(qCommon::AppConfig::instance()->gameConfig().ipcExes);
}

void MainController::doWorks()
{
    qInfo() << "Thread Check doWorks, id:" << QThread::currentThread();
    if (tasks.isEmpty()) {
        qInfo() << "doWorks finished.";
        return;
    }
    const TaskType head = tasks.first();
    // While paused only the local steps go on; the network ones wait for the resume.
    if (paused && !isLocalTask(head))
        return;
    qInfo() << "doWorks, current task:" << head;
    const Step step = steps.value(head);
    if (step)
        step();
}

void MainController::workResult(bool success)
{
    workResultFor(success, queueGeneration);
}

MainController::StepResult MainController::stepResult()
{
    const quint64 generation = queueGeneration;
    const QPointer<MainController> self(this);
    return [self, generation](bool success) {
        if (self)
            self->workResultFor(success, generation);
    };
}

void MainController::workResultFor(bool success, quint64 generation)
{
    qInfo() << "Thread Check workResult, id:" << QThread::currentThread();
    if (generation != queueGeneration) {
        qWarning() << "workResult of a replaced task queue dropped:" << success;
        return;
    }
    QMutexLocker lock(&tasksMutex);
    if (!success) {
        paused = false;
        if (view)
            view->setProgressValue(0);
        qWarning() << "workResult clear tasks:" << tasks;
        tasks.clear();
        taskProgressCountMap.clear();
        return;
    }
    if (!tasks.isEmpty())
        tasks.removeFirst();
    // The next task starts on a later turn, after the step that reported has returned; a
    // sync that replaces the queue meanwhile has started its own head already.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == queueGeneration)
                doWorks();
        },
        Qt::QueuedConnection);
}

void MainController::doSyncBtnStatus(GameBtn::Status status)
{
    qInfo() << "MainController doSyncBtnStatus. status:" << status;
    if (!view)
        return;
    const bool invoked = QMetaObject::invokeMethod(view.data(), "onSyncBtnStatus", Qt::AutoConnection,
                                                   Q_ARG(GameBtn::Status, status));
    Q_ASSERT(invoked);
    if (!invoked)
        qWarning() << "onSyncBtnStatus could not be invoked";
}

void MainController::showLocalStepStatus(GameBtn::Status status)
{
    prePauseStatus = status;
    doSyncBtnStatus(paused ? GameBtn::Status::Paused : status);
}

void MainController::onPauseTask(GameBtn::Status status)
{
    qInfo() << "MainController task pause, pre status:" << status;
    if (status == GameBtn::Status::DownloadStarted) {
        // The cancelled downloads answer with the cancel code, which their steps ignore.
        qRequest::cancelDownload(downloadId);
        downloadId.clear();
        zipFilePath.clear();
        qRequest::cancelDownload(preDownloadId);
        preDownloadId.clear();
    } else if (status == GameBtn::Status::BackendUpdateStarted) {
        qInfo() << "Pause update game.";
        emit GlobalSignals::instance()->sigPauseUpdate(true);
    }
    paused = true;
    prePauseStatus = status;
    doSyncBtnStatus(GameBtn::Status::Paused);
}

void MainController::onContinueTask(GameBtn::Status status)
{
    Q_UNUSED(status)
    qInfo() << "MainController task continue, pre status:" << prePauseStatus;
    if (tasks.isEmpty()) {
        qInfo() << "MainController onContinueTask warning, tasks is empty.";
        return;
    }
    paused = false;
    const TaskType head = tasks.first();
    switch (head) {
    case HotUpdate:
        if (view && hotUpdate && hotUpdate->process())
            view->setDownloadInfoTipsShow(hotUpdate->isWaiting());
        if (isGameRunning()) {
            // The update run is still alive: it only has to go on.
            qInfo() << "Continue update game.";
            doSyncBtnStatus(prePauseStatus);
            emit GlobalSignals::instance()->sigPauseUpdate(false);
        } else {
            qInfo() << "Continue update game by invoke.";
            doWorks();
        }
        break;
    case DownLoad:
    case PreZipDownload:
        qInfo() << "Continue task:" << tasks;
        doWorks();
        break;
    case CheckMd5:
    case Uncompress:
    case Dependency:
    case PreCheckMd5:
    case PreUncompress:
        // The local step kept running; show its real state again.
        doSyncBtnStatus(prePauseStatus);
        break;
    default:
        break;
    }
}

void MainController::resetTaskProgressCount()
{
    taskProgressCountMap.clear();
    for (const TaskType task : qAsConst(tasks)) {
        switch (task) {
        case PreZipDownload:
        case PreCheckMd5:
        case PreUncompress:
            taskProgressCountMap.insert(PreZipDownload, false);
            break;
        case DownLoad:
            taskProgressCountMap.insert(DownLoad, false);
            break;
        case HotUpdate:
            taskProgressCountMap.insert(HotUpdate, false);
            break;
        default:
            break;
        }
    }
    if (view)
        view->setCurrentTaskCountText(QStringLiteral("(0/%1)").arg(taskProgressCountMap.size()));
}

void MainController::updateTaskProgressCount(TaskType task)
{
    if (!taskProgressCountMap.contains(task)) {
        qWarning() << "updateTaskProgressCount error, currrentTask:" << task << "taskProgressCountMap:"
                   << taskProgressCountMap;
        return;
    }
    taskProgressCountMap.insert(task, true);
    int done = 0;
    for (const bool finished : qAsConst(taskProgressCountMap))
        done += finished ? 1 : 0;
    if (view)
        view->setCurrentTaskCountText(QStringLiteral("(%1/%2)").arg(done).arg(taskProgressCountMap.size()));
}

// The pre-download steps are in main-controller-pre-download.cpp, the steps of the install
// and update road in main-controller-steps.cpp.

void registerMainControllerTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qRegisterMetaType<APKVersionInfo>("APKVersionInfo");
    qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
    qRegisterMetaType<MainController::TaskType>("MainController::TaskType");
    registerMainViewTypes();
}

#include "view/main-view.h"

#include "application/start-confirmation.h"
#include "view/vcontroller.h"

#include "common/config/settings-keys.h"
#include "common/config/app-config.h"
#include "common/common-path.h"
#include "common/common-process.h"
#include "common/global-signals.h"
#include "common/request/http-helper.h"
#include "common/language-data.h"
#include "common/language-model.h"
#include "common/ui/qml-utils.h"
#include "common/request/request-result.h"
#include "common/ui/root-context.h"
#include "dialog/install-path-dialog.h"
#include "dialog/prompt-dialog.h"
#include "dialog/prompt-quit-dialog.h"
#include "game/game-page-model.h"
#include "game/game-pre-download.h"
#include "game/game-resource-manager.h"
#include "game/game-session.h"
#include "game/locate-game-object.h"
#include "game/repair-game-object.h"
#include "view/main-controller.h"
#include "view/main-window-preparation.h"
#include "view/setting-model.h"
#include "view/window-links.h"

#include <platform/stop-points.h>

#include <tallyhub.h>

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QtConcurrent>

namespace {

using qCommon::settings::kPreference;
using qCommon::settings::kRemind;
using qCommon::settings::kSystrayQuit;

QString ui(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

// A prompt of the game menu: title, content and the two buttons, all texts of the context
// "ui"; the answer (true for the confirm button) goes to `callback`, bound to `receiver`.
void showPrompt(const char *title, const char *content, const char *ok, const char *cancel, QObject *receiver,
                PromptDialog::ResultCallback callback)
{
    auto *prompt = new PromptDialog(receiver);
    if (title)
        prompt->setTitle(ui(title));
    prompt->setContent(ui(content));
    prompt->setButtons(ui(ok), ui(cancel));
    prompt->exec(receiver, std::move(callback));
}

void showDamagedPrompt(QObject *receiver, PromptDialog::ResultCallback callback)
{
    auto *prompt = new PromptDialog(receiver);
    prompt->setContent(QCoreApplication::translate("ui", "Game Resources Damaged"));
    prompt->setButtons(QCoreApplication::translate("ui", "OK"), QCoreApplication::translate("ui", "Later"));
    prompt->exec(receiver, std::move(callback));
}

} // namespace

MainView::MainView(QObject *controller, QWindow *parent)
    : FramelessQuickWindow(controller, parent, mainWindowPreparation::takeEngine())
{
    showViewOnRequest(controller, this);
    setResizeMode(QQuickView::SizeRootObjectToView);
    // Everything that publishes itself to QML does so on this window's context, so the
    // context is handed over before any of those objects exists.
    RootContext *context = RootContext::instance();
    context->setContext(rootContext());

    // The news page's model publishes itself as "gamePage".
    m_gamePage = new GamePageModel(this);
    m_settingModel = new SettingModel(this);
    m_quitDialog = new PromptQuitDialog(this);
    m_gameUpdateObject = new GameUpdateObject(this);
    m_preDownload = new PreDownload(this);
    setUpSelfUpdate();

    // No environment selector in this edition: the page hides it for a null model.
    context->setContextProperty(QStringLiteral("envModel"), QVariant::fromValue<QObject *>(nullptr));
    context->setContextProperty(QStringLiteral("CppUtils"), QMLCppUtils::instance());
    context->setContextProperty(QStringLiteral("mainView"), this);
    context->setContextProperty(QStringLiteral("mainViewQuit"), m_quitDialog.data());
    context->setContextProperty(QStringLiteral("settingModel"), m_settingModel.data());
    context->setContextProperty(QStringLiteral("languageModel"),
                                new LanguageModel(LanguageData::languageList(), this));

    // The login layer waits for the news page, but not for ever.
    QTimer::singleShot(kShowGamePageTimeoutMs, this, [this] { setShowGamePage(true); });

    // Set before the connections exist: the first text needs no log line and no watch.
    m_btnStatus = GameBtn::Status::StartDownload;
    m_btnStateText = buttonText(GameBtn::Status::StartDownload);
    m_btnEnableClicked = false;
    buildConnections();

    // The engine's download step asks this window where to install the game.
    if (auto *mainController = qobject_cast<MainController *>(controller)) {
        const QPointer<MainView> self(this);
        mainController->setInstallPathPrompt([self](int neededMb, QObject *receiver, std::function<void(bool)> answer) {
            if (self)
                self->askInstallPath(neededMb, receiver, std::move(answer));
            else if (answer)
                answer(false);
        });
    }

    // After the connections: the login handling starts from a clean account.
    if (qCommon::AppConfig::instance()->appCoreData().whitelistRoleId > 0)
        setLoginStatus(LoginStatus::Type::NotLoggedIn);
}

MainView::~MainView()
{
    stopProcessWatch();
    // A deletion still running (quitting from the tray during one) ends before the window
    // goes; its answer no longer concerns the window.
    if (m_deleteManager) {
        disconnect(m_deleteManager, nullptr, this, nullptr);
        m_deleteManager->waitForFinished();
    }
}

SettingModel *MainView::settingModel() const
{
    return m_settingModel.data();
}

GamePageModel *MainView::gamePageModel() const
{
    return m_gamePage.data();
}

PromptQuitDialog *MainView::quitDialog() const
{
    return m_quitDialog.data();
}

RepairGameObject *MainView::repairObject() const
{
    return m_repairObject.data();
}

GameResourceManager *MainView::deleteManager() const
{
    return m_deleteManager.data();
}

LocateGameObject *MainView::locateObject() const
{
    return m_locateObject.data();
}

void MainView::loadMainQml()
{
    // The page is made once the first frame's background is decoded, and the window shows
    // with it; nothing waits meanwhile.
    const int generation = ++m_pageGeneration;
    holdShowing(true);
    mainWindowPreparation::whenPicturesReady(this, [this, generation] {
        if (generation != m_pageGeneration)
            return;
        // A test plays a build whose page cannot be made (a module it imports is missing).
        setSource(QUrl(QString::fromLatin1(platform::faultPlayed("main-page-missing") ? kMissingPage : kMainPage)));
        startConfirmation::confirmAtFirstFrame(this);
        // The page holds its pictures and pages itself now.
        mainWindowPreparation::finish();
        holdShowing(false);
    });
}

void MainView::unloadMainQml()
{
    // A page still to be made is not made; a window without one is not shown.
    ++m_pageGeneration;
    setSource(QUrl());
}

void MainView::buildConnections()
{
    if (m_gamePage)
        connect(m_gamePage, &GamePageModel::sceneDataChanged, this, [this] { setShowGamePage(true); });
    connect(this, &MainView::sigClicked, this, &MainView::onBtnClicked);
    // In this order: the text and the watch first, then the delete entry.
    connect(this, &MainView::btnStatusChanged, this, &MainView::onSyncBtnText);
    connect(this, &MainView::btnStatusChanged, this, &MainView::checkDelBtn);
    connect(GlobalSignals::instance(), &GlobalSignals::sigCheckDelBtn, this, &MainView::checkDelBtn);
    connect(GlobalSignals::instance(), &GlobalSignals::sigProcessExists, this, &MainView::onProcessExists);
    if (m_settingModel) {
        connect(m_settingModel, &SettingModel::syncGameBtn, this, [this] { syncGameStatus(true); });
        connect(m_settingModel, &SettingModel::onLaunchGame, this, &MainView::onLaunchGame);
    }
    if (m_gameUpdateObject)
        connect(m_gameUpdateObject, &GameUpdateObject::sigUpdateInfo, this, &MainView::onUpdateInfo);
    if (m_preDownload)
        connect(this, &MainView::sigSyncPreDownloadInfo, m_preDownload, &PreDownload::onSyncPreDownloadInfo);
    if (m_quitDialog) {
        connect(m_quitDialog, &PromptQuitDialog::execResult, this, [this](bool accepted) {
            if (accepted)
                onRequestQuitCallback();
        });
    }
    connect(this, &MainView::loginStatusChanged, this, &MainView::onLoginStatus);
}

void MainView::startNewsPage()
{
    if (newsPageStarted || !m_gamePage)
        return;
    newsPageStarted = true;
    m_gamePage->reqData();
}

void MainView::initView()
{
    if (m_gamePage && !newsPageStarted)
        m_gamePage->reqData();
    if (m_settingModel)
        m_settingModel->checkUpdateInfo(false, true, false);
    syncGameStatus(true);
    pageStarted = true;
}

// --- the game button -------------------------------------------------------------------

QString MainView::buttonText(GameBtn::Status status)
{
    switch (status) {
    case GameBtn::Status::Waiting:
        return QString();
    case GameBtn::Status::Paused:
        return QCoreApplication::translate("ui", "Resume");
    case GameBtn::Status::DownloadStarted:
    case GameBtn::Status::CheckMd5Started:
    case GameBtn::Status::UncompressStarted:
    case GameBtn::Status::DependencyStarted:
    case GameBtn::Status::BackendUpdateStarted:
        return QCoreApplication::translate("ui", "Pause");
    case GameBtn::Status::StartBackendUpdate:
        return QCoreApplication::translate("ui", "Game Update");
    case GameBtn::Status::BackendVerifyStarted:
        return QCoreApplication::translate("ui", "Checking Resources");
    case GameBtn::Status::Setup:
        return QCoreApplication::translate("ui", "Start Game");
    case GameBtn::Status::Play:
        return QCoreApplication::translate("ui", "Game Running");
    case GameBtn::Status::Invalid:
    case GameBtn::Status::StartDownload:
        break;
    }
    return QCoreApplication::translate("ui", "Download Now");
}

void MainView::onSyncBtnText()
{
    const GameBtn::Status status = m_btnStatus;
    qInfo() << "MainView btnStatus changed to:" << status;
    setBtnEnableClicked(gameButton::isPressable(status));
    if (status == GameBtn::Status::Paused) {
        setDownloadSpeed(QStringLiteral("-"));
        setDownloadInfoTipsShow(false);
    }
    listenProcess(status);
    if (status != GameBtn::Status::Waiting)
        setBtnStateText(buttonText(status));
}

void MainView::onSyncBtnStatus(GameBtn::Status status)
{
    setBtnStatus(status);
}

void MainView::onBtnClicked()
{
    const GameBtn::Status status = m_btnStatus;
    qInfo() << "MainView::onBtnClicked" << status;
    if (qCommon::AppConfig::instance()->appCoreData().whitelistRoleId > 0 && gameButton::startsWork(status)) {
        // A test-account edition acts only once the service has confirmed the account.
        verifyLoginThenAct(status);
        return;
    }
    actOnPress(status);
}

void MainView::actOnPress(GameBtn::Status status)
{
    switch (status) {
    case GameBtn::Status::Play:
        qWarning() << "GameBtn Status error.";
        break;
    case GameBtn::Status::Invalid:
    case GameBtn::Status::StartDownload:
    case GameBtn::Status::StartBackendUpdate:
        syncGameStatus(false);
        break;
    case GameBtn::Status::Paused:
        emit sigContinueTask(status);
        break;
    case GameBtn::Status::Setup:
        // The launcher's own update comes first; without a forced one the settings model
        // answers with onLaunchGame.
        if (m_settingModel)
            m_settingModel->checkUpdateInfo(false, true, true);
        break;
    default:
        emit sigPauseTask(status);
        break;
    }
}

void MainView::checkDelBtn()
{
    const bool settled = gameButton::isSettled(m_btnStatus);
    bool preDownloadIdle = false;
    if (m_preDownload) {
        switch (m_preDownload->currentState()) {
        case PreDownload::Hide:
        case PreDownload::Failed:
        case PreDownload::StartDownload:
        case PreDownload::Finished:
            preDownloadIdle = true;
            break;
        default:
            break;
        }
    }
    setDelEnableChanged(settled && preDownloadIdle);
}

void MainView::askInstallPath(int neededMb, QObject *receiver, std::function<void(bool accepted)> answer)
{
    auto *dialog = new InstallPathDialog(neededMb, this);
    dialog->exec(receiver, std::move(answer));
}

void MainView::naviTo(int env)
{
    Q_UNUSED(env)
}

// --- game information ------------------------------------------------------------------

void MainView::syncGameStatus(bool init)
{
    if (syncInFlight) {
        qWarning() << "syncGameStatus Repeat Request!";
        return;
    }
    syncInFlight = true;
    setBtnEnableClicked(false);
    const GameBtn::Status previous = m_btnStatus;
    setBtnStatus(GameBtn::Status::Waiting);

    qRequest::requestAuditPatchList(this, [this, init, previous](int code, QByteArray body) {
        const RequestResult result(code, body);
        if (!result.isOk()) {
            onPatchListReply(code, body, init, previous);
            return;
        }
        const bool audit = result.data().toObject().value(QStringLiteral("game_config_audit")).toVariant().toInt() != 0;
        qInfo() << "patch list audit ret:" << audit;
        qRequest::requestPatchList(audit, this, [this, init, previous](int code, QByteArray body) {
            onPatchListReply(code, body, init, previous);
        });
    });
}

void MainView::onPatchListReply(int code, const QByteArray &body, bool init, GameBtn::Status previous)
{
    syncInFlight = false;
    const RequestResult result(code, body);
    if (!result.isOk()) {
        tallyhub::ins().report(QStringLiteral("checkversionforgame"), result.code(), result.errorText());
        tallyhub::ins().report(QStringLiteral("checkpatchversionforgame"), result.code(), result.errorText());
        // In this order: the restored status first, whose text handler would otherwise
        // decide the enabled state.
        setBtnStatus(previous);
        setBtnEnableClicked(true);
        QMLCppUtils::instance()->showToast(result.errorText(), 2000);
        return;
    }
    // The answer goes into telemetry (and so into its request's log line) cut to a few KiB.
    const QString text = qRequest::loggableBody(body);
    tallyhub::ins().report(QStringLiteral("checkversionforgame"), 0, text);
    tallyhub::ins().report(QStringLiteral("checkpatchversionforgame"), 0, text);
    const QString diffUrl = result.data().toObject().value(QStringLiteral("game_config_apk")).toObject()
                                .value(QStringLiteral("diff_file_download_address")).toString();
    if (diffUrl.isEmpty()) {
        setBtnStatus(previous);
        setBtnEnableClicked(true);
        QMLCppUtils::instance()->showToast(QStringLiteral("gameconfig null"), 2000);
        return;
    }
    emit sigSyncGameInfo(result.data(), !init);
}

void MainView::onUpdateInfo(GameUpdateStatus::Type status, const QJsonValue &gameInfo)
{
    // A pause survives an offered update: the resume continues the paused work.
    const std::optional<GameBtn::Status> next = gameButton::statusForUpdateCheck(status);
    if (next && !(*next == GameBtn::Status::StartBackendUpdate && m_btnStatus == GameBtn::Status::Paused))
        setBtnStatus(*next);
    emit sigSyncPreDownloadInfo(gameButton::isInstalledAndCurrent(m_btnStatus), gameInfo);
}

void MainView::updateGame()
{
    if (m_btnStatus == GameBtn::Status::Paused)
        emit sigContinueTask(GameBtn::Status::Paused);
    else
        syncGameStatus(false);
}

void MainView::checkUpdateByUser()
{
    qInfo() << "check game update by user.";
    if (m_gameUpdateObject)
        m_gameUpdateObject->showCheckDialog();
}

// --- game launch and process watch -------------------------------------------------------

void MainView::onLaunchGame()
{
    qCommon::saveProductVerison();
    checkSetupGame();
}

void MainView::checkSetupGame()
{
    const QMap<bool, QString> check = qCommon::checkGameBeforeSetup();
    if (!check.isEmpty() && check.firstKey()) {
        // The engine classifies once more: an up-to-date game gets the play step.
        syncGameStatus(false);
        return;
    }
    gameSession::reportStartRefused(check.isEmpty() ? QString() : check.first());
    setBtnStatus(GameBtn::Status::StartDownload);
    showDamagedPrompt(nullptr, nullptr);
}

void MainView::onSetupGame()
{
    // The start and its events are the game session's.
    const bool started = gameSession::startGame();
    if (!started) {
        // Whichever button closes the prompt, the button is refreshed afterwards.
        showDamagedPrompt(this, [this](bool) { syncGameStatus(true); });
        return;
    }
    setBtnStatus(GameBtn::Status::Play);
    hide();
}

QStringList MainView::watchedPrograms()
{
    return GameProcessWatch::watchedPrograms();
}

void MainView::stopProcessWatch()
{
    if (!processWatch)
        return;
    processWatch->stop();
    processWatch.clear();
}

void MainView::listenProcess(GameBtn::Status status)
{
    stopProcessWatch();
    if (status != GameBtn::Status::Play)
        return;
    processWatch = GameProcessWatch::watchConfiguredGame(this);
    if (processWatch)
        connect(processWatch, &GameProcessWatch::scanned, this, &MainView::onWatchResult);
}

void MainView::onWatchResult(bool running)
{
    if (m_btnStatus != GameBtn::Status::Play)
        return;
    if (running) {
        setBtnStatus(GameBtn::Status::Play);
        return;
    }
    qInfo() << "the game has ended; the window comes back";
    setBtnStatus(GameBtn::Status::Setup);
    showNormal();
    raise();
    requestActivate();
    QTimer::singleShot(0, this, [this] { syncGameStatus(true); });
}

void MainView::onProcessExists(bool exists)
{
    if (exists || m_btnStatus != GameBtn::Status::Play)
        return;
    qInfo() << "game process not exist.";
    emit GlobalSignals::instance()->sigStopCheckProcess();
    qCommon::killAllGameProcess();
    setBtnStatus(GameBtn::Status::Setup);
    // The game has ended, whichever check saw it first: the player gets the window back.
    // (After an update in the same run this check races the window's own watch, and the
    // watch stops with the status change above.)
    showNormal();
    raise();
    requestActivate();
}

// The test-account login (onLoginStatus, onloginClicked, onlogoutClicked and the press
// check) is in main-view-login.cpp.

// --- the game menu ---------------------------------------------------------------------

void MainView::onMenuBtnClicked(int id)
{
    switch (id) {
    case kMenuRepair:
        showPrompt("Repair", "Repair Game Tips", "Check Now", "Cancel", this, [this](bool accepted) {
            if (accepted)
                startRepair();
        });
        break;
    case kMenuClearResources: {
        const QString gameDir = qCommon::gameDirPath();
        if (!qCommon::isFileExists(gameDir)) {
            showPrompt(nullptr, "Game Resource Not Exist", "OK", "Later", nullptr, nullptr);
            break;
        }
        qInfo() << "clear game resources of:" << gameDir;
        showPrompt("Whether To Delete Game Resource", "Delete Game Resource Confirm Information",
                   "Delete Confirmation", "Cancel", this, [this, gameDir](bool accepted) {
                       if (accepted)
                           deleteGameResource(gameDir);
                   });
        break;
    }
    case kMenuCheckUpdate:
        checkUpdateByUser();
        break;
    case kMenuOpenGameDir:
        windowLinks::openGameDir();
        break;
    case kMenuExitGame:
        showPrompt("Exit The Game", "Exiting Will Close Lumivale. Are You Sure You Want To Exit", "Exit Game",
                   "Cancel", this, [this](bool accepted) {
                       if (accepted)
                           exitGame();
                   });
        break;
    default:
        break;
    }
}

void MainView::startRepair()
{
    if (!m_repairObject)
        m_repairObject = new RepairGameObject(this);
    m_repairObject->startRepair();
}

void MainView::onDestoryRepairGameObject()
{
    if (!m_repairObject)
        return;
    // Taken out at once: a repair started before the old object has gone gets a new one.
    RepairGameObject *old = m_repairObject;
    m_repairObject.clear();
    old->deleteLater();
}

void MainView::exitGame()
{
    qInfo() << "the user is exiting the game";
    // The process watch sees the game gone and brings the window back with "Start Game".
    qCommon::killAllGameProcess();
}

void MainView::deleteGameResource(const QString &gameDir)
{
    if (!m_deleteManager) {
        m_deleteManager = new GameResourceManager(this);
        connect(m_deleteManager, &GameResourceManager::deletionFinished, this,
                [this](bool success) { onDeletionFinished(deletingDir, success); });
    }
    if (!m_deleteManager->CanDeleteGameResource(gameDir)) {
        qWarning() << "Can Not Delete Game Resource: " << gameDir;
        QTimer::singleShot(kDeleteRefusedPromptMs, this, [this] {
            showPrompt(nullptr, "Game Is Running Close And Try Again", "OK", "Later", this, [](bool) {});
        });
        return;
    }
    qDebug() << "StartDeleteGameResource";
    QMLCppUtils::instance()->openModalDialog(QString::fromLatin1(GameResourceManager::kDeletePage));
    beginToDeleteGameResource(gameDir);
}

void MainView::beginToDeleteGameResource(const QString &gameDir)
{
    // The work gets copies only; the manager's watcher brings the answer back to this
    // thread, and the window waits for it before it goes.
    const GameConfig game = qCommon::AppConfig::instance()->gameConfig();
    if (!m_deleteManager->start(gameDir, game.reserveRelativePaths, game.aceRelativePath)) {
        qWarning() << "a deletion of the game resources is already running:" << gameDir;
        return;
    }
    deletingDir = gameDir;
}

void MainView::onDeletionFinished(const QString &gameDir, bool success)
{
    if (success)
        qInfo() << "Delete Game Resource: " << gameDir << " Finish";
    else
        qWarning() << "Delete Game Resource: " << gameDir << " Failed";
    // Read again either way: a deletion that failed half-way may have taken the game's
    // programs with it, and the button must not offer to start what is gone.
    syncGameStatus(true);
}

// --- links and pages -------------------------------------------------------------------

void MainView::openUrls(const QString &url)
{
    windowLinks::open(url);
}

void MainView::beginToSetting()
{
    // A quiet launcher update check refreshes the settings' update page.
    if (m_settingModel)
        m_settingModel->checkUpdateInfo(false, false, false);
    QMLCppUtils::instance()->openModalDialog(QString::fromLatin1(SettingModel::kSettingPage));
}

void MainView::beginToLocateGame()
{
    if (!m_locateObject) {
        m_locateObject = new LocateGameObject(this);
        connect(m_locateObject, &LocateGameObject::syncGameBtn, this, [this] { syncGameStatus(true); });
    }
    m_locateObject->resetLocate();
    QMLCppUtils::instance()->openModalDialog(QString::fromLatin1(LocateGameObject::kPage));
}

// --- closing ---------------------------------------------------------------------------

void MainView::onRequestQuit()
{
    if (!qCommon::getConfigBool(kPreference, kRemind)) {
        onRequestQuitCallback();
        return;
    }
    showNormal();
    raise();
    requestActivate();
    if (m_quitDialog)
        m_quitDialog->exec();
}

void MainView::onRequestQuitCallback()
{
    const bool systrayQuit = qCommon::getConfigBool(kPreference, kSystrayQuit);
    qInfo() << "MainView::onRequestQuitCallback systrayQuit:" << systrayQuit;
    if (systrayQuit) {
        hideToTray();
        return;
    }
    QTimer::singleShot(0, this, [this] { emit sigQuitApp(); });
}

void MainView::setTrayAvailableProbe(std::function<bool()> probe)
{
    m_trayAvailable = std::move(probe);
}

void MainView::hideToTray()
{
    const bool trayAvailable = m_trayAvailable ? m_trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    if (trayAvailable) {
        hide();
        return;
    }
    qInfo() << "no system tray on this desktop: the window is minimised instead of hidden";
    showMinimized();
}

bool MainView::event(QEvent *event)
{
    // The window system's close button asks, like the page's; a window whose page has
    // been unloaded is being taken down by its controller and closes.
    if (event->type() == QEvent::Close && !source().isEmpty()) {
        event->ignore();
        onRequestQuit();
        return true;
    }
    refreshNewsOnShow(event);
    return FramelessQuickWindow::event(event);
}

void MainView::refreshNewsOnShow(const QEvent *event)
{
    // Shown again, minimised or maximised (a restore to a plain window is no news).
    const bool shown = event->type() == QEvent::Show
                       || (event->type() == QEvent::WindowStateChange && visibility() != QWindow::Windowed);
    if (!shown || !pageStarted || !m_gamePage)
        return;
    qInfo() << "window state change:" << event->type() << visibility();
    m_gamePage->reqData();
}

// --- properties ------------------------------------------------------------------------

void MainView::setLoginStatus(LoginStatus::Type value)
{
    if (m_loginStatus == value)
        return;
    m_loginStatus = value;
    emit loginStatusChanged();
}

void MainView::setLoginAccount(const QString &value)
{
    if (m_loginAccount == value)
        return;
    m_loginAccount = value;
    emit loginAccountChanged();
}

void MainView::setShowGamePage(bool value)
{
    if (m_showGamePage == value)
        return;
    m_showGamePage = value;
    emit showGamePageChanged();
}

void MainView::setVersison(const QString &value)
{
    if (m_versison == value)
        return;
    m_versison = value;
    emit versisonChanged();
}

void MainView::setBtnStateText(const QString &value)
{
    if (m_btnStateText == value)
        return;
    m_btnStateText = value;
    emit btnStateTextChanged();
}

void MainView::setCurrentTaskCountText(const QString &value)
{
    if (m_currentTaskCountText == value)
        return;
    m_currentTaskCountText = value;
    emit currentTaskCountTextChanged();
}

void MainView::setShowProgress(bool value)
{
    if (m_showProgress == value)
        return;
    m_showProgress = value;
    emit showProgressChanged();
}

void MainView::setBtnStatus(GameBtn::Status value)
{
    if (m_btnStatus == value)
        return;
    m_btnStatus = value;
    emit btnStatusChanged();
}

void MainView::setDelEnableChanged(bool value)
{
    if (m_delEnableChanged == value)
        return;
    m_delEnableChanged = value;
    emit delEnableChangedChanged();
}

void MainView::setDownloadInfoTipsShow(bool value)
{
    if (m_downloadInfoTipsShow == value)
        return;
    m_downloadInfoTipsShow = value;
    emit downloadInfoTipsShowChanged();
}

void MainView::setProgressValue(double value)
{
    if (m_progressValue == value)
        return;
    m_progressValue = value;
    emit progressValueChanged();
}

void MainView::setBtnEnableClicked(bool value)
{
    if (m_btnEnableClicked == value)
        return;
    m_btnEnableClicked = value;
    emit btnEnableClickedChanged();
}

void MainView::setDownloadSpeed(const QString &value)
{
    if (m_downloadSpeed == value)
        return;
    m_downloadSpeed = value;
    emit downloadSpeedChanged();
}

void MainView::setRemainingSize(const QString &value)
{
    if (m_remainingSize == value)
        return;
    m_remainingSize = value;
    emit remainingSizeChanged();
}

void registerMainViewTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerGameButtonTypes();
    qmlRegisterType<LoginStatus>("com.ui", 1, 0, "LoginStatus");
    qRegisterMetaType<LoginStatus::Type>("LoginStatus::Type");
    // The types of the engine objects the window owns and its pages show.
    registerGameUpdateTypes();
    registerPreDownloadTypes();
    registerUpdateTypes();
    registerLocateTypes();
    registerGameResourceTypes();
    registerRepairGameTypes();
}

/*
 * Drives the Steam edition's window through a button that moves between Setup and Play. A press
 * runs checkSetupGame and then onSetupGame, which sets Play and hides the window; a process scan
 * or a global signal that the game is gone sets Setup and brings the window back. Side effects
 * hang on setBtnStatus: its change signal runs onSyncBtnText, which updates the button and starts
 * or stops the process watch. The order at start matters: the view's constructor publishes the
 * context names, loadMainQml then loads the page that can use them, and initView later makes the
 * first news request.
 */
#include "view/main-steam-view.h"

#include "application/start-confirmation.h"

#include "common/common-path.h"
#include "common/common-process.h"
#include "common/common-region.h"
#include "common/config/app-config.h"
#include "common/global-signals.h"
#include "common/language-data.h"
#include "common/language-model.h"
#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "dialog/prompt-dialog.h"
#include "game/game-page-model.h"
#include "view/main-view.h"
#include "view/setting-model.h"
#include "view/window-links.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QUrl>

namespace {

// Looks the text up in the "ui" context at the moment of the call, so a prompt uses the language
// installed then. Without a translation Qt returns the source text, so the keys must be readable
// English.
QString ui(const char *text)
{
    return QCoreApplication::translate("ui", text);
}

// A prompt whose answer nobody waits for.
void showPrompt(const char *content)
{
    auto *prompt = new PromptDialog(nullptr);
    prompt->setContent(ui(content));
    prompt->setButtons(ui("OK"), ui("Later"));
    prompt->exec(nullptr, nullptr);
}

// An empty path or a file that is not there counts as done. A failed deletion is only logged, and
// the callers carry on as if it had worked.
void removeRestartMarker()
{
    const QString marker = qCommon::rbflagFilePath();
    if (!marker.isEmpty() && QFile::exists(marker) && !QFile::remove(marker))
        qWarning() << "the game's restart marker could not be deleted:" << marker;
}

} // namespace

// --- the controller ----------------------------------------------------------------------

MainSteamController::MainSteamController(QObject *parent)
    : VController(parent)
{
    m_view = new MainSteamView(this);
    // Any activation of the tray icon brings a hidden or minimised window back.
    connect(GlobalSignals::instance(), &GlobalSignals::sigTrayIconActivated, this,
            [this](QSystemTrayIcon::ActivationReason) {
                if (!m_view)
                    return;
                // A window that is already on screen, maximised included, is left as it is. The
                // pointer is tested first because the view can be gone while the controller still
                // receives global signals.
                const QWindow::Visibility visibility = m_view->visibility();
                if (visibility == QWindow::Hidden || visibility == QWindow::Minimized)
                    emit sigShowView();
            });
    // Hiding is skipped. Every other visibility change asks for a new frame and sets the size to
    // 1280 by 720, which the page follows because its root object is sized to the view.
    connect(m_view.data(), &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
        if (!m_view || visibility == QWindow::Hidden)
            return;
        m_view->requestUpdate();
        m_view->resize(1280, 720);
    });
    connect(GlobalSignals::instance(), &GlobalSignals::sigShowMainWindow, this, &VController::sigShowView);

    // The page is loaded before the version is set, so the text reaches it through
    // versisonChanged, for example "v" followed by the launcher's version.
    m_view->loadMainQml();
    m_view->setVersison(QStringLiteral("v%1").arg(qCommon::launcherVersion()));
    connect(this, &VController::sigFinishedDoid, m_view.data(), &MainSteamView::initView);
}

MainSteamController::~MainSteamController()
{
    // Emptying the source here also lets the window close: the view's event() turns a Close into a
    // quit request while a page is loaded.
    if (m_view)
        m_view->unloadMainQml();
}

// --- the window --------------------------------------------------------------------------

MainSteamView::MainSteamView(QObject *controller, QWindow *parent)
    : FramelessQuickWindow(controller, parent)
{
    showViewOnRequest(controller, this);
    setResizeMode(QQuickView::SizeRootObjectToView);
    RootContext *context = RootContext::instance();
    // The names below must be set before setSource runs, because the page's bindings look them up
    // while it is being created. That is why this belongs in the constructor and not in initView.
    context->setContext(rootContext());

    // The news page's model publishes itself as "gamePage".
    m_gamePage = new GamePageModel(this);
    m_settingModel = new SettingModel(this);
    // The settings are not offered where the operator's rules for that area forbid them.
    setEnableSetting(!qCommon::isAreaCN());

    // Published as null so that the page finds the name defined; reading a name that was never set
    // would be a reference error in QML.
    context->setContextProperty(QStringLiteral("envModel"), QVariant::fromValue<QObject *>(nullptr));
    context->setContextProperty(QStringLiteral("CppUtils"), QMLCppUtils::instance());
    context->setContextProperty(QStringLiteral("mainView"), this);
    context->setContextProperty(QStringLiteral("settingModel"), m_settingModel.data());
    context->setContextProperty(QStringLiteral("languageModel"),
                                new LanguageModel(LanguageData::languageList(), this));

    // The fallback for news that does not arrive: the page is shown after 10 seconds at the
    // latest, or earlier by sceneDataChanged. Whichever comes second finds the value already true
    // and emits nothing.
    QTimer::singleShot(kShowGamePageTimeoutMs, this, [this] { setShowGamePage(true); });

    // Set before the connections exist: the first text needs no log line and no watch.
    m_btnStatus = GameBtn::Status::Setup;
    m_btnStateText = MainView::buttonText(GameBtn::Status::Setup);
    m_btnEnableClicked = true;
    buildConnections();
}

MainSteamView::~MainSteamView()
{
    stopProcessWatch();
}

SettingModel *MainSteamView::settingModel() const
{
    return m_settingModel.data();
}

GamePageModel *MainSteamView::gamePageModel() const
{
    return m_gamePage.data();
}

void MainSteamView::loadMainQml()
{
    setSource(QUrl(QString::fromLatin1(kPage)));
    startConfirmation::confirmAtFirstFrame(this);
}

void MainSteamView::unloadMainQml()
{
    // An empty URL makes QQuickView delete the root object, so the page's bindings end while the
    // view and its models still exist.
    setSource(QUrl());
}

void MainSteamView::buildConnections()
{
    if (m_gamePage)
        connect(m_gamePage, &GamePageModel::sceneDataChanged, this, [this] { setShowGamePage(true); });
    connect(this, &MainSteamView::sigClicked, this, &MainSteamView::onBtnClicked);
    // A direct call within one thread: when setBtnStatus returns after a change, the button text,
    // its enabled state and the process watch already match the new status.
    connect(this, &MainSteamView::btnStatusChanged, this, &MainSteamView::onSyncBtnText);
    connect(GlobalSignals::instance(), &GlobalSignals::sigProcessExists, this, &MainSteamView::onProcessExists);
}

void MainSteamView::initView()
{
    // The first request is made here, and the flag then lets event() repeat it whenever the window
    // is shown again. Show events before this point request nothing.
    if (m_gamePage)
        m_gamePage->reqData();
    pageStarted = true;
}

// --- the game button ---------------------------------------------------------------------

void MainSteamView::onSyncBtnText()
{
    const GameBtn::Status status = m_btnStatus;
    qInfo() << "MainSteamView btnStatus changed to:" << status;
    setBtnEnableClicked(gameButton::isPressable(status));
    if (status == GameBtn::Status::Paused) {
        setDownloadSpeed(QStringLiteral("-"));
        setDownloadInfoTipsShow(false);
    }
    // Runs on each status change, so leaving Play by whatever path ends the watch. Waiting keeps
    // the text of the status before it, while the enabled state is still updated.
    listenProcess(status);
    if (status != GameBtn::Status::Waiting)
        setBtnStateText(MainView::buttonText(status));
}

void MainSteamView::onSyncBtnStatus(GameBtn::Status status)
{
    setBtnStatus(status);
}

void MainSteamView::onBtnClicked()
{
    qWarning() << "MainSteamView::onBtnClicked" << m_btnStatus;
    if (m_btnStatus == GameBtn::Status::Setup)
        checkSetupGame();
    else
        qWarning() << "GameBtn Status error.";
}

void MainSteamView::checkSetupGame()
{
    const QMap<bool, QString> check = qCommon::checkGameBeforeSetup();
    // QMap sorts false before true, so firstKey is true only when the map holds no false entry.
    // {true} starts the game; {false: reason} is refused and first() gives that reason; an empty
    // map is refused with an empty reason.
    if (!check.isEmpty() && check.firstKey()) {
        onSetupGame();
        return;
    }
    qWarning() << "MainSteamView::checkSetupGame failed.";
    gameSession::reportStartRefused(check.isEmpty() ? QString() : check.first());
    setBtnStatus(GameBtn::Status::Setup);
    showPrompt("Launcher Verify Failed");
}

void MainSteamView::onSetupGame()
{
    qCommon::saveProductVerison();
    graceTimer.invalidate();
    // A marker from an earlier run must not be taken for this run's restart.
    removeRestartMarker();

    // The start, its firewall exceptions and its events are the game session's.
    if (!gameSession::startGame()) {
        // Play has not been set at this point, so no watch was started and the window is still
        // visible behind the prompt.
        qWarning() << "MainSteamView::onSetupGame error.";
        setBtnStatus(GameBtn::Status::Setup);
        showPrompt("Game Resources Damaged");
        return;
    }
    // Play comes before hide, so the watch that can bring the window back is set up before the
    // window disappears.
    setBtnStatus(GameBtn::Status::Play);
    hide();
}

// --- the running game --------------------------------------------------------------------

void MainSteamView::stopProcessWatch()
{
    if (!processWatch)
        return;
    processWatch->stop();
    processWatch.clear();
}

void MainSteamView::listenProcess(GameBtn::Status status)
{
    // The old watch goes first, so at most one feeds onWatchResult. The new one can be null, in
    // which case no scans arrive and onProcessExists remains as the way out of Play.
    stopProcessWatch();
    if (status != GameBtn::Status::Play)
        return;
    processWatch = GameProcessWatch::watchConfiguredGame(this);
    if (processWatch)
        connect(processWatch, &GameProcessWatch::scanned, this, &MainSteamView::onWatchResult);
}

void MainSteamView::onWatchResult(bool running)
{
    // Drops a scan that arrives after Play has ended, so the window is not brought forward a
    // second time.
    if (m_btnStatus != GameBtn::Status::Play)
        return;
    // Seeing the game again ends the grace time, so a later restart gets a full one of its own.
    // The status is already Play, so the setter emits nothing and the watch is not rebuilt.
    if (running) {
        graceTimer.invalidate();
        setBtnStatus(GameBtn::Status::Play);
        return;
    }
    // The timer test lets one absence start the grace time only once. The marker is used up here,
    // so it cannot count again when the game ends for good later.
    if (qCommon::isRbflagFileExists() && !graceTimer.isValid()) {
        // The game restarts itself through the store: give it time to come back.
        qInfo() << "the game has ended with its restart marker; waiting for it to come back";
        removeRestartMarker();
        graceTimer.start();
        return;
    }
    // With a grace time of 10000 ms, a scan at 9999 ms still waits and the first one at 10000 ms
    // or later goes on to the return. Without a marker the timer is invalid, and the first scan
    // that misses the game returns at once.
    if (graceTimer.isValid()) {
        if (graceTimer.elapsed() < kRestartGraceMs)
            return;
        stopProcessWatch();
    }
    qInfo() << "the game has ended; the window comes back";
    graceTimer.invalidate();
    setBtnStatus(GameBtn::Status::Setup);
    comeBack();
}

void MainSteamView::onProcessExists(bool exists)
{
    // The watch and this signal can both report the same end. The first one sets Setup, and this
    // test, like the one in onWatchResult, makes the second do nothing.
    if (exists || m_btnStatus != GameBtn::Status::Play)
        return;
    qInfo() << "game process not exist.";
    emit GlobalSignals::instance()->sigStopCheckProcess();
    qCommon::killAllGameProcess();
    setBtnStatus(GameBtn::Status::Setup);
    // Hidden while the game ran: the player gets the window back, as from the watch.
    comeBack();
}

void MainSteamView::comeBack()
{
    // showNormal brings the window back from hidden or minimised, raise puts it above others and
    // requestActivate asks for the keyboard focus. Showing a hidden window also sends a Show
    // event, which refreshes the news.
    showNormal();
    raise();
    requestActivate();
}

// --- menu, links, pages and closing ------------------------------------------------------

void MainSteamView::onMenuBtnClicked(int id)
{
    // Ids other than these two are ignored. Opening the directory acts at once, while the exit
    // waits for the player's answer.
    if (id == kMenuOpenGameDir) {
        windowLinks::openGameDir();
        return;
    }
    if (id != kMenuExitGame)
        return;
    auto *prompt = new PromptDialog(this);
    prompt->setTitle(ui("Exit The Game"));
    prompt->setContent(ui("Exiting Will Close Lumivale. Are You Sure You Want To Exit"));
    prompt->setButtons(ui("Exit Game"), ui("Cancel"));
    prompt->exec(this, [this](bool accepted) {
        if (accepted)
            exitGame();
    });
}

void MainSteamView::exitGame()
{
    qInfo() << "the user is exiting the game";
    // The marker is removed after the kill, so that one written up to then goes too and the next
    // scan does not take this exit for a restart. The status is left alone: the watch finds the
    // game gone and returns to Setup.
    qCommon::killAllGameProcess();
    removeRestartMarker();
}

void MainSteamView::openUrls(const QString &url)
{
    windowLinks::open(url);
}

void MainSteamView::beginToSetting()
{
    QMLCppUtils::instance()->openModalDialog(QString::fromLatin1(kSettingPage));
}

void MainSteamView::beginToUpdate()
{
    qInfo() << "launcher update requested in the Steam edition: the store updates it, nothing to start";
    QMLCppUtils::instance()->closeModalDialog();
}

void MainSteamView::naviTo(int env)
{
    Q_UNUSED(env)
}

void MainSteamView::onRequestQuit()
{
    // No tray and no question in this edition: the window quits the launcher.
    QTimer::singleShot(0, this, [this] { emit sigQuitApp(); });
}

bool MainSteamView::event(QEvent *event)
{
    // The window system's close button quits like the page's; a window whose page has been
    // unloaded is being taken down by its controller and closes.
    if (event->type() == QEvent::Close && !source().isEmpty()) {
        // Ignoring the event keeps the window open until the quit takes effect, and returning true
        // keeps it from the base class.
        event->ignore();
        onRequestQuit();
        return true;
    }
    // Shown again, minimised or maximised: the news page asks for fresh content (the model
    // refuses while a request is pending).
    const bool shown = event->type() == QEvent::Show
                       || (event->type() == QEvent::WindowStateChange && visibility() != QWindow::Windowed);
    if (shown && pageStarted && m_gamePage) {
        qInfo() << "window state change:" << event->type() << visibility();
        m_gamePage->reqData();
    }
    return FramelessQuickWindow::event(event);
}

// --- properties --------------------------------------------------------------------------

#define STEAM_VIEW_SETTER(Setter, Type, member, Signal)                                                           \
    void MainSteamView::Setter(Type value)                                                                        \
    {                                                                                                             \
        if (member == value)                                                                                      \
            return;                                                                                               \
        member = value;                                                                                           \
        emit Signal();                                                                                            \
    }

// Each setter stores before it emits, so slots read the new value, and an equal value emits
// nothing. A refused start that sets Setup while the status is Setup therefore does not run
// onSyncBtnText again.
STEAM_VIEW_SETTER(setShowGamePage, bool, m_showGamePage, showGamePageChanged)
STEAM_VIEW_SETTER(setVersison, const QString &, m_versison, versisonChanged)
STEAM_VIEW_SETTER(setBtnStateText, const QString &, m_btnStateText, btnStateTextChanged)
STEAM_VIEW_SETTER(setCurrentTaskCountText, const QString &, m_currentTaskCountText, currentTaskCountTextChanged)
STEAM_VIEW_SETTER(setShowProgress, bool, m_showProgress, showProgressChanged)
STEAM_VIEW_SETTER(setBtnStatus, GameBtn::Status, m_btnStatus, btnStatusChanged)
STEAM_VIEW_SETTER(setEnableSetting, bool, m_enableSetting, enableSettingChanged)
STEAM_VIEW_SETTER(setDelEnableChanged, bool, m_delEnableChanged, delEnableChangedChanged)
STEAM_VIEW_SETTER(setDownloadInfoTipsShow, bool, m_downloadInfoTipsShow, downloadInfoTipsShowChanged)
STEAM_VIEW_SETTER(setProgressValue, double, m_progressValue, progressValueChanged)
STEAM_VIEW_SETTER(setBtnEnableClicked, bool, m_btnEnableClicked, btnEnableClickedChanged)
STEAM_VIEW_SETTER(setDownloadSpeed, const QString &, m_downloadSpeed, downloadSpeedChanged)
STEAM_VIEW_SETTER(setRemainingSize, const QString &, m_remainingSize, remainingSizeChanged)

#undef STEAM_VIEW_SETTER

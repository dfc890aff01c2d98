#pragma once

#include "common/ui/frameless-quickwindow.h"
#include "game/game-session.h"
#include "game/gameupdate-object.h"
#include "view/game-button.h"
#include "update/update-object.h"

#include <QFutureWatcher>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class GamePageModel;
class GameResourceManager;
class LocateGameObject;
class PreDownload;
class PromptQuitDialog;
class RepairGameObject;
class SettingModel;

// Holder of the test-account login state (com.ui 1.0: LoginStatus.Type.LoggedIn).
class LoginStatus : public QObject
{
    Q_OBJECT
public:
    enum class Type {
        Invalid = 0,      // no test-account login is required
        NotLoggedIn = 1,
        LoggingIn = 2,    // a login request is pending
        LoggedIn = 3,
    };
    Q_ENUM(Type)

    explicit LoginStatus(QObject *parent = nullptr) : QObject(parent) {}
};

// The launcher's main window and the view-model of "qrc:/ui/qml/main.qml". The main
// controller creates it, loads the page, drives the game button through onSyncBtnStatus
// and the progress properties, and receives the game information the window fetches
// through sigSyncGameInfo. The window starts the game when the engine's play step calls
// onSetupGame, hides itself while the game runs and comes back when the game has ended.
class MainView : public FramelessQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(LoginStatus::Type loginStatus READ loginStatus WRITE setLoginStatus NOTIFY loginStatusChanged)
    Q_PROPERTY(QString loginAccount READ loginAccount WRITE setLoginAccount NOTIFY loginAccountChanged)
    Q_PROPERTY(bool showGamePage READ showGamePage WRITE setShowGamePage NOTIFY showGamePageChanged)
    Q_PROPERTY(QString versison READ versison WRITE setVersison NOTIFY versisonChanged)
    Q_PROPERTY(QString btnStateText READ btnStateText WRITE setBtnStateText NOTIFY btnStateTextChanged)
    Q_PROPERTY(QString currentTaskCountText READ currentTaskCountText WRITE setCurrentTaskCountText
                   NOTIFY currentTaskCountTextChanged)
    Q_PROPERTY(bool showProgress READ showProgress WRITE setShowProgress NOTIFY showProgressChanged)
    Q_PROPERTY(GameBtn::Status btnStatus READ btnStatus WRITE setBtnStatus NOTIFY btnStatusChanged)
    Q_PROPERTY(bool delEnableChanged READ delEnableChanged WRITE setDelEnableChanged NOTIFY delEnableChangedChanged)
    Q_PROPERTY(bool downloadInfoTipsShow READ downloadInfoTipsShow WRITE setDownloadInfoTipsShow
                   NOTIFY downloadInfoTipsShowChanged)
    Q_PROPERTY(double progressValue READ progressValue WRITE setProgressValue NOTIFY progressValueChanged)
    Q_PROPERTY(bool btnEnableClicked READ btnEnableClicked WRITE setBtnEnableClicked NOTIFY btnEnableClickedChanged)
    Q_PROPERTY(QString downloadSpeed READ downloadSpeed WRITE setDownloadSpeed NOTIFY downloadSpeedChanged)
    Q_PROPERTY(QString remainingSize READ remainingSize WRITE setRemainingSize NOTIFY remainingSizeChanged)

public:
    static constexpr const char *kMainPage = "qrc:/ui/qml/main.qml";
    // What a test's fault "main-page-missing" sets instead: a page that is not there.
    static constexpr const char *kMissingPage = "qrc:/ui/qml/main-missing.qml";
    // How often the running game is looked for.
    static constexpr int kProcessWatchIntervalMs = GameProcessWatch::kIntervalMs;
    // How long the window waits for the news page before it shows the page anyway.
    static constexpr int kShowGamePageTimeoutMs = 10000;
    // The ids of the game menu's entries (the news page's "more" menu).
    static constexpr int kMenuRepair = 1;
    static constexpr int kMenuClearResources = 2;
    static constexpr int kMenuCheckUpdate = 3;
    static constexpr int kMenuOpenGameDir = 4;
    static constexpr int kMenuExitGame = 5;
    // How long after a refused deletion its prompt comes.
    static constexpr int kDeleteRefusedPromptMs = 10;

    explicit MainView(QObject *controller, QWindow *parent = nullptr);
    ~MainView() override;

    // Makes the page once the first frame's pictures are ready (see mainWindowPreparation::
    // whenPicturesReady); a request to show the window meanwhile is done with the page.
    void loadMainQml();
    void unloadMainQml();

    GameUpdateObject *gameUpdateObject() const { return m_gameUpdateObject; }
    QPointer<PreDownload> preDownload() const { return m_preDownload; }
    SettingModel *settingModel() const;
    PromptQuitDialog *quitDialog() const;
    // The objects of the game menu's pages, created at their first use (null before).
    RepairGameObject *repairObject() const;
    GameResourceManager *deleteManager() const;
    LocateGameObject *locateObject() const;
    // The news page's model, published as "gamePage".
    GamePageModel *gamePageModel() const;

    LoginStatus::Type loginStatus() const { return m_loginStatus; }
    void setLoginStatus(LoginStatus::Type value);
    QString loginAccount() const { return m_loginAccount; }
    void setLoginAccount(const QString &value);
    bool showGamePage() const { return m_showGamePage; }
    void setShowGamePage(bool value);
    QString versison() const { return m_versison; }
    void setVersison(const QString &value);
    QString btnStateText() const { return m_btnStateText; }
    void setBtnStateText(const QString &value);
    QString currentTaskCountText() const { return m_currentTaskCountText; }
    void setCurrentTaskCountText(const QString &value);
    bool showProgress() const { return m_showProgress; }
    void setShowProgress(bool value);
    GameBtn::Status btnStatus() const { return m_btnStatus; }
    void setBtnStatus(GameBtn::Status value);
    bool delEnableChanged() const { return m_delEnableChanged; }
    void setDelEnableChanged(bool value);
    bool downloadInfoTipsShow() const { return m_downloadInfoTipsShow; }
    void setDownloadInfoTipsShow(bool value);
    double progressValue() const { return m_progressValue; }
    void setProgressValue(double value);
    bool btnEnableClicked() const { return m_btnEnableClicked; }
    void setBtnEnableClicked(bool value);
    QString downloadSpeed() const { return m_downloadSpeed; }
    void setDownloadSpeed(const QString &value);
    QString remainingSize() const { return m_remainingSize; }
    void setRemainingSize(const QString &value);

    bool isSyncInFlight() const { return syncInFlight; }
    bool isPageStarted() const { return pageStarted; }
    bool isNewsPageStarted() const { return newsPageStarted; }
    // The running game's watch: the timer and the watcher exist only while the status is Play.
    const QTimer *processWatchTimer() const { return processWatch ? processWatch->timer() : nullptr; }
    const QFutureWatcher<bool> *processWatcher() const { return processWatch ? processWatch->watcher() : nullptr; }
    // What the watch looks for: the first game executable of the configuration, else the
    // program of the main launch string; empty when the configuration names neither.
    static QStringList watchedPrograms();

    // The button text of a status (translated, context "ui"); empty for Waiting, whose
    // text stays what it was.
    static QString buttonText(GameBtn::Status status);

    // The game menu's start check and game start (connected to the settings model's
    // launcher-update answer): writes the product version file, checks the installed
    // files, and lets the engine decide once more.
    void onLaunchGame();
    void checkSetupGame();
    // Starts (Play) or stops (any other status) the watch of the running game.
    void listenProcess(GameBtn::Status status);
    // The delete-resources entry is enabled only in a settled state with no pre-download
    // working.
    void checkDelBtn();

    // The install-path question before the first download (the engine's download step
    // asks it through this): opens the install-path dialog with the window as parent and
    // the space the work needs; the answer arrives later through `answer`, bound to
    // `receiver`. On acceptance the chosen directory is the configured game directory.
    void askInstallPath(int neededMb, QObject *receiver, std::function<void(bool accepted)> answer);

    // Whether the desktop shows tray icons; the system is asked unless a probe is given
    // (tests).
    void setTrayAvailableProbe(std::function<bool()> probe);

    Q_INVOKABLE void onRequestQuit();
    // The game menu: 1 repair, 2 clear the game's resources, 3 check for game updates,
    // 4 open the installation folder, 5 end the running game; other ids do nothing.
    Q_INVOKABLE void onMenuBtnClicked(int id);
    // Opens a link: "http://" and "https://" addresses (any case) as they are; any other
    // text as a path inside the game directory (joined with one "/", and refused when it
    // leads out of it). A failure shows a toast. The news page hands on only web
    // addresses from its content.
    Q_INVOKABLE void openUrls(const QString &url);
    Q_INVOKABLE void onBtnClicked();
    // The title bar's settings button: a quiet launcher update check, then the page.
    Q_INVOKABLE void beginToSetting();
    // The news page's link for a game installed elsewhere: the locate page, from its start.
    Q_INVOKABLE void beginToLocateGame();
    // The page's environment selector; nothing to do in this edition.
    Q_INVOKABLE void naviTo(int env);

    // The launcher's self-update (main-view-update.cpp): the forced-update dialog's
    // "Update Now" and the update page's "Retry" download the package the last launcher
    // update check offered, on the update page.
    Q_INVOKABLE void beginToUpdate();
    UpdateObject *updateObject() const { return m_updateObject.data(); }

signals:
    void loginStatusChanged();
    void loginAccountChanged();
    void showGamePageChanged();
    void versisonChanged();
    void btnStateTextChanged();
    void currentTaskCountTextChanged();
    void showProgressChanged();
    void btnStatusChanged();
    void delEnableChangedChanged();
    void downloadInfoTipsShowChanged();
    void progressValueChanged();
    void btnEnableClickedChanged();
    void downloadSpeedChanged();
    void remainingSizeChanged();
    void sigClicked();
    void sigSyncGameInfo(QJsonValue value, bool runTask = false);
    void sigSyncPreDownloadInfo(bool needShow, QJsonValue value);
    void sigPauseTask(GameBtn::Status status);
    void sigContinueTask(GameBtn::Status status);

public slots:
    // Fetches the game information again; init true only refreshes the button, false
    // also lets the engine run the tasks.
    void syncGameStatus(bool init = false);
    void updateGame();
    void checkUpdateByUser();
    void onSyncBtnText();
    void onSyncBtnStatus(GameBtn::Status status);
    void onRequestQuitCallback();
    // The repair page's close: the repair object goes (a run still going with it).
    void onDestoryRepairGameObject();
    // The engine's play step: starts the game detached and hides the window.
    void onSetupGame();
    // The news page's first request, sent as soon as the window is made: the page's
    // content needs neither the hardware ids nor the device id, so it does not wait for
    // their registration. Once only; later requests come from the refreshes.
    void startNewsPage();
    // The window's first work, once the device id is known. It asks for the news page
    // itself only when startNewsPage has not.
    void initView();
    // The test-account login (main-view-login.cpp): the login panel's button, and the title
    // bar's "Log Out", which asks first.
    void onloginClicked(QString account, QString password);
    void onlogoutClicked();

protected:
    bool event(QEvent *event) override;

private:
    void buildConnections();
    // The confirmed "Clear Game Resources": the page and the deletion on the pool when the
    // game does not run, else the prompt to close it first.
    void deleteGameResource(const QString &gameDir);
    // Starts the deletion of `gameDir` on the pool (inputs copied; its answer comes back
    // to this window through the deletion object's watcher).
    void beginToDeleteGameResource(const QString &gameDir);
    // The deletion's answer: the game's state is read again whether it succeeded or not.
    void onDeletionFinished(const QString &gameDir, bool success);
    // The news page is asked again whenever the window is shown (once the page started).
    void refreshNewsOnShow(const QEvent *event);
    void startRepair();
    void exitGame();
    void onUpdateInfo(GameUpdateStatus::Type status, const QJsonValue &gameInfo);
    void onPatchListReply(int code, const QByteArray &body, bool init, GameBtn::Status previous);
    void actOnPress(GameBtn::Status status);
    void onLoginStatus();
    // A test-account edition has the service confirm the account before a press that
    // starts work; the press runs with its status once the account is confirmed.
    void verifyLoginThenAct(GameBtn::Status status);
    void onWatchResult(bool running);
    void onProcessExists(bool exists);
    void stopProcessWatch();
    // Closing to the tray: hidden where a tray icon brings it back, else minimised, so that
    // the window is never out of the player's reach.
    void hideToTray();
    // Creates the self-update object and hands it what the launcher update check offers.
    void setUpSelfUpdate();

    LoginStatus::Type m_loginStatus = LoginStatus::Type::Invalid;
    QString m_loginAccount;
    bool m_showGamePage = false;
    QString m_versison;
    QString m_btnStateText;
    QString m_currentTaskCountText;
    bool m_showProgress = false;
    GameBtn::Status m_btnStatus = GameBtn::Status::StartDownload;
    bool m_delEnableChanged = true;
    bool m_downloadInfoTipsShow = false;
    double m_progressValue = 0;
    bool m_btnEnableClicked = false;
    QString m_downloadSpeed = QStringLiteral("0B/s");
    QString m_remainingSize = QStringLiteral("(0%)");

    QPointer<PromptQuitDialog> m_quitDialog;
    QPointer<SettingModel> m_settingModel;
    QPointer<GamePageModel> m_gamePage;
    // The running game's watch (the game session's), while the status is Play.
    QPointer<GameProcessWatch> processWatch;
    QPointer<GameUpdateObject> m_gameUpdateObject;
    QPointer<PreDownload> m_preDownload;
    QPointer<RepairGameObject> m_repairObject;
    QPointer<GameResourceManager> m_deleteManager;
    QPointer<LocateGameObject> m_locateObject;
    // The directory of the deletion under way (or of the last one).
    QString deletingDir;
    QPointer<UpdateObject> m_updateObject;
    bool pageStarted = false;
    bool newsPageStarted = false;
    // Counts the page's loads and unloads: a load whose pictures come after a later unload
    // or load makes no page.
    int m_pageGeneration = 0;
    bool syncInFlight = false;
    // A press waits for the service's confirmation of the account; later presses are dropped.
    bool loginVerifyInFlight = false;
    std::function<bool()> m_trayAvailable;
};

// Registers GameBtn and LoginStatus for QML (com.ui 1.0) and their enums as the meta
// types "GameBtn::Status" and "LoginStatus::Type", so that the engine can invoke
// onSyncBtnStatus by name. Called once at start-up.
void registerMainViewTypes();

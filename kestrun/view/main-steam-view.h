#pragma once

#include "common/ui/frameless-quickwindow.h"
#include "game/game-session.h"
#include "view/game-button.h"
#include "view/vcontroller.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>

class GamePageModel;
class SettingModel;
class MainSteamView;

// The controller of the Steam edition's window: in that edition the store installs and
// updates the game, so the controller only holds the window, brings it back from the tray
// and starts its first work.
class MainSteamController : public VController
{
    Q_OBJECT

public:
    explicit MainSteamController(QObject *parent = nullptr);
    ~MainSteamController() override;

    MainSteamView *view() const { return m_view.data(); }

private:
    QPointer<MainSteamView> m_view;
};

// The Steam edition's main window and the view-model of "qrc:/ui/qml/SteamMain.qml": the
// title bar and the page of the main window, with a game button that only starts the game
// and shows it running. The game may restart itself through the store: it leaves its
// restart marker (the configuration's "rbflag" file) behind when it ends, and the window
// then waits a grace time for it to come back before it offers "Start Game" again.
class MainSteamView : public FramelessQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(bool showGamePage READ showGamePage WRITE setShowGamePage NOTIFY showGamePageChanged)
    Q_PROPERTY(QString versison READ versison WRITE setVersison NOTIFY versisonChanged)
    Q_PROPERTY(QString btnStateText READ btnStateText WRITE setBtnStateText NOTIFY btnStateTextChanged)
    Q_PROPERTY(QString currentTaskCountText READ currentTaskCountText WRITE setCurrentTaskCountText
                   NOTIFY currentTaskCountTextChanged)
    Q_PROPERTY(bool showProgress READ showProgress WRITE setShowProgress NOTIFY showProgressChanged)
    Q_PROPERTY(GameBtn::Status btnStatus READ btnStatus WRITE setBtnStatus NOTIFY btnStatusChanged)
    Q_PROPERTY(bool enableSetting READ enableSetting WRITE setEnableSetting NOTIFY enableSettingChanged)
    Q_PROPERTY(bool delEnableChanged READ delEnableChanged WRITE setDelEnableChanged NOTIFY delEnableChangedChanged)
    Q_PROPERTY(bool downloadInfoTipsShow READ downloadInfoTipsShow WRITE setDownloadInfoTipsShow
                   NOTIFY downloadInfoTipsShowChanged)
    Q_PROPERTY(double progressValue READ progressValue WRITE setProgressValue NOTIFY progressValueChanged)
    Q_PROPERTY(bool btnEnableClicked READ btnEnableClicked WRITE setBtnEnableClicked NOTIFY btnEnableClickedChanged)
    Q_PROPERTY(QString downloadSpeed READ downloadSpeed WRITE setDownloadSpeed NOTIFY downloadSpeedChanged)
    Q_PROPERTY(QString remainingSize READ remainingSize WRITE setRemainingSize NOTIFY remainingSizeChanged)

public:
    static constexpr const char *kPage = "qrc:/ui/qml/SteamMain.qml";
    static constexpr const char *kSettingPage = "qrc:/ui/qml/Setting/SettingView.qml";
    static constexpr int kShowGamePageTimeoutMs = 10000;
    // How long a game that left its restart marker may take to come back.
    static constexpr int kRestartGraceMs = 10000;
    // The game menu's entries this window acts on.
    static constexpr int kMenuOpenGameDir = 4;
    static constexpr int kMenuExitGame = 5;

    explicit MainSteamView(QObject *controller, QWindow *parent = nullptr);
    ~MainSteamView() override;

    void loadMainQml();
    void unloadMainQml();
    void initView();
    bool isPageStarted() const { return pageStarted; }

    SettingModel *settingModel() const;
    // The news page's model, published as "gamePage".
    GamePageModel *gamePageModel() const;
    // The running game's watch: it exists only while the status is Play.
    const QTimer *processWatchTimer() const { return processWatch ? processWatch->timer() : nullptr; }
    // Whether the grace time for a restarting game runs.
    bool isGraceRunning() const { return graceTimer.isValid(); }

    void listenProcess(GameBtn::Status status);
    void checkSetupGame();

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
    bool enableSetting() const { return m_enableSetting; }
    void setEnableSetting(bool value);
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

    Q_INVOKABLE void onRequestQuit();
    Q_INVOKABLE void onMenuBtnClicked(int id);
    Q_INVOKABLE void openUrls(const QString &url);
    Q_INVOKABLE void onBtnClicked();
    Q_INVOKABLE void beginToSetting();
    // The settings' launcher-update dialog calls this; the store updates this edition, so
    // there is nothing to start.
    Q_INVOKABLE void beginToUpdate();
    // The page's environment selector; nothing to do in this edition.
    Q_INVOKABLE void naviTo(int env);

signals:
    void showGamePageChanged();
    void versisonChanged();
    void btnStateTextChanged();
    void currentTaskCountTextChanged();
    void showProgressChanged();
    void btnStatusChanged();
    void enableSettingChanged();
    void delEnableChangedChanged();
    void downloadInfoTipsShowChanged();
    void progressValueChanged();
    void btnEnableClickedChanged();
    void downloadSpeedChanged();
    void remainingSizeChanged();
    void sigClicked();

public slots:
    void onSyncBtnText();
    void onSyncBtnStatus(GameBtn::Status status);
    void onSetupGame();

protected:
    bool event(QEvent *event) override;

private:
    void buildConnections();
    void onWatchResult(bool running);
    void onProcessExists(bool exists);
    void stopProcessWatch();
    void exitGame();
    void comeBack();

    bool m_showGamePage = false;
    QString m_versison;
    QString m_btnStateText;
    QString m_currentTaskCountText;
    bool m_showProgress = false;
    GameBtn::Status m_btnStatus = GameBtn::Status::Setup;
    bool m_enableSetting = true;
    bool m_delEnableChanged = true;
    bool m_downloadInfoTipsShow = false;
    double m_progressValue = 0;
    bool m_btnEnableClicked = true;
    QString m_downloadSpeed = QStringLiteral("0B/s");
    QString m_remainingSize = QStringLiteral("(0%)");

    QPointer<SettingModel> m_settingModel;
    QPointer<GamePageModel> m_gamePage;
    // The running game's watch (the game session's), while the status is Play.
    QPointer<GameProcessWatch> processWatch;
    bool pageStarted = false;
    // Runs from the scan that found the game gone with its restart marker until the game
    // is seen again or the grace time is over; invalid otherwise.
    QElapsedTimer graceTimer;
};

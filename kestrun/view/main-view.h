#pragma once

#include "common/frameless-quickwindow.h"
#include "game/gameupdate-object.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

// Holder of the game button's state, as QML sees it (com.ui 1.0: GameBtn.Status.Setup).
class GameBtn : public QObject
{
    Q_OBJECT
public:
    enum class Status {
        Invalid = 0,              // no state known
        Waiting = 1,              // game information is being fetched
        Paused = 2,               // download or update paused by the user
        StartDownload = 3,        // the game has to be downloaded
        DownloadStarted = 4,      // package download running
        CheckMd5Started = 5,      // MD5 check running
        UncompressStarted = 6,    // extraction running
        DependencyStarted = 7,    // prerequisites being installed
        StartBackendUpdate = 8,   // an update of the installed game is due
        BackendUpdateStarted = 9, // the game's update run is downloading
        BackendVerifyStarted = 10,// the game's update run is verifying
        Setup = 11,               // installed and current; ready to start
        Play = 12,                // the game is running
    };
    Q_ENUM(Status)

    explicit GameBtn(QObject *parent = nullptr) : QObject(parent) {}
};

// The launcher's main window and the view-model of "qrc:/ui/qml/main.qml". The main
// controller creates it, loads the page, drives the game button through onSyncBtnStatus
// and the progress properties, and receives the game information it fetches through
// sigSyncGameInfo.
class MainView : public FramelessQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(QString versison READ versison WRITE setVersison NOTIFY versisonChanged)
    Q_PROPERTY(QString btnStateText READ btnStateText WRITE setBtnStateText NOTIFY btnStateTextChanged)
    Q_PROPERTY(QString currentTaskCountText READ currentTaskCountText WRITE setCurrentTaskCountText
                   NOTIFY currentTaskCountTextChanged)
    Q_PROPERTY(GameBtn::Status btnStatus READ btnStatus WRITE setBtnStatus NOTIFY btnStatusChanged)
    Q_PROPERTY(bool downloadInfoTipsShow READ downloadInfoTipsShow WRITE setDownloadInfoTipsShow
                   NOTIFY downloadInfoTipsShowChanged)
    Q_PROPERTY(double progressValue READ progressValue WRITE setProgressValue NOTIFY progressValueChanged)
    Q_PROPERTY(bool btnEnableClicked READ btnEnableClicked WRITE setBtnEnableClicked NOTIFY btnEnableClickedChanged)
    Q_PROPERTY(QString downloadSpeed READ downloadSpeed WRITE setDownloadSpeed NOTIFY downloadSpeedChanged)
    Q_PROPERTY(QString remainingSize READ remainingSize WRITE setRemainingSize NOTIFY remainingSizeChanged)

public:
    static constexpr const char *kMainPage = "qrc:/ui/qml/main.qml";

    explicit MainView(QObject *controller, QWindow *parent = nullptr);
    ~MainView() override;

    void loadMainQml();
    void unloadMainQml();

    // The window's first work, once the device id is known.
    void initView();

    GameUpdateObject *gameUpdateObject() const { return m_gameUpdateObject; }

    QString versison() const { return m_versison; }
    void setVersison(const QString &value);
    QString btnStateText() const { return m_btnStateText; }
    void setBtnStateText(const QString &value);
    QString currentTaskCountText() const { return m_currentTaskCountText; }
    void setCurrentTaskCountText(const QString &value);
    GameBtn::Status btnStatus() const { return m_btnStatus; }
    void setBtnStatus(GameBtn::Status value);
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

    // The button text of a status (translated, context "ui"); empty for Waiting, whose
    // text stays what it was.
    static QString buttonText(GameBtn::Status status);

signals:
    void versisonChanged();
    void btnStateTextChanged();
    void currentTaskCountTextChanged();
    void btnStatusChanged();
    void downloadInfoTipsShowChanged();
    void progressValueChanged();
    void btnEnableClickedChanged();
    void downloadSpeedChanged();
    void remainingSizeChanged();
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

private:
    void buildConnections();
    void onUpdateInfo(GameUpdateStatus::Type status, const QJsonValue &gameInfo);
    void onPatchListReply(int code, const QByteArray &body, bool init, GameBtn::Status previous);

    QString m_versison;
    QString m_btnStateText;
    QString m_currentTaskCountText;
    GameBtn::Status m_btnStatus = GameBtn::Status::StartDownload;
    bool m_downloadInfoTipsShow = false;
    double m_progressValue = 0;
    bool m_btnEnableClicked = false;
    QString m_downloadSpeed = QStringLiteral("0B/s");
    QString m_remainingSize = QStringLiteral("(0%)");

    QPointer<GameUpdateObject> m_gameUpdateObject;
    bool pageStarted = false;
    bool syncInFlight = false;
};

// Registers GameBtn for QML (com.ui 1.0) and its enum as the meta type "GameBtn::Status",
// so that the engine can invoke onSyncBtnStatus by name. Called once at start-up.
void registerMainViewTypes();

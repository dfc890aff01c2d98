#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// The view-model of the launcher's settings, published to QML as "settingModel" by the
// main window. This part holds the launcher's own update check, which the main window
// runs at start and before every game start, and the values the main page reads.
class SettingModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool existNewVersion READ existNewVersion WRITE setExistNewVersion NOTIFY existNewVersionChanged)
    Q_PROPERTY(bool gamePathEditable READ gamePathEditable CONSTANT)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(QVariant updateContent READ updateContent WRITE setUpdateContent NOTIFY updateContentChanged)

public:
    static constexpr const char *kUpdateDialogPage = "qrc:/ui/qml/update/UpdateDialog.qml";

    explicit SettingModel(QObject *parent = nullptr);
    ~SettingModel() override;

    // Asks the service whether a newer launcher exists. bShowLastedTip: toast the result
    // when nothing is pending (or the error); bShowUpdateDialog: open the forced-update
    // dialog when one is pending; bLaunchGame: emit onLaunchGame when none is pending.
    // A second call while one runs is refused.
    void checkUpdateInfo(bool bShowLastedTip, bool bShowUpdateDialog, bool bLaunchGame = false);
    bool isCheckingUpdate() const { return checkingUpdate; }

    bool existNewVersion() const { return m_existNewVersion; }
    void setExistNewVersion(bool value);
    bool gamePathEditable() const { return m_gamePathEditable; }
    QString currentVersion() const { return m_currentVersion; }
    QVariant updateContent() const { return m_updateContent; }
    void setUpdateContent(const QVariant &value);

public slots:
    void onQuitApp();

signals:
    void existNewVersionChanged();
    void updateContentChanged();
    // A launcher package is offered (address and MD5), whether or not it is forced.
    void sendLauncherPKGInfo(QString fileUrl, QString md5);
    // The game directory changed: the main window refreshes its button.
    void syncGameBtn();
    // The check before a game start found no forced update: the start goes on.
    void onLaunchGame();

private:
    void onCheckUpdateReply(int code, const QByteArray &body, bool showLastedTip, bool showUpdateDialog,
                            bool launchGame);

    bool m_existNewVersion = false;
    bool m_gamePathEditable = false;
    QString m_currentVersion;
    QVariant m_updateContent;
    bool checkingUpdate = false;
};

#pragma once

#include <QJsonValue>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

// One answer of the patch-list service (the game information document) and, once the
// difference description has been fetched, the package to download.
class APKVersionInfo
{
public:
    int unzipSpaceCapacity = 0;   // MB the package needs
    int patchSpaceCapacity = 0;   // MB the hot update needs
    int apkVersion = 0;           // package version from the difference description's file name
    int hotfixVersion = 0;        // patch version
    QString diffUrl;              // address of the difference description
    QString url;                  // package address
    QString md5;                  // expected MD5 of the package file
    int preFromVersion = 0;       // the two versions of the pre-download description's file name
    int preToVersion = 0;
    QString preVersionCdnUrl;     // address of the pre-download description
    QStringList cleanupDirs;      // removed before extraction, relative to the game directory
    QStringList cleanupFiles;

    // The record of a game information document; a default record when it is no object.
    static APKVersionInfo fromJson(const QJsonValue &gameInfo);
    // Takes the package for the installed version from the difference description: the
    // first "diff" entry from the installed version to apkVersion, else "latest".
    void fillApkInfo(const QJsonValue &diffData);
    // Clears the four sizes and versions and the three addresses; the pre-download fields
    // and the clean-up lists stay.
    void reset();
};

Q_DECLARE_METATYPE(APKVersionInfo)

// Holder of the classification of an installation, as QML sees it (com.ui 1.0).
class GameUpdateStatus : public QObject
{
    Q_OBJECT
public:
    enum Type {
        Checking = 0,                      // a user check is running
        MinimalPackageBroken = 1,          // core executables missing or another package's directory
        NoUpdate = 2,                      // package and patch are current
        MinimalPackageUpdateAvailable = 3, // the patch is current, the package is not
        PatchUpdateAvailable = 4,          // the package is current, the patch is not
        AllUpdateAvailable = 5,            // neither is current
        Retry = 6,                         // the check failed
    };
    Q_ENUM(Type)

    explicit GameUpdateStatus(QObject *parent = nullptr) : QObject(parent) {}
};

// The player's "Check For Game Updates" dialog: asks the patch-list service, classifies
// the installation and tells the main window through sigUpdateInfo. Published to QML as
// "gameUpdateObject".
class GameUpdateObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(GameUpdateStatus::Type uiStatus READ uiStatus WRITE setUiStatus NOTIFY uiStatusChanged)
    Q_PROPERTY(QString contentMsgText READ contentMsgText WRITE setContentMsgText NOTIFY contentMsgTextChanged)

public:
    static constexpr const char *kDialogPage = "qrc:/ui/qml/gameupdate/GameUpdateDialog.qml";

    explicit GameUpdateObject(QObject *parent = nullptr);
    ~GameUpdateObject() override;

    // What the installation in the game directory needs against the offer. Reads the game
    // directory and the configuration; changes nothing.
    static GameUpdateStatus::Type checkGameInfo(const APKVersionInfo &info);

    GameUpdateStatus::Type uiStatus() const { return m_uiStatus; }
    void setUiStatus(GameUpdateStatus::Type status);
    QString contentMsgText() const { return m_contentMsgText; }
    void setContentMsgText(const QString &text);
    bool isRequesting() const { return requesting; }

    // Opens the dialog in the checking state; the page starts the check.
    void showCheckDialog();
    void showNetError();

public slots:
    // One user check: the audit request, then the patch list.
    void checkGameUpdate();

signals:
    void uiStatusChanged();
    void contentMsgTextChanged();
    void sigUpdateInfo(GameUpdateStatus::Type status, QJsonValue value);

private:
    void onAuditReply(int code, const QByteArray &body);
    void onCheckGameUpdateReply(int code, const QByteArray &body);

    GameUpdateStatus::Type m_uiStatus = GameUpdateStatus::NoUpdate;
    QString m_contentMsgText;
    QMap<int, QString> statusTexts;
    bool requesting = false;
};

// Registers GameUpdateStatus for QML (com.ui 1.0) and its enum as the meta type
// "GameUpdateStatus::Type". Called once at start-up.
void registerGameUpdateTypes();

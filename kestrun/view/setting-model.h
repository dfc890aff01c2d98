#pragma once

#include "common/ui/frameless-quickwindow.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

class CustomListModel;

// Which small dialog the settings page shows over itself; the holder of the enum for QML
// (com.ui 1.0: SettingModal.Restart).
class SettingModal : public QObject
{
    Q_OBJECT
public:
    enum Component {
        Invalid = 0,          // none
        GamePathValid = 1,    // the chosen game directory holds characters the game cannot take
        Restart = 2,          // restart now for the new language?
        UploadLog = 3,        // upload the logs? (ask)
        UploadingLog = 4,     // the upload runs
        UploadLogFinish = 5,  // the upload succeeded
        UploadLogFailed = 6,  // the upload failed
    };
    Q_ENUM(Component)

    explicit SettingModal(QObject *parent = nullptr) : QObject(parent) {}
};

// One entry of the settings page's tab column: its two pictures, its text and whether it
// is shown.
class SettingSubPages : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString btnNormalImg READ btnNormalImg WRITE setBtnNormalImg NOTIFY btnNormalImgChanged)
    Q_PROPERTY(QString btnSelectImg READ btnSelectImg WRITE setBtnSelectImg NOTIFY btnSelectImgChanged)
    Q_PROPERTY(QString btnText READ btnText WRITE setBtnText NOTIFY btnTextChanged)
    Q_PROPERTY(bool btnShow READ btnShow WRITE setBtnShow NOTIFY btnShowChanged)

public:
    explicit SettingSubPages(QObject *parent = nullptr) : QObject(parent) {}

    QString btnNormalImg() const { return m_btnNormalImg; }
    void setBtnNormalImg(const QString &value);
    QString btnSelectImg() const { return m_btnSelectImg; }
    void setBtnSelectImg(const QString &value);
    QString btnText() const { return m_btnText; }
    void setBtnText(const QString &value);
    bool btnShow() const { return m_btnShow; }
    void setBtnShow(bool value);

signals:
    void btnNormalImgChanged();
    void btnSelectImgChanged();
    void btnTextChanged();
    void btnShowChanged();

private:
    QString m_btnNormalImg;
    QString m_btnSelectImg;
    QString m_btnText;
    bool m_btnShow = true;
};

// The view-model of the launcher's settings, published to QML as "settingModel" by the
// main window (and the Steam edition's window): start with the system, what closing the
// window does, the interface language, the game directory and the game's start-up
// parameters, the launcher's version, its own update check and the log upload. The
// values live in config.ini (the start-with-system flag follows the registry's Run
// value); every change made after construction is saved at once.
class SettingModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool autoSetupOnBoot READ autoSetupOnBoot WRITE setAutoSetupOnBoot NOTIFY autoSetupOnBootChanged)
    Q_PROPERTY(bool systrayQuit READ systrayQuit WRITE setSystrayQuit NOTIFY systrayQuitChanged)
    Q_PROPERTY(bool existNewVersion READ existNewVersion WRITE setExistNewVersion NOTIFY existNewVersionChanged)
    Q_PROPERTY(SettingModal::Component modalComponent READ modalComponent WRITE setModalComponent
                   NOTIFY modalComponentChanged)
    Q_PROPERTY(QString modalComponentText READ modalComponentText WRITE setModalComponentText
                   NOTIFY modalComponentTextChanged)
    Q_PROPERTY(bool gamePathEditable READ gamePathEditable WRITE setGamePathEditable NOTIFY gamePathEditableChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion WRITE setCurrentVersion NOTIFY currentVersionChanged)
    Q_PROPERTY(QVariant updateContent READ updateContent WRITE setUpdateContent NOTIFY updateContentChanged)
    Q_PROPERTY(QVariant subpages READ subpages WRITE setSubpages NOTIFY subpagesChanged)
    Q_PROPERTY(int currentLanguage READ currentLanguage WRITE setCurrentLanguage NOTIFY currentLanguageChanged)
    Q_PROPERTY(QString dirpath READ dirpath WRITE setDirpath NOTIFY dirpathChanged)
    Q_PROPERTY(bool isEnableStartupParams READ isEnableStartupParams WRITE setIsEnableStartupParams
                   NOTIFY isEnableStartupParamsChanged)
    Q_PROPERTY(QString startupParams READ startupParams WRITE setStartupParams NOTIFY startupParamsChanged)

public:
    static constexpr const char *kUpdateDialogPage = "qrc:/ui/qml/update/UpdateDialog.qml";
    static constexpr const char *kSettingPage = "qrc:/ui/qml/Setting/SettingView.qml";
    // Ends the launcher's event loop with a code; tests replace it (an empty function
    // restores QCoreApplication::exit).
    using ExitApp = std::function<void(int code)>;
    static void setExitApp(ExitApp exitApp);

    explicit SettingModel(QObject *parent = nullptr);
    ~SettingModel() override;

    // Whether the start-with-system value (quotes removed) names this launcher's
    // bootstrapper and that file exists.
    static bool autoStartMatches(const QString &runValue);
    // Where the log archive of an upload is packed (setting-model-upload.cpp): the folder
    // "log-upload.tmp" of the launcher's program directory, named after the service's
    // request id when that is a plain name ([A-Za-z0-9_-]+), else a generated one.
    static QString uploadArchivePath(const QString &requestId);
    // Called at start, once this process is the only launcher: removes the archives a run
    // ended during an upload (killed, power lost) left, with their folder.
    static void removeLeftoverUploadArchives();

    // Reads every value again (the page runs it each time it opens): the tab list, the
    // language, the start-with-system flag from the registry, the close behaviour, the
    // start-up parameters and the game directory.
    Q_INVOKABLE void initData();
    Q_INVOKABLE void onModalComponentNaviTo(SettingModal::Component com);
    Q_INVOKABLE void onModalComponentNaviTo();

    CustomListModel *tabList() const { return m_tabList; }

    // Asks the service whether a newer launcher exists. bShowLastedTip: toast the result
    // when nothing is pending (or the error); bShowUpdateDialog: open the forced-update
    // dialog when one is pending; bLaunchGame: emit onLaunchGame when none is pending.
    // A second call while one runs is refused.
    Q_INVOKABLE void checkUpdateInfo(bool bShowLastedTip, bool bShowUpdateDialog, bool bLaunchGame = false);
    bool isCheckingUpdate() const { return checkingUpdate; }

    bool autoSetupOnBoot() const { return m_autoSetupOnBoot; }
    void setAutoSetupOnBoot(bool value);
    bool systrayQuit() const { return m_systrayQuit; }
    void setSystrayQuit(bool value);
    bool existNewVersion() const { return m_existNewVersion; }
    void setExistNewVersion(bool value);
    SettingModal::Component modalComponent() const { return m_modalComponent; }
    void setModalComponent(SettingModal::Component value);
    QString modalComponentText() const { return m_modalComponentText; }
    void setModalComponentText(const QString &value);
    bool gamePathEditable() const { return m_gamePathEditable; }
    void setGamePathEditable(bool value);
    QString currentVersion() const { return m_currentVersion; }
    void setCurrentVersion(const QString &value);
    QVariant updateContent() const { return m_updateContent; }
    void setUpdateContent(const QVariant &value);
    QVariant subpages() const { return m_subpages; }
    void setSubpages(const QVariant &value);
    int currentLanguage() const { return m_currentLanguage; }
    void setCurrentLanguage(int value);
    QString dirpath() const { return m_dirpath; }
    void setDirpath(const QString &value);
    bool isEnableStartupParams() const { return m_isEnableStartupParams; }
    void setIsEnableStartupParams(bool value);
    QString startupParams() const { return m_startupParams; }
    void setStartupParams(const QString &value);

public slots:
    // The folder button: asks for a directory (the install-path dialog's picker) and
    // takes it as the game directory when it passes the checks.
    void onSelectedPath();
    void onSaveStartupParams(const QString &inText);
    // The autosave: writes every value (and the registry's Run value when the
    // start-with-system flag changed).
    void onSaveSettings();
    // A new language: saved at once, then the restart question.
    void onSaveSettingsAfterRestartDialog();
    // "Restarting Now": starts the bootstrapper with the launcher's arguments and leaves.
    void onSaveSettingsAfterRestart();
    // The log upload (setting-model-upload.cpp). "Upload Logs": the question first.
    void onUploadlog();
    // The uploading view's start: upload slot, the logs packed on a worker thread, the
    // upload, the result in modalComponent / modalComponentText; the archive is removed.
    void beginToUpload();
    void onQuitApp();

signals:
    void autoSetupOnBootChanged();
    void systrayQuitChanged();
    void existNewVersionChanged();
    void modalComponentChanged();
    void modalComponentTextChanged();
    void gamePathEditableChanged();
    void currentVersionChanged();
    void updateContentChanged();
    void subpagesChanged();
    void currentLanguageChanged();
    void dirpathChanged();
    void isEnableStartupParamsChanged();
    void startupParamsChanged();
    // A launcher package is offered (address and MD5), whether or not it is forced.
    void sendLauncherPKGInfo(QString fileUrl, QString md5);
    // The game directory changed: the main window refreshes its button.
    void syncGameBtn();
    // The check before a game start found no forced update: the start goes on.
    void onLaunchGame();

private:
    void onCheckUpdateReply(int code, const QByteArray &body, bool showLastedTip, bool showUpdateDialog,
                            bool launchGame);

    void buildTabs();
    static void exitApp(int code);

    // The log upload's steps (setting-model-upload.cpp); `chain` names the upload they belong to.
    bool isUploadShown(int chain) const;
    void failUpload(int chain, const char *source, const QString &value);
    void onUploadSlotReply(int chain, int code, const QByteArray &body);
    void onLogsPacked(int chain, const QString &address, const QJsonObject &params, const QString &url,
                      const QString &archive);
    void onLogUploaded(int chain, const QString &archive, const QString &url, int code);
    void onUploadTimedOut(int chain, const QString &archive);
    // Deletes the archives of the uploads still under way (the dialog closed, the launcher
    // quits); their answers, should any come, find nothing left to delete.
    void removeUploadArchives();
    // The launcher quits or the model goes: an archive whose packing is still running is
    // removed by the packing itself once it ends, since no upload will follow.
    void abandonUploads();

    bool m_autoSetupOnBoot = false;
    bool m_systrayQuit = false;
    bool m_existNewVersion = false;
    SettingModal::Component m_modalComponent = SettingModal::Invalid;
    QString m_modalComponentText;
    bool m_gamePathEditable = false;
    QString m_currentVersion;
    QVariant m_updateContent;
    QVariant m_subpages;
    int m_currentLanguage = 0;
    QString m_dirpath;
    bool m_isEnableStartupParams = false;
    QString m_startupParams;
    CustomListModel *m_tabList = nullptr;
    bool checkingUpdate = false;
    // The latest upload chain: a chain the user closed and started again keeps running
    // (its archive is still built, uploaded and removed) but no longer touches the dialog.
    int uploadChain = 0;
    // The archives being uploaded, whose upload has not answered yet. (One still being
    // packed is not among them: its packing finishes, as does its upload, unless the
    // uploads were abandoned meanwhile.)
    QStringList uploadArchives;
    // Shared with the packings on the pool's threads, which may outlive the model.
    std::shared_ptr<std::atomic_bool> uploadsAbandoned = std::make_shared<std::atomic_bool>(false);

public:
    // How long an upload may go without an answer before it counts as failed and its
    // archive is deleted (a stalled upload target would otherwise keep it for good).
    static constexpr int kUploadTimeoutMs = 120000;
    // For tests: a shorter time-out (0: kUploadTimeoutMs).
    static void setUploadTimeoutForTest(int ms);
};

// The settings as a window of their own (the page in a frameless window with its own
// model). Complete, but the launcher opens the settings as the main window's modal page
// and creates none.
class SettingView : public FramelessQuickWindow
{
    Q_OBJECT
public:
    explicit SettingView(QObject *controller, QWindow *parent = nullptr);
    ~SettingView() override;

    void loadSettingQml();
    // Opens a web address (http or https) with the desktop's handler; anything else is
    // refused.
    Q_INVOKABLE void openUrls(const QString &url);
};

// Registers SettingModal for QML (com.ui 1.0) and its enum as the meta type
// "SettingModal::Component". Called once at start-up with the other UI types.
void registerSettingTypes();

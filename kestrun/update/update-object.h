#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Holder of the self-update's page steps, as QML sees it (com.ui 1.0).
class UpdateStep : public QObject
{
    Q_OBJECT
public:
    enum Type {
        Downloading = 0,
        Verifying = 1,  // the MD5 check, and the extraction after it
        Retry = 2,
        Finish = 3,
    };
    Q_ENUM(Type)

    explicit UpdateStep(QObject *parent = nullptr) : QObject(parent) {}
};

// The launcher's self-update: downloads the package the update check named into the
// launcher root, checks its MD5, extracts it into a folder of its own in the root, checks
// what it brought, moves the new version directory and the root files into the root and
// restarts through the bootstrapper, which starts the newest version. Every failure ends in
// Retry with the root as it was. Published to QML as "updateObject"; drives
// ui/qml/update/StartUpdate.qml.
//
// The root at every instant of an update, whatever is killed or loses power when: an
// executable `launcher` and at least one version directory whose kestrun has started,
// confirmed and passed its trial (the running one), so that `launcher` starts a version that
// runs; a new version takes over only once its own start has confirmed and passed its trial,
// and one whose trial failed makes the next start fall back to the version kept (the rule and
// the bootstrapper's side are in launcher/bootstrapper.h). Here that means:
// - the update is recorded as under way ("launcher-update.txt") before anything of it
//   reaches the root, and the record goes last but for the pin (a record without a pin is
//   an update not done); the next start finishes or undoes what a
//   record names (the package, its ".tmp", the extraction folder, the backups, the pin, a
//   version directory moved in) and touches no ".bak" without one;
// - a package brings the root files and exactly one new version directory, whose programs
//   are non-empty executable files; anything less or more ends in Retry before the root
//   changes;
// - before the move everything extracted is flushed to the disk, the pin (version.txt)
//   keeps the bootstrapper on the running version and each root file gets its backup as a
//   second name (hard link or copy); a root file is then replaced by renaming the new one
//   over it, never removed first;
// - a file the update names into place (the package, the record, the pin, a backup copy,
//   what the package brings) has its content on the disk before it takes the name;
// - the update is done at one step, once the moved files and the root are flushed to the
//   disk: the pin is turned to the new version. Before that step is on the disk the next
//   start undoes the update (any failure up to it undoes it at once); from it, the
//   bootstrapper starts the new version and the next start finishes the update. Then the
//   backups go, the record, and the pin last.
class UpdateObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(UpdateStep::Type updateStep READ updateStep WRITE setUpdateStep NOTIFY updateStepChanged)
    Q_PROPERTY(double progressValue READ progressValue WRITE setProgressValue NOTIFY progressValueChanged)
    Q_PROPERTY(QString speedText READ speedText WRITE setSpeedText NOTIFY speedTextChanged)
    Q_PROPERTY(QString progressText READ progressText WRITE setProgressText NOTIFY progressTextChanged)
    Q_PROPERTY(QString downloadBytesText READ downloadBytesText WRITE setDownloadBytesText NOTIFY downloadBytesTextChanged)
    Q_PROPERTY(QString contentMsgText READ contentMsgText WRITE setContentMsgText NOTIFY contentMsgTextChanged)

public:
    static constexpr const char *kPage = "qrc:/ui/qml/update/StartUpdate.qml";

    explicit UpdateObject(QObject *parent = nullptr);
    ~UpdateObject() override;

    UpdateStep::Type updateStep() const { return m_updateStep; }
    void setUpdateStep(UpdateStep::Type step);
    double progressValue() const { return m_progressValue; }
    void setProgressValue(double value);
    QString speedText() const { return m_speedText; }
    void setSpeedText(const QString &text);
    QString progressText() const { return m_progressText; }
    void setProgressText(const QString &text);
    QString downloadBytesText() const { return m_downloadBytesText; }
    void setDownloadBytesText(const QString &text);
    QString contentMsgText() const { return m_contentMsgText; }
    void setContentMsgText(const QString &text);

    QString packageUrl() const { return m_packageUrl; }
    QString packageMd5() const { return m_packageMd5; }

    // A new download of the package last received.
    Q_INVOKABLE void startStoredDownload();

    // Called at start, once this process is the only launcher: what an update recorded as
    // under way and then ended on its way (killed, power lost) left in the root is undone
    // (or, once the pin names the new version, finished), and the extraction folder is
    // removed. True when the root files were put back.
    static bool restoreInterruptedUpdate();

    // The files in the launcher root that a package replaces, by their file names here.
    static QStringList launcherRootFiles();
    // Whether a package may be saved in the launcher root under this name: not empty, no
    // path, not a root file, a backup, the pin, the update's record or extraction folder,
    // nor a version directory (the name and its ".tmp" both).
    static bool isSafePackageName(const QString &name);

    // The two progress formats of the page.
    void applyDownloadProgress(qint64 received, qint64 total);
    void applyExtractProgress(int percent);

public slots:
    void receiveLauncherPKGInfo(const QString &fileUrl, const QString &md5);

signals:
    void updateStepChanged();
    void progressValueChanged();
    void speedTextChanged();
    void progressTextChanged();
    void downloadBytesTextChanged();
    void contentMsgTextChanged();

protected slots:
    void beginToDownload(const QString &url);
    void beginToVerify(const QString &file);
    void beginToUnzip(const QString &file);
    void beginToFinal(bool success, const QString &msg, const QString &newVersion);
    void BeginToRetryMsg(const QString &msg);
    void beginToRestart();

private:
    void onDownloadFinished(int code, const QString &savedPath);
    void onUnzipFinished(const QString &file, int exitCode, int exitStatus);
    // Ends the update in Retry with the root as it was before it.
    void failUpdate(const QString &msg);

    UpdateStep::Type m_updateStep = UpdateStep::Downloading;
    double m_progressValue = 0.0;
    QString m_speedText;
    QString m_progressText = QStringLiteral("0%");
    QString m_downloadBytesText;
    QString m_contentMsgText;
    QString m_packageUrl;
    QString m_packageMd5;
    // The package path of the download running, for clearing its partial file on failure.
    QString m_savePath;
};

// Registers UpdateStep for QML (com.ui 1.0) and its enum as the meta type
// "UpdateStep::Type". Called once at start-up.
void registerUpdateTypes();

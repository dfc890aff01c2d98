#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class PromptPreDownloadDialog;

// One package of a pre-download. Sizes are KiB held as decimal text.
struct PreZipItem
{
    QString url;                    // download address of the package file
    QString md5;                    // expected MD5 of the package file, hexadecimal
    QString size;                   // KiB
    bool finished = false;          // extracted into the target directory
    bool downloadfinished = false;  // the package file is complete in the download cache

    static PreZipItem fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
    // The size in bytes (KiB x 1024), held at the end of the 64-bit range.
    qint64 bytes() const;
};

// The pre-download of the game's next patch: the button of the game page, its record
// (kept enciphered in DownloadCache/pre-patch.db, so an interrupted pre-download goes on
// after a restart) and the steps that fetch the description, download the packages one by
// one, check them and extract them into the game directory. Published to QML as
// "preDownload"; everything runs on the GUI thread.
class PreDownload : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString errorMsg READ errorMsg WRITE setErrorMsg NOTIFY errorMsgChanged)
    Q_PROPERTY(QVariant promptSpaceDialog READ promptSpaceDialog WRITE setPromptSpaceDialog
                   NOTIFY promptSpaceDialogChanged)
    Q_PROPERTY(QString remainingSize READ remainingSize WRITE setRemainingSize NOTIFY remainingSizeChanged)
    Q_PROPERTY(QString currentStateText READ currentStateText WRITE setCurrentStateText
                   NOTIFY currentStateTextChanged)
    Q_PROPERTY(bool runFinishedAni READ runFinishedAni WRITE setRunFinishedAni NOTIFY runFinishedAniChanged)
    Q_PROPERTY(QString downloadSpeed READ downloadSpeed WRITE setDownloadSpeed NOTIFY downloadSpeedChanged)
    Q_PROPERTY(QString progressValueText READ progressValueText WRITE setProgressValueText
                   NOTIFY progressValueTextChanged)
    Q_PROPERTY(double progressValue READ progressValue WRITE setProgressValue NOTIFY progressValueChanged)
    Q_PROPERTY(Status currentState READ currentState WRITE setCurrentState NOTIFY currentStateChanged)

public:
    enum Status {
        Hide = 0,           // nothing on offer; the button is hidden
        Failed = 1,         // the last step failed; a press retries
        StartDownload = 2,  // on offer, not started
        Downloading = 3,    // a package download runs
        Pause = 4,          // packages remain to be downloaded, nothing runs
        UnzipPause = 5,     // all downloaded, some not extracted, nothing runs
        Unzipping = 6,      // the MD5 check or an extraction runs
        Finished = 7,       // every package is extracted
    };
    Q_ENUM(Status)

    // The record of one pre-download. Equality compares the address and the two versions
    // only.
    class PrelocalInfo
    {
    public:
        QString jsonUrl;          // address of the description the record was made from
        QList<PreZipItem> zips;   // the packages, in the description's order
        QString targetdir;        // appended directly to the game directory ("/...")
        QString size;             // KiB of the whole pre-download
        int from = 0;             // asset version the pre-download applies to
        int to = 0;               // asset version it brings the game to
        bool isFinished = false;  // every package is extracted

        static PrelocalInfo fromJson(const QString &text);
        QString toJson() const;
        void clear();

        // size minus the downloaded packages' sizes, KiB; negative when the packages add
        // up to more than size.
        qint64 remainingKb() const;
        // Address of the first package with neither flag; empty when there is none.
        QString nextDownloadUrl() const;
        qint64 downloadedBytes() const;
        qint64 totalBytes() const;
        // Local paths (and expected MD5s) of the packages not yet extracted, in order.
        QStringList unfinishedZipPaths() const;
        QStringList unfinishedMd5List() const;

        // Every package with neither flag becomes downloaded exactly when its local path is
        // `path` (paths compare in native form, case-sensitively).
        void markZipDownloaded(const QString &path);
        // The first package at `path` is no longer downloaded.
        void resetZipDownloaded(const QString &path);
        // Every package not yet extracted becomes extracted exactly when it lies at `path`.
        void markZipUnzipped(const QString &path);

        // Whether every package address gives a usable file name in the download cache.
        bool hasSafeZipNames() const;

        bool operator==(const PrelocalInfo &other) const;
        bool operator!=(const PrelocalInfo &other) const { return !(*this == other); }
    };

    // The current record, shared by the button and the task engine's pre-download steps.
    static PrelocalInfo localInfo;
    // Key of pre-patch.db: the MD5 hex digest of the build's key text.
    static QString fileKey;

    explicit PreDownload(QObject *parent = nullptr);
    ~PreDownload() override;

    // The record in pre-patch.db, or a default record (missing, unreadable, written under
    // another key, or without packages). Leaves localInfo alone.
    static PrelocalInfo readlocalFile();
    // localInfo becomes `info`, then the file is rewritten (the download cache must exist).
    static void saveFile(const PrelocalInfo &info);
    // Removes localInfo's package files and partial files, then clears and saves it.
    static void clearDir();
    // Whether the stored pre-download can be finished and used by the update to
    // `patchVersion`. A record for another installed version is cleared.
    static bool isInsertTask(int patchVersion);

    // The name under which a package address is kept in the download cache: the last path
    // segment, fully decoded. Empty when that is no plain file name (empty, "." or "..",
    // or holding a separator or NUL), so outside data cannot leave the cache.
    static QString zipFileName(const QString &url);
    // Download cache + "/" + zipFileName; empty when the name is refused.
    static QString zipLocalPath(const QString &url);
    // The extraction directory: the game directory followed directly by targetdir. Empty
    // when targetdir is empty or the result would not be the game directory or below it.
    static QString targetDirPath(const QString &targetdir);

    // True while this object's MD5 check or extraction runs (whatever the shown state):
    // nobody else may touch the package files then.
    bool isWorkingOnFiles() const { return checkRunning || unzipRunning; }

    QString errorMsg() const { return m_errorMsg; }
    void setErrorMsg(const QString &value);
    QVariant promptSpaceDialog() const { return m_promptSpaceDialog; }
    void setPromptSpaceDialog(const QVariant &value);
    QString remainingSize() const { return m_remainingSize; }
    void setRemainingSize(const QString &value);
    QString currentStateText() const { return m_currentStateText; }
    void setCurrentStateText(const QString &value);
    bool runFinishedAni() const { return m_runFinishedAni; }
    void setRunFinishedAni(bool value);
    QString downloadSpeed() const { return m_downloadSpeed; }
    void setDownloadSpeed(const QString &value);
    QString progressValueText() const { return m_progressValueText; }
    void setProgressValueText(const QString &value);
    double progressValue() const { return m_progressValue; }
    void setProgressValue(double value);
    Status currentState() const { return m_currentState; }
    void setCurrentState(Status value);

    PromptPreDownloadDialog *promptDialog = nullptr;

signals:
    void errorMsgChanged();
    void promptSpaceDialogChanged();
    void remainingSizeChanged();
    void currentStateTextChanged();
    void runFinishedAniChanged();
    void downloadSpeedChanged();
    void progressValueTextChanged();
    void progressValueChanged();
    void currentStateChanged();

public slots:
    void onPreBtnClicked();
    void onPreBtnVisibleReport();
    void reportClickedPreDownload();
    void reportPausePreDownload();
    void reportContinuePreDownload();
    void reportStartPreDownload(bool success, const QString &reason = QString());
    void reportStopPreDownload(bool success, const QString &reason = QString());
    void reportHidePreDownload(const QString &reason);
    void onFinished();
    void onSyncPreDownloadInfo(bool needShow, const QJsonValue &gameInfo);

public:
    // The steps; `status` is the state at the press, used in log lines only.
    void downloadJson(Status status);
    void onCheckSpacePrompt(bool check, Status status);
    void onStartDownload(Status status);
    void onPauseDownload(Status status);
    void onCheckFile(Status status);
    void onUnzipping();
    void cancelCurrentDownload();

    // --- the work on the packages, shared by the button and the task engine -------------
    // Each works on localInfo and saves it as a package advances, so the record says the
    // same whichever of the two drove the work.

    using ZipFinished = std::function<void(int code, const QString &taskId, const QString &savePath)>;
    using ZipProgress = std::function<void(const QString &taskId, qint64 done, qint64 all)>;
    using ZipSpeed = std::function<void(const QString &taskId, qint64 bytesPerSecond)>;
    using ZipCheckFinished = std::function<void(const QMap<QString, bool> &mismatches)>;
    using ZipExtractFinished =
        std::function<void(const QString &zip, const QString &outputDir, int exitCode, QProcess::ExitStatus status)>;

    // Downloads the package at `url` (one of the record's) into the download cache. A
    // complete package is marked downloaded and the record saved before `finished` runs.
    // Progress counts over all packages: the ones downloaded before this one plus this
    // one's bytes. The callbacks go to `receiver` and are dropped when it is gone. Answers
    // the task id, empty when the address gives no usable file name (nothing starts then).
    QString downloadZip(const QString &url, QObject *receiver, ZipFinished finished, ZipProgress progress,
                        ZipSpeed speed);
    // Checks the MD5 of every package not yet extracted on the thread pool. Mismatching
    // packages are deleted and marked not downloaded (the record saved) before `finished`
    // runs with them; an empty map means every package matched.
    void checkPendingZips(QObject *receiver, ZipCheckFinished finished);
    // What became of the start of an extraction.
    enum class ZipExtractStart {
        Started,         // 7za runs; `finished` follows
        NothingPending,  // every package is extracted
        FileMissing,     // the first pending package is gone: marked not downloaded, saved
        BadTarget,       // the record's targetdir is empty or leaves the game directory
    };
    // Extracts the first package not yet extracted into the target directory. On success
    // it is marked extracted and deleted, and the record is finished after the last one;
    // on failure package and record stay as they are, so the check and extraction can be
    // repeated without a new download.
    ZipExtractStart extractNextZip(QObject *receiver, ZipExtractFinished finished);

    QString reportReasonText(const QString &reason) const;

    QString preJsonUrl;
    QString downloadId;
    bool repeatUnzip = false;
    bool canDownloadJson = true;

private:
    void onCurrentStateReaction();
    void onProgressValueReaction();
    void onPreJsonReply(int code, const QByteArray &body, Status status);
    void onPromptResult(bool accepted, int status);
    void onDownloadFinished(int code, const QString &taskId, const QString &savePath, Status status);
    void onCheckFileResult(const QMap<QString, bool> &mismatches);
    void onUnzipFinished(const QString &path, const QString &outputDir, int exitCode, int exitStatus);
    // Deletes the mismatching packages of a check and marks them to be downloaded again.
    void dropMismatchingZips(const QMap<QString, bool> &mismatches);
    void restoreStoredPreDownload(int hotfixVersion);
    void showFailedDialog(const QString &content, bool withReport);
    void reportEvent(int action, const QString &element, const QString &result, const QString &reason);

    QString m_errorMsg;
    QVariant m_promptSpaceDialog;
    QString m_remainingSize;
    QString m_currentStateText;
    bool m_runFinishedAni = false;
    QString m_downloadSpeed = QStringLiteral("--");
    QString m_progressValueText = QStringLiteral("0%");
    double m_progressValue = 0.0;
    Status m_currentState = Hide;

    bool checkRunning = false;
    bool unzipRunning = false;
};

// Registers PreDownload for QML (com.ui 1.0, not creatable there: the one object is the
// context property "preDownload") and the meta types of the pre-download and its dialogs.
void registerPreDownloadTypes();

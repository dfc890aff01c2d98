#pragma once

#include "common/common-installed.h"
#include "common/following-md5.h"
#include "game/gameupdate-object.h"
#include "game/hot-update-run.h"
#include "view/main-view.h"
#include "view/vcontroller.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <functional>

class PreDownload;

// The controller of the normal route: owns the main window and runs the game's install
// and update work as a queue of task kinds.
//
// Step contract: a step runs while its task is the head of the queue, shows its state
// through doSyncBtnStatus and ends with exactly one result: true removes the head and
// runs the next task on a later turn of the event loop, false empties the queue. A step
// that ends from a callback reports through the function stepResult() gave it when it
// started, so that a result of a queue that a new sync has since replaced is dropped
// instead of moving the new queue on.
class MainController : public VController
{
    Q_OBJECT

public:
    enum TaskType {
        Unknown = -1,
        DownLoadJson = 0,
        DownLoad = 1,
        CheckMd5 = 2,
        Uncompress = 3,
        Dependency = 4,
        PreZipDownload = 5,
        PreCheckMd5 = 6,
        PreUncompress = 7,
        HotUpdate = 8,
        WaitingPlay = 9,
    };
    Q_ENUM(TaskType)

    using Step = std::function<void()>;
    using StepResult = std::function<void(bool success)>;

    explicit MainController(QObject *parent = nullptr);
    ~MainController() override;

    MainView *mainView() const { return view.data(); }

    // The result of the step at the head of the current queue.
    void workResult(bool success);
    // The result callback for the step being started now; it acts only while the queue
    // it was made for is still the current one.
    StepResult stepResult();
    // Pushes the button state to the window (its slot runs at once).
    void doSyncBtnStatus(GameBtn::Status status);
    // For a local step: shows its own state, or Paused while the engine is paused; the
    // state is kept for the resume either way.
    void showLocalStepStatus(GameBtn::Status status);
    // Marks a counted task done and shows the count.
    void updateTaskProgressCount(TaskType task);

    // Replaces the step that doWorks starts for a task.
    void setStep(TaskType task, Step step);

    QList<TaskType> taskQueue() const { return tasks; }
    QMap<TaskType, bool> taskProgressCount() const { return taskProgressCountMap; }
    bool isPaused() const { return paused; }
    GameBtn::Status prePauseState() const { return prePauseStatus; }
    const APKVersionInfo &currentGameInfo() const { return gameInfo; }

public slots:
    void doWorks();
    void onSyncGameInfo(const QJsonValue &value, bool runTask);
    void onPauseTask(GameBtn::Status status);
    void onContinueTask(GameBtn::Status status);

private:
    void createView();
    void connectSignals();
    void onSyncGameInfoFinished(const QJsonValue &value, bool runTask, int code);
    bool checkPreDownload();
    // Pre-download (main-controller-pre-download.cpp): merges the stored pre-download's
    // unfinished work ahead of the hot update for codes 4 and 5; answers the "from.to" key
    // when the player has not been told about this pre-download yet, else an empty text.
    QString insertPreDownloadTasks(int code);
    // Tells the player once that the pre-download's progress is kept, then starts the queue.
    void startQueueAfterPreDownloadNotice(const QString &key);
    void resetTaskProgressCount();
    void workResultFor(bool success, quint64 generation);
    bool isGameRunning() const;

    // The steps of the queue, by task.
    void startDownloadJson();
    void startDownload();
    void checkFileMd5();
    void startUncompress();
    void checkDependency();
    void startPreDownload();
    void checkPreFileMd5();
    void startPreUncompress();
    void startDownloadPatch();
    void startSetupGame();

    // The pre-download steps (main-controller-pre-download.cpp) drive the window's
    // pre-download object, which keeps the record.
    PreDownload *preDownloadEngine() const;
    // Ends a pre-download step that could not run: the button offers the update again.
    void failPreDownloadStep(const char *why);
    void onPreZipDownloaded(int code, const QString &id);
    void onPreZipProgress(const QString &id, qint64 done, qint64 all);
    void onPreZipSpeed(const QString &id, qint64 bytesPerSecond);
    void onPreZipMd5Checked(const QMap<QString, bool> &mismatches);
    void onPreZipUncompressed(const QString &zip, const QString &target, int exitCode, QProcess::ExitStatus status);

    QPointer<MainView> view;
    QPointer<HotUpdateRun> hotUpdate;
    QList<TaskType> tasks;
    QMap<TaskType, bool> taskProgressCountMap;
    QMutex tasksMutex;
    QString downloadId;
    QString zipFilePath;
    QString preDownloadId;
    APKVersionInfo gameInfo;
    GameBtn::Status btnStatus = GameBtn::Status::Invalid;
    GameBtn::Status prePauseStatus = GameBtn::Status::Invalid;
    bool paused = false;
    // The button state the sync that built the current queue decided.
    GameBtn::Status queueStatus = GameBtn::Status::Invalid;

    // Counts the queues: a new sync that runs tasks replaces the queue and starts a new
    // generation, and results of older generations are dropped.
    quint64 queueGeneration = 0;
    QMap<TaskType, Step> steps;

    // ---- Install and update road: the steps from the difference description to the game
    // ---- start and the hot update (main-controller-steps.cpp) ----------------------------
public:
    // Asks where to install the game before its first download. The asker stores an
    // accepted directory as the game directory (and creates it) before it answers; the
    // answer may come later, bound to `receiver`. The main window provides it; without one
    // the download goes to the configured game directory and the question stays due.
    using InstallPathPrompt =
        std::function<void(int neededMb, QObject *receiver, std::function<void(bool accepted)> answer)>;
    void setInstallPathPrompt(InstallPathPrompt prompt);

    // The disk space in MB the queued work needs: the package's unpacked size, the
    // pre-download still to fetch and the hot update's size.
    int checkedSpaceCapacity();
    // Ends the process watch and every running game process.
    void killGameProcess();
    // Depth-first search below dir for a file of that exact name; its absolute path or empty.
    static QString findFileInDir(const QString &dir, const QString &fileName);
    // Runs the anti-cheat setup program of the game directory with "-q", detached.
    void unIninstallGameACE(const QString &gameDir);

    // The game's update run of the hot update (null before the first one).
    QProcess *hotUpdateProcess() const { return hotUpdate ? hotUpdate->process() : nullptr; }

private:
    void onDiffDataReply(int code, const QByteArray &body);
    void onInstallPathChosen(bool accepted, const QString &url);
    void startDownloadEx(const QString &url);
    // Checks a package found complete in the download cache: the described one is used
    // without a download, any other is deleted and downloaded again.
    void useCachedPackage(const QString &url, const QString &cacheDir);
    void startPackageDownload(const QString &url, const QString &cacheDir);
    void onGameZipDownloaded(int code, const QString &id, const QString &filePath, const QString &cacheDir);
    void onGameZipProgress(const QString &id, qint64 received, qint64 total);
    void onGameZipSpeed(const QString &id, qint64 bytesPerSecond);
    void onGameZipMd5Checked(const QString &digest, const QString &expected, const QString &zipPath);
    // The check of the package: from the digest kept for it when it still fits the file,
    // else by reading the whole file on a pool thread.
    void confirmPackageMd5(const QString &zipPath);
    // The digest taken while a fresh download wrote the package (see packageMd5).
    void followPackageDownload(const QString &partialPath, const QString &zipPath);
    void onPackageMd5Taken(const QString &digest, qint64 size);
    void dropPackageMd5();
    void onCleanupFinished(const QString &gameDir, const QString &zipPath, int apkVersion,
                           const qCommon::ExtractionPlan &plan);
    void onGameZipUncompressed(int exitCode, QProcess::ExitStatus exitStatus, const QString &gameDir,
                               const QString &zipPath, int apkVersion, const QString &scratchDir);
    // After 7za succeeded: what it extracted moves into the game directory.
    void onExtractionMovedIn(bool moved, const QStringList &errors, const QString &gameDir, const QString &zipPath,
                             int apkVersion);
    // After a failed extraction: the scratch folder goes on a pool thread, the game
    // directory stays as it was; then the corrupted prompt.
    void dropFailedExtraction(const QString &scratchDir);
    void onDependencyInstalled(bool ok);
    void showCorruptedPrompt(QObject *receiver, std::function<void(bool)> closed);

    void createHotUpdateRun();
    void onHotUpdateDownloading(double progress, qint64 curSize, qint64 totalSize, qint64 bytesPerSecond);
    void onHotUpdateSettled(bool complete);
    void showGameErrorDialog(const QJsonObject &message, bool enough);
    bool isCurrentQueue(quint64 generation, const char *what) const;

    // A package whose digest is known: checked when it was found in the cache, or taken
    // while it downloaded.
    struct VerifiedPackage
    {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        QString md5;
    };
    VerifiedPackage verifiedPackage;
    // The MD5 of a package that a download writes from its first byte, taken from the file
    // as the download goes (null when none is followed), and the package it becomes.
    QPointer<qCommon::FollowingMd5> packageMd5;
    QString packageMd5Target;
    // The check step waits for that digest (of this queue).
    bool checkWaitsForMd5 = false;
    quint64 checkWaitsQueue = 0;
    InstallPathPrompt installPathPrompt;
    // The queue whose HotUpdate step the run belongs to.
    quint64 hotUpdateQueue = 0;
    // ---- end of the install and update road ----------------------------------------------
};

// Registers the meta types the engine passes through queued calls: "APKVersionInfo",
// "QProcess::ExitStatus", and the button and version-check enums. Called once at start-up.
void registerMainControllerTypes();

#pragma once

#include <platform/game-removal.h>

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QDir;

// Holder of the deletion page's step (com.ui 1.0: DeleteStep.Type.Finish).
class DeleteStep : public QObject
{
    Q_OBJECT
public:
    enum class Type {
        Deleting = 0,  // under way (also the initial step)
        Failed = 1,    // the walk reported failure
        Finish = 2,    // the walk ended
    };
    Q_ENUM(Type)

    explicit DeleteStep(QObject *parent = nullptr) : QObject(parent) {}
};

// Deletes the installed game from the player's disk: first the silent uninstall of the
// anti-cheat component the game ships, then what the game's packages brought below the
// game directory (its record of installed files) and the launcher's own files there,
// except the saved games and the screenshots (platform::kKeptGameDirs) and the reserved
// directories of the configuration, and the directories this left empty. Whatever else lies there is the player's: it stays and is logged. The rules are
// the one removal policy of platform/game-removal.h, which the installer plug-in's
// uninstall follows too: the game directory is opened and checked once, before the
// anti-cheat uninstall, and everything is removed through that open directory without
// following a link or entering another mount. A game directory without that record,
// reached through a link, or that is (or holds) the home folder or the launcher, is
// refused; so is a deletion that removed nothing or left some of the game's files behind:
// the page shows the failure. Publishes itself to QML as "deleteManager"; the page
// "qrc:/ui/qml/delete/StartDeleteGameResource.qml" shows its step and progress.
//
// The deletion itself runs on a thread of Qt's global pool while the object lives on the
// main thread: the worker posts every property change to the object's thread, so QML
// reads and notifications happen there only, in the order the worker made them.
//
// The usual road (the main window's):
//     if (manager->CanDeleteGameResource(dir)) { open the page; manager->start(dir, reserved, ace); }
//     connect(manager, &GameResourceManager::deletionFinished, ...)   // re-read the game state
// The object waits for a running deletion when it is destroyed, so a window that owns it
// can go away at any time (quitting from the tray during a deletion).
class GameResourceManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DeleteStep::Type deleteStep READ deleteStep WRITE setDeleteStep NOTIFY deleteStepChanged)
    Q_PROPERTY(double progressValue READ progressValue WRITE setProgressValue NOTIFY progressValueChanged)
    Q_PROPERTY(QString progressText READ progressText WRITE setProgressText NOTIFY progressTextChanged)
    Q_PROPERTY(QString contentMsgText READ contentMsgText WRITE setContentMsgText NOTIFY contentMsgTextChanged)

public:
    static constexpr const char *kDeletePage = "qrc:/ui/qml/delete/StartDeleteGameResource.qml";
    // How long the anti-cheat component's silent uninstall may take.
    static constexpr int kAceTimeoutMs = 10000;

    explicit GameResourceManager(QObject *parent = nullptr);
    // Waits for a deletion still running.
    ~GameResourceManager() override;

    DeleteStep::Type deleteStep() const { return m_deleteStep; }
    void setDeleteStep(DeleteStep::Type step);
    double progressValue() const { return m_progressValue; }
    void setProgressValue(double value);
    QString progressText() const { return m_progressText; }
    void setProgressText(const QString &text);
    QString contentMsgText() const { return m_contentMsgText; }
    void setContentMsgText(const QString &text);

    // Whether the deletion may run: true for a missing directory (nothing to protect) and
    // when the game does not run. Main thread.
    bool CanDeleteGameResource(const QString &gameDir);

    // The whole deletion, blocking (normally on a pool thread; see `start`). True when the
    // walk ended (or the directory is missing).
    bool DeleteGameResource(const QString &gameDir, QList<QString> reserved, const QString &aceRelativePath);

    // Runs DeleteGameResource on Qt's global pool with copies of the arguments; its answer
    // comes as `deletionFinished` on this object's thread. False (nothing started) while
    // a deletion runs.
    bool start(const QString &gameDir, const QStringList &reserved, const QString &aceRelativePath);
    bool isRunning() const;
    // Blocks until a running deletion has ended (shutdown); its answer is still delivered.
    void waitForFinished();

    // The game's programs (`ipcExes` of the configuration) run from the game directory.
    static bool IsGameRunning();
    // Files below the directory, hidden ones and those behind directory links not counted.
    static int CountFiles(const QDir &dir);

signals:
    void deleteStepChanged();
    void progressValueChanged();
    void progressTextChanged();
    void contentMsgTextChanged();
    // The answer of a deletion started with `start`.
    void deletionFinished(bool success);

private:
    void UninstallGameACE(const platform::GameDirectory &game, const QString &aceRelativePath);
    bool DeleteGameResourceImpl(const platform::GameDirectory &game, const platform::InstalledRecord &record,
                                const QList<QString> &reserved);
    bool DeleteFilesAndFoldersExcept(const platform::GameDirectory &game, const platform::InstalledRecord &record,
                                     const QList<QString> &reserved);
    // One file handled (deleted or not).
    void countHandledFile();
    // The progress of the counters, with the anti-cheat factor 1.0 or the file factor 0.9.
    void updateProgress(float factor);
    void publishProgress(double value, const QString &text);
    void publishStep(DeleteStep::Type step);
    // Runs the change on this object's thread: at once there, else queued to it.
    template <typename Change>
    void publish(Change change);

    DeleteStep::Type m_deleteStep = DeleteStep::Type::Deleting;
    double m_progressValue = 0.0;
    QString m_progressText;
    QString m_contentMsgText;
    // Touched only by the thread that runs the deletion.
    int m_totalFileCount = 0;
    int m_processedCount = 0;
    double m_publishedValue = -1.0;
    QString m_publishedText;

    QPointer<QFutureWatcher<bool>> m_watcher;
};

// Registers DeleteStep for QML (com.ui 1.0) and its enum as the meta type
// "DeleteStep::Type". Called once at start-up.
void registerGameResourceTypes();

#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QProcess>

// The game's own update run (the hot update): its process, started from the game's update
// launch string; its messages over the IPC channel; and the process watch that settles the
// run once the game's programs are gone. It knows nothing of the task queue: it tells its
// owner what happened through signals, and `result` exactly once per started run.
class HotUpdateRun : public QObject
{
    Q_OBJECT

public:
    enum class Start {
        Started,      // the run's process is starting
        GameRunning,  // the game runs: nothing started; `gameEnded` follows its end
    };

    explicit HotUpdateRun(QObject *parent = nullptr);
    // A live run is asked to pause (at quit the IPC server is gone already, so this
    // reaches nobody then) and closed.
    ~HotUpdateRun() override;

    // Starts a new run, replacing a held one, unless the game runs.
    Start start();
    // The process of the latest run (null before the first one).
    QProcess *process() const { return updateProcess.data(); }
    // No message of the latest run has arrived yet.
    bool isWaiting() const { return waiting; }

    // Ends the process watch and every running game process.
    static void killGame();

signals:
    void started();                  // the run's process has started
    void spoke();                    // a message of the run has arrived
    void downloading(double progress, qint64 curSize, qint64 totalSize, qint64 bytesPerSecond);
    void verifying(double progress);
    void completed();                // the run reported "Complete"
    // The run reported an error of the game; the run and the game are ended already.
    void gameError(const QJsonObject &message);
    // The step's result: true when the run ended (or, seen gone, had completed).
    void result(bool success);
    // The process check saw the run's programs gone after its end.
    void settled(bool complete);
    // The game that kept the run from starting has ended: the update can run now.
    void gameEnded();

private:
    void onStarted();
    void onError(QProcess::ProcessError error);
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onProcessExists(bool exists);
    void onMessage(const QJsonObject &content);
    void onUpdateMessage(const QJsonObject &content);
    // Detaches the held run from its handlers, then ends it; a run that is dying inside
    // its own signal is closed on a later turn.
    void closeProcess(bool deferred = false);
    // The process check that settles the run once it has ended.
    void checkEndedRun();
    void reportResult(bool success);

    // What a result of the process check means to the run.
    enum class Watch {
        None,         // nothing waits for it
        Run,          // the update run has been started; its end settles it
        GameRunning,  // the game ran when the update was due; its end offers the update
    };

    QPointer<QProcess> updateProcess;
    Watch watch = Watch::None;
    // The latest run has not reported its result yet.
    bool resultOpen = false;
    bool waiting = false;
    bool complete = false;
};

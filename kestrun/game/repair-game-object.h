#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

// Holder of the repair page's step (com.ui 1.0: UIRepairStep.Type.Retry).
class UIRepairStep : public QObject
{
    Q_OBJECT
public:
    enum class Type {
        Checking = 0,  // the repair program works
        Retry = 1,     // failed; may be tried again
        Finish = 2,    // done
    };
    Q_ENUM(Type)

    explicit UIRepairStep(QObject *parent = nullptr) : QObject(parent) {}
};

// The repair of the installed game: runs the game's own program with its repair launch
// string ("-Repair"), which verifies and repairs the game files by itself and reports over
// the game IPC channel (`gameRepair` messages {state, progress}); shows the modal page
// "qrc:/ui/qml/repair/RepairTheGame.qml" and turns the messages into a step, a progress
// and a translated text. A repair program that vanishes without an end state is a failure.
// Published to QML as "repairGameObject".
//
// The main window's road: create it (parent: the window) on the confirmed menu entry,
// call `startRepair`; the page's "OK"/"Cancel" call `mainView.onDestoryRepairGameObject`,
// which deletes it later (ending a run still going). "Retry" calls `startRepair` again.
// Main thread only.
class RepairGameObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(UIRepairStep::Type uiRepairStep READ uiRepairStep WRITE setUiRepairStep NOTIFY uiRepairStepChanged)
    Q_PROPERTY(double progressValue READ progressValue WRITE setProgressValue NOTIFY progressValueChanged)
    Q_PROPERTY(QString progressText READ progressText WRITE setProgressText NOTIFY progressTextChanged)
    Q_PROPERTY(QString contentMsgText READ contentMsgText WRITE setContentMsgText NOTIFY contentMsgTextChanged)
    // The run was asked to pause (pauseRepair) and not yet to go on.
    Q_PROPERTY(bool paused READ isPaused NOTIFY pausedChanged)

public:
    static constexpr const char *kRepairPage = "qrc:/ui/qml/repair/RepairTheGame.qml";

    // The `state` values of the repair program's messages.
    enum CheckRepairState {
        Checking = 0,
        NoNeedRepair = 1,
        DoNeedRepair = 2,
        RepairSuccess = 3,
        RepairFailed_Unkown = 4,
        RepairFailed_NetError = 5,
        RepairFailed_NeedUpdate = 6,
    };
    Q_ENUM(CheckRepairState)

    explicit RepairGameObject(QObject *parent = nullptr);
    // Ends a run still going (its handlers no longer run).
    ~RepairGameObject() override;

    UIRepairStep::Type uiRepairStep() const { return m_uiRepairStep; }
    void setUiRepairStep(UIRepairStep::Type step);
    double progressValue() const { return m_progressValue; }
    void setProgressValue(double value);
    QString progressText() const { return m_progressText; }
    void setProgressText(const QString &text);
    QString contentMsgText() const { return m_contentMsgText; }
    void setContentMsgText(const QString &text);
    bool isPaused() const { return m_paused; }

    // The process of the latest run (null before the first one); it may have ended.
    QProcess *repairProcess() const { return m_repairProcess.data(); }

    // progressValue, progressText (progress x 100, no decimals, and "%"), contentMsgText,
    // then uiRepairStep.
    void setRepairUi(UIRepairStep::Type step, double progress, const QString &text);
    // The step and translated text of a repair state, with the progress; a value outside
    // 0 to 6 changes nothing.
    void applyRepairState(int state, double progress);

    // The step and the untranslated text (context "ui") of a state; false outside 0 to 6.
    static bool stateView(int state, UIRepairStep::Type *step, const char **text);

public slots:
    // Starts one repair run and opens the page, unless the game runs (then its processes
    // are ended and nothing else happens). A previous run is ended first.
    void startRepair();
    // Asks the repair program to hold (true) or go on (false) through the IPC channel's
    // "pauseUpdate" message; nothing without a running run.
    void pauseRepair();
    void resumeRepair();

signals:
    void uiRepairStepChanged();
    void progressValueChanged();
    void progressTextChanged();
    void contentMsgTextChanged();
    void pausedChanged();

private:
    void onRepairProcessStarted();
    void onRepairProcessError(QProcess::ProcessError error);
    void onRepairProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onGameProcessExists(bool exists);
    void onRepairIpcMessage(const QJsonObject &content);
    // Detaches the current run from the handlers, then ends it (deferred when the run is
    // inside its own signal). The process object stays until the next run or the end of
    // this object: its "bRepairComplete" still tells the process check what the run said.
    void closeRun(bool deferred = false);
    bool runComplete() const;
    // Asks the IPC server, shortly, whether the game's programs are gone after a run ended.
    void checkEndedRun();
    void setPaused(bool paused);

    UIRepairStep::Type m_uiRepairStep = UIRepairStep::Type::Checking;
    double m_progressValue = 0.0;
    QString m_progressText;
    QString m_contentMsgText;
    QPointer<QProcess> m_repairProcess;
    // The process watch of the IPC server was started for a run of this object.
    bool m_watching = false;
    bool m_paused = false;
};

// Registers UIRepairStep for QML (com.ui 1.0) and its enum as the meta type
// "UIRepairStep::Type". Called once at start-up.
void registerRepairGameTypes();

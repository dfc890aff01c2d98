#include "game/repair-game-object.h"

#include "common/config/app-config.h"
#include "common/common-firewall.h"
#include "common/common-process.h"
#include "common/global-signals.h"
#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlEngine>
#include <QTimer>
#include <QVariant>

namespace {

const char *const kCompleteProperty = "bRepairComplete";
// How long the check after the end of a run waits for its last messages.
const int kRunLastWordsMs = 500;

QStringList gameExes()
{
    return qCommon::AppConfig::instance()->gameConfig().ipcExes;
}

QString uiText(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

// States after which the repair program has nothing more to say.
bool isEndState(int state)
{
    switch (state) {
    case RepairGameObject::NoNeedRepair:
    case RepairGameObject::RepairSuccess:
    case RepairGameObject::RepairFailed_Unkown:
    case RepairGameObject::RepairFailed_NetError:
    case RepairGameObject::RepairFailed_NeedUpdate:
        return true;
    default:
        return false;
    }
}

} // namespace

RepairGameObject::RepairGameObject(QObject *parent)
    : QObject(parent)
{
    RootContext::instance()->setContextProperty(QStringLiteral("repairGameObject"), this);
    // The launcher may quit (the tray's Quit, SIGTERM) while the page shows, before this
    // object is destroyed: the run ends with it all the same.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { closeRun(); });
}

RepairGameObject::~RepairGameObject()
{
    if (m_repairProcess) {
        // Detached first: the close below must not run the handlers of a half-destroyed object.
        m_repairProcess->disconnect(this);
        m_repairProcess->close();
        m_repairProcess->deleteLater();
    }
    if (m_watching)
        emit GlobalSignals::instance()->sigStopCheckProcess();
}

// --- properties -----------------------------------------------------------------------

void RepairGameObject::setUiRepairStep(UIRepairStep::Type step)
{
    if (m_uiRepairStep == step)
        return;
    m_uiRepairStep = step;
    emit uiRepairStepChanged();
}

void RepairGameObject::setProgressValue(double value)
{
    // NaN compares unequal to everything, so it always counts as a change.
    if (m_progressValue == value)
        return;
    m_progressValue = value;
    emit progressValueChanged();
}

void RepairGameObject::setProgressText(const QString &text)
{
    if (m_progressText == text)
        return;
    m_progressText = text;
    emit progressTextChanged();
}

void RepairGameObject::setContentMsgText(const QString &text)
{
    if (m_contentMsgText == text)
        return;
    m_contentMsgText = text;
    emit contentMsgTextChanged();
}

void RepairGameObject::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    emit pausedChanged();
}

void RepairGameObject::setRepairUi(UIRepairStep::Type step, double progress, const QString &text)
{
    setProgressValue(progress);
    setProgressText(QString::number(progress * 100, 'f', 0) + QLatin1Char('%'));
    setContentMsgText(text);
    setUiRepairStep(step);
}

bool RepairGameObject::stateView(int state, UIRepairStep::Type *step, const char **text)
{
    using Step = UIRepairStep::Type;
    struct View
    {
        Step step;
        const char *text;
    };
    static const View views[] = {
        {Step::Checking, QT_TRANSLATE_NOOP("ui", "Checking Resources Prompt")},
        {Step::Finish, QT_TRANSLATE_NOOP("ui", "No Need Repair Game")},
        {Step::Checking, QT_TRANSLATE_NOOP("ui", "Do Repair Game")},
        {Step::Finish, QT_TRANSLATE_NOOP("ui", "Repair Game Success")},
        {Step::Retry, QT_TRANSLATE_NOOP("ui", "Repair Game Failed Unkown")},
        {Step::Retry, QT_TRANSLATE_NOOP("ui", "Failed By NetError")},
        {Step::Finish, QT_TRANSLATE_NOOP("ui", "Please Click [Start Game]")},
    };
    if (state < Checking || state > RepairFailed_NeedUpdate)
        return false;
    if (step)
        *step = views[state].step;
    if (text)
        *text = views[state].text;
    return true;
}

void RepairGameObject::applyRepairState(int state, double progress)
{
    UIRepairStep::Type step;
    const char *text = nullptr;
    if (!stateView(state, &step, &text))
        return;
    setRepairUi(step, progress, uiText(text));
}

// --- the run --------------------------------------------------------------------------

void RepairGameObject::startRepair()
{
    const QStringList exes = gameExes();
    if (qCommon::isProcessExists(exes)) {
        qWarning() << "The game process already exists, the reason is unknown, now kill process.";
        qCommon::killAllGameProcess();
        return;
    }

    if (m_repairProcess) {
        closeRun();
        m_repairProcess->deleteLater();
        qInfo() << "backend update process deleteLater.";
    }
    setPaused(false);
    // The new run's watch starts with the run.
    m_watching = false;
    auto *run = new QProcess(this);
    m_repairProcess = run;
    run->setProperty(kCompleteProperty, false);

    connect(run, &QProcess::started, this, &RepairGameObject::onRepairProcessStarted);
    connect(run, &QProcess::errorOccurred, this, &RepairGameObject::onRepairProcessError);
    connect(run, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &RepairGameObject::onRepairProcessFinished);
    // Unique: a retry must not add a second delivery of the hub's signals.
    connect(GlobalSignals::instance(), &GlobalSignals::sigProcessExists, this, &RepairGameObject::onGameProcessExists,
            Qt::UniqueConnection);
    connect(GlobalSignals::instance(), &GlobalSignals::sigRecvIPC, this, &RepairGameObject::onRepairIpcMessage,
            Qt::UniqueConnection);

    qCommon::addGameFirewallExceptions();

    // Program and arguments as a list: no value filled into the launch string (the
    // launcher's own arguments come from outside) can add or split arguments.
    const qCommon::GameCommand command = qCommon::gameRepairExeLaunch();
    qInfo() << "start repair game:" << qCommon::buildGameLaunchArguments(command.program, command.arguments);
    run->start(command.program, command.arguments, QIODevice::ReadWrite);

    QMLCppUtils::instance()->openModalDialog(QString::fromLatin1(kRepairPage));
    setRepairUi(UIRepairStep::Type::Checking, 0.0, uiText("Checking Resources Prompt"));
}

void RepairGameObject::pauseRepair()
{
    if (!m_repairProcess || m_repairProcess->state() == QProcess::NotRunning || runComplete())
        return;
    setPaused(true);
    emit GlobalSignals::instance()->sigPauseUpdate(true);
}

void RepairGameObject::resumeRepair()
{
    if (!m_paused)
        return;
    setPaused(false);
    emit GlobalSignals::instance()->sigPauseUpdate(false);
}

void RepairGameObject::closeRun(bool deferred)
{
    QProcess *run = m_repairProcess.data();
    if (!run)
        return;
    // Its end must not reach the handlers again while it is closed.
    run->disconnect(this);
    setPaused(false);
    if (deferred) {
        // The run is inside its own signal: it is closed once that has returned.
        QTimer::singleShot(0, run, [run] { run->close(); });
        return;
    }
    run->close();
}

bool RepairGameObject::runComplete() const
{
    return m_repairProcess && m_repairProcess->property(kCompleteProperty).toBool();
}

void RepairGameObject::onRepairProcessStarted()
{
    m_watching = true;
    emit GlobalSignals::instance()->sigStartCheckProcess(gameExes(), false);
}

void RepairGameObject::onRepairProcessError(QProcess::ProcessError error)
{
    const QStringList exes = gameExes();
    qInfo() << "QProcess::errorOccurred CheckProcess:" << exes;
    qWarning() << "kill process, because update game error:" << error;
    // A crashed run reports this from inside its own end.
    closeRun(error == QProcess::Crashed);
    emit GlobalSignals::instance()->sigStopCheckProcess();
    qCommon::killAllGameProcess();
    checkEndedRun();
}

void RepairGameObject::onRepairProcessFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    closeRun();
    qInfo() << "finished update game:" << exitStatus << "exit code:" << exitCode;
    checkEndedRun();
}

void RepairGameObject::checkEndedRun()
{
    // The run's last frames (its end state) may still wait unread on the IPC channel, and a
    // check that finds the programs gone drops the peer with whatever it has not read: the
    // check waits a moment for them. It is asynchronous in any case, so its answer comes
    // after startRepair has opened the page. A run started meanwhile is not this check's.
    const QPointer<QProcess> run = m_repairProcess;
    m_watching = true;
    QTimer::singleShot(kRunLastWordsMs, this, [this, run] {
        if (run && run == m_repairProcess)
            emit GlobalSignals::instance()->sigStartCheckProcess(gameExes(), true);
    });
}

void RepairGameObject::onGameProcessExists(bool exists)
{
    // A check another watcher of the game asked for is none of this object's business.
    if (exists || !m_watching)
        return;
    if (m_repairProcess && m_repairProcess->state() != QProcess::NotRunning) {
        // The run's own program still runs: the answer is a check of an earlier run that
        // arrived late (the end of that run's channel asks for one). This run's own end
        // asks for a check of its own.
        qDebug() << "process check ignored while the repair run is running.";
        return;
    }
    m_watching = false;
    const bool complete = runComplete();
    closeRun();
    qInfo() << "The game process does not exist. bRepairComplete:" << complete;
    emit GlobalSignals::instance()->sigStopCheckProcess();
    qCommon::killAllGameProcess();
    if (complete)
        return;  // the page shows the run's own result
    setRepairUi(UIRepairStep::Type::Retry, 1.0, uiText("Repair Game Failed Unkown"));
}

void RepairGameObject::onRepairIpcMessage(const QJsonObject &content)
{
    if (content.value(QStringLiteral("type")).toString() != QLatin1String("gameRepair"))
        return;
    const int state = content.value(QStringLiteral("state")).toInt(0);
    if (!stateView(state, nullptr, nullptr))
        return;
    // Words of a run that has already ended (or of no run of this object) change nothing.
    if (!m_repairProcess || runComplete())
        return;
    double progress = content.value(QStringLiteral("progress")).toDouble(0);
    if (progress < 0.0 || progress > 1.0) {
        // A fraction out of its range would show as "-20%" or "500%".
        qWarning() << "gameRepair progress out of range, shown within 0 to 1:" << progress;
        progress = qBound(0.0, progress, 1.0);
    }
    applyRepairState(state, progress);
    if (!isEndState(state))
        return;
    m_repairProcess->setProperty(kCompleteProperty, true);
    closeRun();
    qCommon::killAllGameProcess();
    // The watch settles now instead of after the channel's silence limit.
    checkEndedRun();
}

void registerRepairGameTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<UIRepairStep>("com.ui", 1, 0, "UIRepairStep");
    qRegisterMetaType<UIRepairStep::Type>("UIRepairStep::Type");
}

#include "game/hot-update-run.h"

#include "common/config/app-config.h"
#include "common/common-firewall.h"
#include "common/common-format.h"
#include "common/common-path.h"
#include "common/common-process.h"
#include "common/global-signals.h"

#include <tallyhub.h>

#include <QDebug>
#include <QJsonDocument>
#include <QTimer>
#include <QVariant>

namespace {

// How long the check after the end of the run waits for its last messages.
const int kRunLastWordsMs = 500;

QStringList gameExes()
{
    return qCommon::AppConfig::instance()->gameConfig().ipcExes;
}

void report(const QString &event, int actionCode, const QString &extra = QString())
{
    tallyhub::ins().report(event, actionCode, extra);
}

} // namespace

HotUpdateRun::HotUpdateRun(QObject *parent)
    : QObject(parent)
{
    connect(GlobalSignals::instance(), &GlobalSignals::sigProcessExists, this, &HotUpdateRun::onProcessExists);
}

HotUpdateRun::~HotUpdateRun()
{
    if (!updateProcess)
        return;
    emit GlobalSignals::instance()->sigPauseUpdate(true);
    updateProcess->disconnect(this);
    updateProcess->close();
    updateProcess->deleteLater();
}

void HotUpdateRun::killGame()
{
    emit GlobalSignals::instance()->sigStopCheckProcess();
    qCommon::killAllGameProcess();
}

HotUpdateRun::Start HotUpdateRun::start()
{
    const QStringList exes = gameExes();
    if (!exes.isEmpty() && qCommon::isProcessExists(exes)) {
        // The update cannot run beside the game: the watch offers it once the game has ended.
        qWarning() << "The game process already exists, the reason is unknown, please kill process.";
        watch = Watch::GameRunning;
        emit GlobalSignals::instance()->sigStartCheckProcess(exes, false);
        return Start::GameRunning;
    }

    if (updateProcess) {
        closeProcess();
        updateProcess->deleteLater();
        qInfo() << "backend update process deleteLater.";
    }
    auto *run = new QProcess(this);
    updateProcess = run;
    complete = false;
    waiting = true;
    watch = Watch::Run;
    resultOpen = true;

    connect(run, &QProcess::started, this, &HotUpdateRun::onStarted);
    connect(run, &QProcess::errorOccurred, this, &HotUpdateRun::onError);
    connect(run, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &HotUpdateRun::onFinished);
    // Ends with the run object; messages of an earlier run are not this run's.
    connect(GlobalSignals::instance(), &GlobalSignals::sigRecvIPC, run, [this, run](const QJsonObject &content) {
        if (run == updateProcess)
            onMessage(content);
    });

    qCommon::addGameFirewallExceptions();
    qCommon::saveProductVerison();

    // Program and arguments as a list: no value put into the launch string can add or
    // split arguments.
    const qCommon::GameCommand command = qCommon::gameUpdateExeLaunch();
    qCommon::buildGameLaunchArguments(command.program, command.arguments);
    run->start(command.program, command.arguments, QIODevice::ReadWrite);
    report(QStringLiteral("downloadforgamepatch"), 0);
    return Start::Started;
}

void HotUpdateRun::closeProcess(bool deferred)
{
    QProcess *run = updateProcess.data();
    if (!run)
        return;
    // Its end must not reach the handlers again while it is closed.
    run->disconnect(this);
    if (deferred) {
        // The run is inside its own signal: it is closed once that has returned.
        QTimer::singleShot(0, run, [run] { run->close(); });
        return;
    }
    run->close();
}

void HotUpdateRun::reportResult(bool success)
{
    if (!resultOpen)
        return;
    resultOpen = false;
    emit result(success);
}

void HotUpdateRun::onStarted()
{
    const QStringList exes = gameExes();
    qInfo() << "started update game, and CheckProcess:" << exes;
    emit started();
    emit GlobalSignals::instance()->sigStartCheckProcess(exes, false);
}

void HotUpdateRun::onError(QProcess::ProcessError error)
{
    qInfo() << "QProcess::errorOccurred CheckProcess:" << gameExes();
    qWarning() << "kill process, because update game error:" << error;
    // A crashed run reports this from inside its own end.
    closeProcess(error == QProcess::Crashed);
    killGame();
    reportResult(false);
    report(QStringLiteral("downloadforgamepatchover"), -1,
           QStringLiteral("Process Error:%1").arg(static_cast<int>(error)));
    checkEndedRun();
}

void HotUpdateRun::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    closeProcess();
    qInfo() << "finished update game:" << exitStatus << "exit code:" << exitCode;
    reportResult(true);
    checkEndedRun();
}

void HotUpdateRun::checkEndedRun()
{
    // The run's last frames ("Complete") may still wait unread on the IPC channel, and a
    // check that finds the programs gone drops the peer with whatever it has not read: the
    // check waits a moment for them. A run started meanwhile is not this check's business,
    // and a run already settled (another check saw its programs go) needs none: a check
    // started now could end only after the next run has started, and settle that one.
    const QPointer<QProcess> run = updateProcess;
    QTimer::singleShot(kRunLastWordsMs, this, [this, run] {
        if (!run || run != updateProcess || watch == Watch::None)
            return;
        const QStringList exes = gameExes();
        if (exes.isEmpty())
            onProcessExists(false);  // no programs to watch: the run's end is the game's
        else
            emit GlobalSignals::instance()->sigStartCheckProcess(exes, true);
    });
}

void HotUpdateRun::onProcessExists(bool exists)
{
    if (exists || watch == Watch::None)
        return;  // a check another watcher of the game started, or nothing waits here

    if (watch == Watch::GameRunning) {
        qInfo() << "The game process does not exist any more; the update can run.";
        watch = Watch::None;
        emit GlobalSignals::instance()->sigStopCheckProcess();
        emit gameEnded();
        return;
    }

    watch = Watch::None;
    const bool done = updateProcess && complete;
    closeProcess();
    qInfo() << "The game process does not exist. complete:" << done;
    // The run's programs went away before its own end was seen: its result comes here, once.
    reportResult(done);
    killGame();
    emit settled(done);
}

void HotUpdateRun::onMessage(const QJsonObject &content)
{
    // The last words of a run that has just ended (its "Complete") may be read after its
    // end was seen; they count until the process check has settled the run.
    const bool pending = updateProcess && (updateProcess->state() == QProcess::Running || watch == Watch::Run);
    if (!pending) {
        qDebug() << "skip msg.";
        return;
    }
    waiting = false;
    emit spoke();

    const QString type = content.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("gameUpdate")) {
        onUpdateMessage(content);
        return;
    }
    if (type == QLatin1String("GameError")) {
        qWarning() << "GameError! KillGameProcess" << content;
        watch = Watch::None;
        killGame();
        closeProcess();
        emit gameError(content);
        reportResult(false);
        report(QStringLiteral("downloadforgamepatchover"), -1,
               QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)));
    }
}

void HotUpdateRun::onUpdateMessage(const QJsonObject &content)
{
    const double progress =
        qCommon::progressFraction(content.value(QStringLiteral("CurProgress")).toDouble(), qCommon::ProgressForm::FourDecimals);
    const QString status = content.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("Downloading")) {
        emit downloading(progress, content.value(QStringLiteral("CurSize")).toVariant().toLongLong(),
                         content.value(QStringLiteral("TotalSize")).toVariant().toLongLong(),
                         content.value(QStringLiteral("CurSpeed")).toVariant().toLongLong());
    } else if (status == QLatin1String("Verifying")) {
        emit verifying(progress);
    } else if (status == QLatin1String("Complete")) {
        complete = true;
        emit completed();
        report(QStringLiteral("downloadforgamepatchover"), 0);
    }
}

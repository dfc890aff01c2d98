#include "game/game-session.h"

#include "common/config/settings-keys.h"
#include "common/config/app-config.h"
#include "common/common-firewall.h"
#include "common/common-path.h"
#include "common/common-process.h"

#include <tallyhub.h>

#include <QDebug>
#include <QtConcurrent>

namespace gameSession {

namespace {

using qCommon::settings::kFirstRun;
using qCommon::settings::kOther;

void reportStart(bool started)
{
    const int code = started ? 0 : -1;
    const QString text = started ? QString() : startFailureText();
    tallyhub::ins().report(QStringLiteral("rungame"), code, text);
    if (!qCommon::getConfigBool(kOther, kFirstRun))
        return;
    tallyhub::ins().report(QStringLiteral("firstrungame"), code, text);
    // Only a start that worked was the player's first one.
    if (started)
        qCommon::setConfigValue(kOther, kFirstRun, false);
}

} // namespace

QString startFailureText()
{
    return QStringLiteral("启动游戏进程失败");
}

bool startGame()
{
    qCommon::addGameFirewallExceptions();
    const qCommon::GameCommand command = qCommon::gameMainExeLaunch();
    qCommon::buildGameLaunchArguments(command.program, command.arguments);
    const bool started = qCommon::startDetachedProgram(command.program, command.arguments);
    if (!started)
        qWarning() << "the game could not be started:" << command.program;
    reportStart(started);
    return started;
}

void reportStartRefused(const QString &reason)
{
    tallyhub::ins().report(QStringLiteral("rungame"), -1, reason);
}

} // namespace gameSession

QStringList GameProcessWatch::watchedPrograms()
{
    const GameConfig game = qCommon::AppConfig::instance()->gameConfig();
    if (!game.ipcExes.isEmpty() && !game.ipcExes.first().isEmpty())
        return QStringList{game.ipcExes.first()};
    // Without a listed executable the watch looks for the program the start ran; an
    // empty list would count as "running" for ever and the window would never return.
    const QString program = game.mainExeRelativePath.section(QLatin1Char('@'), 0, 0);
    if (!program.isEmpty())
        return QStringList{program};
    return {};
}

GameProcessWatch *GameProcessWatch::watchConfiguredGame(QObject *parent)
{
    const QStringList programs = watchedPrograms();
    if (programs.isEmpty()) {
        qWarning() << "no game executable is configured: the running game is not watched, the tray brings the window back";
        return nullptr;
    }
    return new GameProcessWatch(programs, parent);
}

GameProcessWatch::GameProcessWatch(const QStringList &programs, QObject *parent)
    : QObject(parent)
    , programs(programs)
{
    qInfo() << "start listenTimer and listenWatcher.";
    scanTimer = new QTimer(this);
    scanTimer->setInterval(kIntervalMs);
    scanWatcher = new QFutureWatcher<bool>(this);
    connect(scanWatcher, &QFutureWatcherBase::finished, this, &GameProcessWatch::onScanned);
    connect(scanTimer, &QTimer::timeout, this, &GameProcessWatch::onTick);
    connect(scanTimer, &QObject::destroyed, [] { qInfo() << "stop listenProcess"; });
    scanTimer->start();
    qInfo() << "start listenProcess";
}

void GameProcessWatch::stop()
{
    if (scanTimer) {
        scanTimer->stop();
        scanTimer->deleteLater();
        scanTimer.clear();
        qInfo() << "stop listenTimer.";
    }
    if (scanWatcher) {
        // A scan still running ends on the pool; its result goes nowhere.
        scanWatcher->disconnect(this);
        scanWatcher->cancel();
        scanWatcher->deleteLater();
        scanWatcher.clear();
        qInfo() << "stop listenWatcher.";
    }
    deleteLater();
}

void GameProcessWatch::onTick()
{
    if (!scanWatcher)
        return;
    const QStringList list = programs;
    const QString gameDir = qCommon::gameDirPath();
    // A scan still running is overtaken: the watcher follows the newest one only.
    scanWatcher->setFuture(QtConcurrent::run([list, gameDir] { return qCommon::isProcessExists(list, gameDir); }));
}

void GameProcessWatch::onScanned()
{
    QFutureWatcher<bool> *current = scanWatcher.data();
    // A cancelled run that never started has no result to read.
    if (!current || current->isCanceled() || current->future().resultCount() == 0)
        return;
    emit scanned(current->result());
}

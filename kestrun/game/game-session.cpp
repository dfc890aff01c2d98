#include "game/game-session.h"

#include "common/config/app-config.h"
#include "common/common-path.h"
#include "common/common-process.h"

#include <tallyhub.h>

#include <QDebug>

namespace gameSession {

namespace {

const QString kOther = QStringLiteral("Other");
const QString kFirstRun = QStringLiteral("firstrun");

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
    // The firewall exceptions of the game's executables are renewed here once the firewall
    // layer is part of the program.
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

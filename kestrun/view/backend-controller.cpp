#include "view/backend-controller.h"

#include "common/config/app-config.h"
#include "common/common-path.h"
#include "common/common-process.h"

#include <tallyhub.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMap>
#include <QMessageBox>
#include <QTimer>

BackendController::BackendController(QObject *parent)
    : VController(parent)
{
    // After the route has finished its start-up.
    QTimer::singleShot(0, this, &BackendController::onStartTimer);
}

BackendController::~BackendController() = default;

void BackendController::onStartTimer()
{
    if (!setupGame()) {
        qWarning() << "BackendController::setupGame failed, launcher is about to exit.";
        QMessageBox::warning(nullptr, QStringLiteral("提示"), QStringLiteral("启动游戏失败"), QMessageBox::Ok,
                             QMessageBox::NoButton);
    }
    QCoreApplication::quit();
}

bool BackendController::setupGame()
{
    const QMap<bool, QString> check = qCommon::checkGameBeforeSetup();
    if (check.isEmpty() || !check.firstKey()) {
        qWarning() << "RiruViderUderAdiduvazad::setupGame failed.";
        tallyhub::ins().report(QStringLiteral("rungame"), -1, check.value(false));
        return false;
    }

    qCommon::saveProductVerison();
    // The firewall exceptions of the game's executables are added here once the firewall
    // layer is part of the program.
    if (qCommon::isRbflagFileExists())
        QFile::remove(qCommon::rbflagFilePath());

    // The launch string becomes a program and an argument list; no value from outside
    // can add or split arguments.
    const qCommon::GameCommand command = qCommon::gameMainExeLaunch();
    qCommon::buildGameLaunchArguments(command.program, command.arguments);
    const bool started = qCommon::startDetachedProgram(command.program, command.arguments);

    const bool firstRun = qCommon::getConfigBool(QStringLiteral("Other"), QStringLiteral("firstrun"));
    if (started) {
        tallyhub::ins().report(QStringLiteral("rungame"), 0, QString());
        if (firstRun) {
            tallyhub::ins().report(QStringLiteral("firstrungame"), 0, QString());
            qCommon::setConfigValue(QStringLiteral("Other"), QStringLiteral("firstrun"), false);
        }
        return true;
    }

    qWarning() << "RiruViderUderAdiduvazad::setupGame error.";
    const QString message = QStringLiteral("启动游戏进程失败");
    tallyhub::ins().report(QStringLiteral("rungame"), -1, message);
    if (firstRun)
        tallyhub::ins().report(QStringLiteral("firstrungame"), -1, message);
    return false;
}

#include "view/backend-controller.h"

#include "common/common-path.h"
#include "game/game-session.h"
#include "update/update-object.h"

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
    const bool started = setupGame();
    // The start-only road shows no window: having done its work, this version runs.
    UpdateObject::confirmStartToBootstrapper();
    if (!started) {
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
        gameSession::reportStartRefused(check.value(false));
        return false;
    }

    qCommon::saveProductVerison();
    if (qCommon::isRbflagFileExists())
        QFile::remove(qCommon::rbflagFilePath());

    if (gameSession::startGame())
        return true;
    qWarning() << "RiruViderUderAdiduvazad::setupGame error.";
    return false;
}

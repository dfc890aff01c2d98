#include "view/backend-controller.h"

#include "common/common-path.h"
#include "game/game-session.h"
#include "application/start-confirmation.h"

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
    bool installed = false;
    const bool started = setupGame(&installed);
    // The start-only road shows no window: its own part of the start is what shows that
    // this version works. A game that is not there is no failure of this version.
    if (started || !installed)
        startConfirmation::confirm();
    if (!started) {
        qWarning() << "BackendController::setupGame failed, launcher is about to exit.";
        QMessageBox::warning(nullptr, QStringLiteral("提示"), QStringLiteral("启动游戏失败"), QMessageBox::Ok,
                             QMessageBox::NoButton);
    }
    QCoreApplication::quit();
}

bool BackendController::setupGame(bool *installed)
{
    const QMap<bool, QString> check = qCommon::checkGameBeforeSetup();
    if (installed)
        *installed = !check.isEmpty() && check.firstKey();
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

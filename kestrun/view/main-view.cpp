#include "view/main-view.h"

#include "common/http-helper.h"
#include "common/qml-utils.h"
#include "common/request-result.h"
#include "common/root-context.h"

#include <tallyhub.h>

#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

MainView::MainView(QObject *controller, QWindow *parent)
    : FramelessQuickWindow(controller, parent)
{
    setResizeMode(QQuickView::SizeRootObjectToView);
    // Everything that publishes itself to QML does so on this window's context.
    RootContext::instance()->setContext(rootContext());
    m_gameUpdateObject = new GameUpdateObject(this);
    RootContext::instance()->setContextProperty(QStringLiteral("CppUtils"), QMLCppUtils::instance());
    RootContext::instance()->setContextProperty(QStringLiteral("mainView"), this);

    // Set before the connections exist: the first text needs no log line.
    m_btnStatus = GameBtn::Status::StartDownload;
    m_btnStateText = buttonText(GameBtn::Status::StartDownload);
    m_btnEnableClicked = false;
    buildConnections();
}

MainView::~MainView() = default;

void MainView::loadMainQml()
{
    setSource(QUrl(QString::fromLatin1(kMainPage)));
}

void MainView::unloadMainQml()
{
    setSource(QUrl());
}

void MainView::buildConnections()
{
    connect(this, &MainView::btnStatusChanged, this, &MainView::onSyncBtnText);
    if (m_gameUpdateObject)
        connect(m_gameUpdateObject, &GameUpdateObject::sigUpdateInfo, this, &MainView::onUpdateInfo);
}

void MainView::initView()
{
    syncGameStatus(true);
    pageStarted = true;
}

QString MainView::buttonText(GameBtn::Status status)
{
    switch (status) {
    case GameBtn::Status::Waiting:
        return QString();
    case GameBtn::Status::Paused:
        return QCoreApplication::translate("ui", "Resume");
    case GameBtn::Status::DownloadStarted:
    case GameBtn::Status::CheckMd5Started:
    case GameBtn::Status::UncompressStarted:
    case GameBtn::Status::DependencyStarted:
    case GameBtn::Status::BackendUpdateStarted:
        return QCoreApplication::translate("ui", "Pause");
    case GameBtn::Status::StartBackendUpdate:
        return QCoreApplication::translate("ui", "Game Update");
    case GameBtn::Status::BackendVerifyStarted:
        return QCoreApplication::translate("ui", "Checking Resources");
    case GameBtn::Status::Setup:
        return QCoreApplication::translate("ui", "Start Game");
    case GameBtn::Status::Play:
        return QCoreApplication::translate("ui", "Game Running");
    case GameBtn::Status::Invalid:
    case GameBtn::Status::StartDownload:
        break;
    }
    return QCoreApplication::translate("ui", "Download Now");
}

void MainView::onSyncBtnText()
{
    const GameBtn::Status status = m_btnStatus;
    qInfo() << "MainView btnStatus changed to:" << status;
    setBtnEnableClicked(status != GameBtn::Status::Waiting && status != GameBtn::Status::BackendVerifyStarted
                        && status != GameBtn::Status::Play);
    if (status == GameBtn::Status::Paused) {
        setDownloadSpeed(QStringLiteral("-"));
        setDownloadInfoTipsShow(false);
    }
    if (status != GameBtn::Status::Waiting)
        setBtnStateText(buttonText(status));
}

void MainView::onSyncBtnStatus(GameBtn::Status status)
{
    setBtnStatus(status);
}

void MainView::syncGameStatus(bool init)
{
    if (syncInFlight) {
        qWarning() << "syncGameStatus Repeat Request!";
        return;
    }
    syncInFlight = true;
    setBtnEnableClicked(false);
    const GameBtn::Status previous = m_btnStatus;
    setBtnStatus(GameBtn::Status::Waiting);

    qRequest::requestAuditPatchList(this, [this, init, previous](int code, QByteArray body) {
        const RequestResult result(code, body);
        if (!result.isOk()) {
            onPatchListReply(code, body, init, previous);
            return;
        }
        const bool audit = result.data().toObject().value(QStringLiteral("game_config_audit")).toInt() != 0;
        qInfo() << "patch list audit ret:" << audit;
        qRequest::requestPatchList(audit, this, [this, init, previous](int code, QByteArray body) {
            onPatchListReply(code, body, init, previous);
        });
    });
}

void MainView::onPatchListReply(int code, const QByteArray &body, bool init, GameBtn::Status previous)
{
    syncInFlight = false;
    const RequestResult result(code, body);
    if (!result.isOk()) {
        tallyhub::ins().report(QStringLiteral("checkversionforgame"), result.code(), result.errorText());
        tallyhub::ins().report(QStringLiteral("checkpatchversionforgame"), result.code(), result.errorText());
        setBtnStatus(previous);
        setBtnEnableClicked(true);
        QMLCppUtils::instance()->showToast(result.errorText(), 2000);
        return;
    }
    const QString text = QString::fromUtf8(body);
    tallyhub::ins().report(QStringLiteral("checkversionforgame"), 0, text);
    tallyhub::ins().report(QStringLiteral("checkpatchversionforgame"), 0, text);
    const QString diffUrl = result.data().toObject().value(QStringLiteral("game_config_apk")).toObject()
                                .value(QStringLiteral("diff_file_download_address")).toString();
    if (diffUrl.isEmpty()) {
        setBtnStatus(previous);
        setBtnEnableClicked(true);
        QMLCppUtils::instance()->showToast(QStringLiteral("gameconfig null"), 2000);
        return;
    }
    emit sigSyncGameInfo(result.data(), !init);
}

void MainView::onUpdateInfo(GameUpdateStatus::Type status, const QJsonValue &gameInfo)
{
    switch (status) {
    case GameUpdateStatus::MinimalPackageBroken:
        setBtnStatus(GameBtn::Status::StartDownload);
        break;
    case GameUpdateStatus::NoUpdate:
        setBtnStatus(GameBtn::Status::Setup);
        break;
    case GameUpdateStatus::MinimalPackageUpdateAvailable:
    case GameUpdateStatus::PatchUpdateAvailable:
    case GameUpdateStatus::AllUpdateAvailable:
        if (m_btnStatus != GameBtn::Status::Paused)
            setBtnStatus(GameBtn::Status::StartBackendUpdate);
        break;
    case GameUpdateStatus::Checking:
    case GameUpdateStatus::Retry:
        break;
    }
    emit sigSyncPreDownloadInfo(m_btnStatus == GameBtn::Status::Play || m_btnStatus == GameBtn::Status::Setup,
                                gameInfo);
}

void MainView::updateGame()
{
    if (m_btnStatus == GameBtn::Status::Paused)
        emit sigContinueTask(GameBtn::Status::Paused);
    else
        syncGameStatus(false);
}

void MainView::checkUpdateByUser()
{
    qInfo() << "check game update by user.";
    if (m_gameUpdateObject)
        m_gameUpdateObject->showCheckDialog();
}

void MainView::setVersison(const QString &value)
{
    if (m_versison == value)
        return;
    m_versison = value;
    emit versisonChanged();
}

void MainView::setBtnStateText(const QString &value)
{
    if (m_btnStateText == value)
        return;
    m_btnStateText = value;
    emit btnStateTextChanged();
}

void MainView::setCurrentTaskCountText(const QString &value)
{
    if (m_currentTaskCountText == value)
        return;
    m_currentTaskCountText = value;
    emit currentTaskCountTextChanged();
}

void MainView::setBtnStatus(GameBtn::Status value)
{
    if (m_btnStatus == value)
        return;
    m_btnStatus = value;
    emit btnStatusChanged();
}

void MainView::setDownloadInfoTipsShow(bool value)
{
    if (m_downloadInfoTipsShow == value)
        return;
    m_downloadInfoTipsShow = value;
    emit downloadInfoTipsShowChanged();
}

void MainView::setProgressValue(double value)
{
    if (m_progressValue == value)
        return;
    m_progressValue = value;
    emit progressValueChanged();
}

void MainView::setBtnEnableClicked(bool value)
{
    if (m_btnEnableClicked == value)
        return;
    m_btnEnableClicked = value;
    emit btnEnableClickedChanged();
}

void MainView::setDownloadSpeed(const QString &value)
{
    if (m_downloadSpeed == value)
        return;
    m_downloadSpeed = value;
    emit downloadSpeedChanged();
}

void MainView::setRemainingSize(const QString &value)
{
    if (m_remainingSize == value)
        return;
    m_remainingSize = value;
    emit remainingSizeChanged();
}

void registerMainViewTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<GameBtn>("com.ui", 1, 0, "GameBtn");
    qRegisterMetaType<GameBtn::Status>("GameBtn::Status");
    registerGameUpdateTypes();
}

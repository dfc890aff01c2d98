#include "view/setting-model.h"

#include "common/config/app-config.h"
#include "common/request/http-helper.h"
#include "common/ui/qml-utils.h"
#include "common/request/request-result.h"

#include <tallyhub.h>

#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>

SettingModel::SettingModel(QObject *parent)
    : QObject(parent)
    , m_gamePathEditable(qCommon::AppConfig::instance()->appCoreData().gamePathEditable)
    , m_currentVersion(QStringLiteral("v%1").arg(qCommon::launcherFullVersion()))
{
}

SettingModel::~SettingModel() = default;

void SettingModel::checkUpdateInfo(bool bShowLastedTip, bool bShowUpdateDialog, bool bLaunchGame)
{
    if (checkingUpdate) {
        qWarning() << "checkUpdateInfo Repeat Request!";
        return;
    }
    checkingUpdate = true;
    qRequest::checkLauncherPkgUpdate(this, [this, bShowLastedTip, bShowUpdateDialog, bLaunchGame](int code,
                                                                                                  QByteArray body) {
        onCheckUpdateReply(code, body, bShowLastedTip, bShowUpdateDialog, bLaunchGame);
    });
}

void SettingModel::onCheckUpdateReply(int code, const QByteArray &body, bool showLastedTip, bool showUpdateDialog,
                                      bool launchGame)
{
    checkingUpdate = false;
    const RequestResult result(code, body);
    if (!result.isOk()) {
        if (showLastedTip)
            QMLCppUtils::instance()->showToast(result.errorText(), 2000);
        tallyhub::ins().report(QStringLiteral("checkversionforlauncher"), result.code(), result.errorText());
        return;
    }

    const QJsonObject data = result.data().toObject();
    const bool forceUpdate = data.value(QStringLiteral("force_update")).toBool(false);
    setExistNewVersion(forceUpdate);
    setUpdateContent(data.value(QStringLiteral("update_content")).toString());
    const QJsonObject extra = data.value(QStringLiteral("extra")).toObject();
    emit sendLauncherPKGInfo(extra.value(QStringLiteral("url")).toString(),
                             extra.value(QStringLiteral("file_md5")).toString());

    if (forceUpdate && showUpdateDialog) {
        qInfo() << "a forced launcher update is pending";
        QMLCppUtils::instance()->openModalDialog(QString::fromLatin1(kUpdateDialogPage));
    } else {
        if (launchGame)
            emit onLaunchGame();
        if (showLastedTip)
            QMLCppUtils::instance()->showToast(QCoreApplication::translate("ui", "Game No Update"), 2000);
    }
    tallyhub::ins().report(QStringLiteral("checkversionforlauncher"), 0, qRequest::loggableBody(body));
}

void SettingModel::onQuitApp()
{
    qInfo() << "SettingModel::onQuitApp";
    QCoreApplication::exit(0);
}

void SettingModel::setExistNewVersion(bool value)
{
    if (m_existNewVersion == value)
        return;
    m_existNewVersion = value;
    emit existNewVersionChanged();
}

void SettingModel::setUpdateContent(const QVariant &value)
{
    if (m_updateContent == value)
        return;
    m_updateContent = value;
    emit updateContentChanged();
}

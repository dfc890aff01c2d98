// The main window's part in the launcher's self-update: the update object lives as long as
// the window, receives every package the launcher update check offers, and runs the update
// on the window's modal page when the player chooses it.

#include "view/main-view.h"

#include "common/ui/qml-utils.h"
#include "view/setting-model.h"

#include <QDebug>

void MainView::setUpSelfUpdate()
{
    m_updateObject = new UpdateObject(this);
    if (m_settingModel)
        connect(m_settingModel, &SettingModel::sendLauncherPKGInfo, m_updateObject,
                &UpdateObject::receiveLauncherPKGInfo);
}

void MainView::beginToUpdate()
{
    if (!m_updateObject)
        setUpSelfUpdate();
    qInfo() << "MainView::beginToUpdate";
    m_updateObject->startStoredDownload();
    QMLCppUtils::instance()->openModalDialog(QString::fromLatin1(UpdateObject::kPage));
}

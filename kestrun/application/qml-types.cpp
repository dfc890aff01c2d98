/*
 * Makes the launcher's types known to QML by registering a few itself and then calling the
 * register function of each view and game part. A static flag makes later calls return at once.
 */
#include "application/qml-types.h"

#include "common/ui/frameless-quickwindow.h"
#include "common/ui/qml-utils.h"
#include "common/ui/ui-report-utils.h"
#include "game/custom-list-model.h"
#include "game/game-page-model.h"
#include "game/game-pre-download.h"
#include "game/game-resource-manager.h"
#include "game/repair-game-object.h"
#include "view/main-view.h"
#include "view/setting-model.h"

#include <QQmlEngine>

void registerUiTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    qmlRegisterType<DashRectangle>("com.ui", 1, 0, "DashRectangle");
    // Registered under the pointer's written name, so that the meta-type system can find the type
    // by that string.
    qRegisterMetaType<QMLCppUtils *>("QMLCppUtils*");
    qRegisterMetaType<UIReportUtils *>("UIReportUtils*");
    qRegisterMetaType<CustomListModel *>("CustomListModel*");

    // The types of the main window and the engine objects its pages show.
    registerMainViewTypes();
    registerPreDownloadTypes();
    registerGameResourceTypes();
    registerRepairGameTypes();
    registerGamePageTypes();
    registerSettingTypes();
}

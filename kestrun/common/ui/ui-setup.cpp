#include "common/ui/ui-setup.h"

#include "common/ui/frameless-quickwindow.h"
#include "common/ui/qml-utils.h"
#include "common/ui/ui-report-utils.h"
#include "game/custom-list-model.h"
#include "game/game-pre-download.h"
#include "view/main-view.h"

#include <QFont>
#include <QQmlEngine>
#include <QStringList>

void registerUiTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    qmlRegisterType<DashRectangle>("com.ui", 1, 0, "DashRectangle");
    qRegisterMetaType<QMLCppUtils *>("QMLCppUtils*");
    qRegisterMetaType<UIReportUtils *>("UIReportUtils*");
    qRegisterMetaType<CustomListModel *>("CustomListModel*");

    // The types of the main window and the engine objects its pages show.
    registerMainViewTypes();
    registerPreDownloadTypes();
}

namespace qCommon {

void installUiFontSubstitutions()
{
    const QString cjkMedium = QStringLiteral("思源黑体 CN Medium");
    const QString cjkBold = QStringLiteral("思源黑体 CN Bold");
    const QString cjkRegular = QStringLiteral("思源黑体 CN Regular");
    QFont::insertSubstitutions(cjkMedium, {QStringLiteral("Source Han Sans CN Medium"),
                                           QStringLiteral("Noto Sans CJK SC Medium"),
                                           QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Roboto")});
    QFont::insertSubstitutions(cjkBold, {QStringLiteral("Source Han Sans CN Bold"),
                                         QStringLiteral("Noto Sans CJK SC Bold"),
                                         QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Roboto")});
    QFont::insertSubstitutions(cjkRegular, {QStringLiteral("Source Han Sans CN"),
                                            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Roboto")});
    QFont::insertSubstitutions(QStringLiteral("Roboto Medium"),
                               {QStringLiteral("Roboto"), QStringLiteral("Noto Sans CJK SC")});
    QFont::insertSubstitutions(QStringLiteral("Roboto"), {QStringLiteral("Noto Sans CJK SC")});
}

} // namespace qCommon

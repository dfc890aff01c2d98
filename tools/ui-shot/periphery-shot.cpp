// periphery-shot: pictures of the windows and menus that no road of the launcher opens,
// as a desktop shows them (run it under a virtual X display, see ui-shot.sh).
//
//   periphery-shot notify <out.png>              the notice pop-up after its slide-in
//   periphery-shot menu <out.png>                the style-sheet menu with a submenu open
//   periphery-shot steam <out.png> [--no-settings] [--running]
//                                                the Steam edition's window

#include "application/qml-types.h"
#include "common/ui/ui-setup.h"
#include "view/main-steam-view.h"
#include "view/notify-view.h"
#include "view/qss-menu.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: periphery-shot notify|menu|steam <out.png> [--no-settings] [--running]\n");
    return 2;
}

// Looks like the launcher's menus would with their style sheet: dark, rounded, gold hover;
// an entry's padding is the 24 pixels the menu's width leaves beside the text.
const char *kMenuStyle = R"(
QMenu { background: #E6202024; border: 1px solid #40FFFFFF; border-radius: 8px; padding: 6px 0;
        color: white; font-size: 14px; }
QMenu::item { padding: 8px 12px; }
QMenu::item:selected { background: #33E5C07B; color: #E5C07B; }
QMenu::item:disabled { color: #66FFFFFF; }
QMenu::separator { height: 1px; background: #33FFFFFF; margin: 4px 8px; }
)";

int saveAfter(QApplication &app, int waitMs, const QString &out, std::function<QImage()> grab)
{
    int result = 1;
    QTimer::singleShot(waitMs, &app, [&]() {
        const QImage shot = grab();
        if (!shot.isNull() && shot.save(out)) {
            std::printf("%s\n", qPrintable(out));
            result = 0;
        } else {
            std::fprintf(stderr, "periphery-shot: cannot save %s\n", qPrintable(out));
        }
        app.quit();
    });
    app.exec();
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return usage();
    const QString what = args.at(1);
    const QString out = args.at(2);
    registerUiTypes();
    qCommon::installUiFontSubstitutions();

    if (what == QLatin1String("notify")) {
        NotifyView view;
        view.setNotifyShow(true);
        // After the bounce, well before the fade.
        return saveAfter(app, 2000, out, [&view] { return view.grabWindow(); });
    }

    if (what == QLatin1String("menu")) {
        app.setStyleSheet(QString::fromLatin1(kMenuStyle));
        qWidget::QssMenu menu;
        menu.addAction(QStringLiteral("Repair Game"));
        menu.addAction(QStringLiteral("Open Game Directory"));
        menu.addAction(QStringLiteral("Check For Updates"));
        menu.addAction(QStringLiteral("Delete Game Resources"))->setEnabled(false);
        menu.addSeparator();
        auto *languages = new qWidget::QssMenuInSub(&menu, &menu);
        languages->setTitle(QStringLiteral("Language"));
        languages->addAction(QStringLiteral("English"));
        languages->addAction(QStringLiteral("日本語"));
        languages->addAction(QStringLiteral("한국어"));
        QAction *opener = menu.addMenu(languages);
        menu.popup(QPoint(40, 40));
        QTimer::singleShot(300, &menu, [&menu, opener, languages] {
            menu.setActiveAction(opener);
            languages->popup(menu.mapToGlobal(menu.actionGeometry(opener).topRight()));
        });
        return saveAfter(app, 1500, out, [] {
            return QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 520, 320).toImage();
        });
    }

    if (what == QLatin1String("steam")) {
        MainSteamController controller;
        MainSteamView *view = controller.view();
        view->setVersison(QStringLiteral("v1.2.5"));
        if (args.contains(QLatin1String("--no-settings")))
            view->setEnableSetting(false);
        if (args.contains(QLatin1String("--running")))
            view->onSyncBtnStatus(GameBtn::Status::Play);
        view->show();
        return saveAfter(app, 2000, out, [view] { return view->grabWindow(); });
    }
    return usage();
}

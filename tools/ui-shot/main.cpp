// ui-shot: renders a QML page the way the launcher shows it and saves a picture of it.
//
//   ui-shot <page.qml | qrc:/...> <out.png> [--size WxH] [--wait MS]
//           [--prompt TITLE|CONTENT|OK|CANCEL] [--toast TEXT]
//   ui-shot main <out.png> --button STATUS[:PROGRESS] [--size WxH] [--wait MS] [--hover]
//           [--news ANSWER.json]
//           [--modal qrc:/ui/qml/...]
//
// The page gets the context objects every launcher page sees ("CppUtils",
// "promptHelper"); --prompt opens a text prompt in the page's modal layer. The page "main"
// is the real main window (no engine behind it) with its game button in the state STATUS
// (a GameBtn::Status name such as CheckMd5Started) and the progress PROGRESS (0 to 1);
// --hover puts the pointer on the button; --news hands the window's news page an answer of
// the resource-entry service read from a file (its pictures as qrc: or file: addresses).
// --modal opens a page in the window's modal layer (qrc:/ui/qml/Setting/SettingView.qml:
// the settings page as its title-bar button opens it).

#include "common/ui/frameless-quickwindow.h"
#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "application/qml-types.h"
#include "common/ui/ui-setup.h"
#include "dialog/prompt-dialog.h"
#include "dialog/prompt-helper.h"
#include "game/game-page-model.h"
#include "view/main-view.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: ui-shot <page.qml|qrc:/...> <out.png> [--size WxH] [--wait MS]\n"
                         "               [--prompt TITLE|CONTENT|OK|CANCEL] [--toast TEXT]\n"
                         "       ui-shot main <out.png> --button STATUS[:PROGRESS] [--size WxH] [--wait MS] [--hover]\n"
                         "               [--news ANSWER.json] [--modal qrc:/ui/qml/...]\n");
    return 2;
}

// The main window with its game button in a given state; null when the state is unknown.
MainView *makeMainView(const QString &button, bool hover)
{
    const QString name = button.section(QLatin1Char(':'), 0, 0);
    bool known = false;
    const int status = QMetaEnum::fromType<GameBtn::Status>().keyToValue(name.toLatin1().constData(), &known);
    if (!known) {
        std::fprintf(stderr, "ui-shot: unknown button state %s\n", qPrintable(name));
        return nullptr;
    }
    auto *view = new MainView(nullptr);
    view->loadMainQml();
    view->setProgressValue(button.section(QLatin1Char(':'), 1, 1).toDouble());
    view->setCurrentTaskCountText(QStringLiteral("(1/4)"));
    view->setDownloadSpeed(QStringLiteral("12.5MB/s"));
    view->setRemainingSize(QStringLiteral("1.20 GB / 3.40 GB"));
    view->setVersison(QStringLiteral("v1.2.5"));
    // Through another state, so that the window's own rules (text, enabled) run.
    view->onSyncBtnStatus(GameBtn::Status(status) == GameBtn::Status::Invalid ? GameBtn::Status::Setup
                                                                                : GameBtn::Status::Invalid);
    view->onSyncBtnStatus(GameBtn::Status(status));
    if (hover) {
        QTimer::singleShot(300, view, [view] {
            QQuickItem *item = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("mainButton"));
            if (!item)
                return;
            const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            QMouseEvent move(QEvent::MouseMove, centre, view->mapToGlobal(centre.toPoint()), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QGuiApplication::sendEvent(view, &move);
        });
    }
    return view;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return usage();

    const QString page = args.at(1);
    const QString output = args.at(2);
    QSize size(1280, 720);
    int waitMs = 2000;
    QStringList prompt;
    QString toast;
    QString button;
    bool hover = false;
    QString news;
    QString modal;
    for (int i = 3; i < args.size(); ++i) {
        const QString option = args.at(i);
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (option == QLatin1String("--size")) {
            const QStringList parts = value.split(QLatin1Char('x'));
            if (parts.size() != 2)
                return usage();
            size = QSize(parts.at(0).toInt(), parts.at(1).toInt());
        } else if (option == QLatin1String("--wait")) {
            waitMs = value.toInt();
        } else if (option == QLatin1String("--prompt")) {
            prompt = value.split(QLatin1Char('|'));
        } else if (option == QLatin1String("--toast")) {
            toast = value;
        } else if (option == QLatin1String("--modal")) {
            modal = value;
        } else if (option == QLatin1String("--news")) {
            news = value;
        } else if (option == QLatin1String("--button")) {
            button = value;
        } else if (option == QLatin1String("--hover")) {
            hover = true;
            continue;
        } else {
            return usage();
        }
        ++i;
    }

    registerUiTypes();
    qCommon::installUiFontSubstitutions();

    if (page == QLatin1String("main")) {
        MainView *view = button.isEmpty() ? nullptr : makeMainView(button, hover);
        if (!view)
            return usage();
        if (!news.isEmpty()) {
            QFile answer(news);
            if (!answer.open(QIODevice::ReadOnly) || !view->gamePageModel()) {
                std::fprintf(stderr, "ui-shot: cannot read %s\n", qPrintable(news));
                return 1;
            }
            view->gamePageModel()->handleAnswer(200, answer.readAll(), -1);
        }
        view->resize(size);
        view->show();
        if (!modal.isEmpty())
            QMLCppUtils::instance()->openModalDialog(modal);
        int result = 1;
        QTimer::singleShot(waitMs, &app, [&]() {
            const QImage shot = view->grabWindow();
            if (!shot.isNull() && shot.save(output)) {
                std::printf("%s\n", qPrintable(output));
                result = 0;
            } else {
                std::fprintf(stderr, "ui-shot: cannot save %s\n", qPrintable(output));
            }
            app.quit();
        });
        app.exec();
        delete view;
        return result;
    }

    FramelessQuickWindow window;
    RootContext::instance()->setContext(window.rootContext());
    window.rootContext()->setContextProperty(QStringLiteral("CppUtils"), QMLCppUtils::instance());
    PromptHelper::instance();
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    const QUrl url = page.startsWith(QLatin1String("qrc:")) ? QUrl(page) : QUrl::fromLocalFile(page);
    window.setSource(url);
    if (window.status() != QQuickView::Ready) {
        for (const QQmlError &error : window.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    window.resize(size);
    window.show();

    if (!prompt.isEmpty()) {
        auto *dialog = new PromptDialog(&app);
        dialog->setTitle(prompt.value(0));
        dialog->setContent(prompt.value(1));
        dialog->setButtons(prompt.value(2, QStringLiteral("OK")), prompt.value(3));
        dialog->exec(nullptr, nullptr);
    }
    if (!toast.isEmpty())
        QMLCppUtils::instance()->showToast(toast, waitMs * 2);

    int result = 1;
    QTimer::singleShot(waitMs, &app, [&]() {
        const QImage shot = window.grabWindow();
        if (shot.isNull() || !shot.save(output)) {
            std::fprintf(stderr, "ui-shot: cannot save %s\n", qPrintable(output));
        } else {
            std::printf("%s\n", qPrintable(output));
            result = 0;
        }
        app.quit();
    });
    app.exec();
    return result;
}

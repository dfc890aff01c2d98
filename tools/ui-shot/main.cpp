// ui-shot: renders a QML page the way the launcher shows it and saves a picture of it.
//
//   ui-shot <page.qml | qrc:/...> <out.png> [--size WxH] [--wait MS]
//           [--prompt TITLE|CONTENT|OK|CANCEL] [--toast TEXT]
//
// The page gets the context objects every launcher page sees ("CppUtils",
// "promptHelper"); --prompt opens a text prompt in the page's modal layer.

#include "common/ui/frameless-quickwindow.h"
#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "common/ui/ui-setup.h"
#include "dialog/prompt-dialog.h"
#include "dialog/prompt-helper.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: ui-shot <page.qml|qrc:/...> <out.png> [--size WxH] [--wait MS]\n"
                         "               [--prompt TITLE|CONTENT|OK|CANCEL] [--toast TEXT]\n");
    return 2;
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
        } else {
            return usage();
        }
        ++i;
    }

    registerUiTypes();
    qCommon::installUiFontSubstitutions();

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

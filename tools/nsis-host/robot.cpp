/*
 * Turns scenario lines into looks and clicks on the plug-in's windows. robotCommand belongs on a
 * thread other than the GUI thread; waitFor repeats a check until it holds, and onGui queues it on
 * the application's event loop and waits for the answer. Clicks and close requests are queued once
 * more, so the check that asked for them has answered before they take effect. Checks capture by
 * value, since a queued one may still run after the robot has given up on it.
 */
#include "robot.h"

#include "scenario.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QWidget>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {

constexpr auto kWait = std::chrono::seconds(30);
constexpr auto kPoll = std::chrono::milliseconds(50);

// Runs the function on the GUI thread and hands back its answer; nothing when the
// application is gone or does not answer in time.
template <typename T> bool onGui(std::function<T()> function, T *answer)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Shared with the queued call, so a call that runs after this function gave up still has a
    // promise to fill. The copy held here keeps the promise unbroken if the call is dropped, and
    // the loop below ends the wait.
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    // Must not be reached from the GUI thread: the queued call needs the event loop that the wait
    // below would be blocking.
    QMetaObject::invokeMethod(app, [promise, function] { promise->set_value(function()); }, Qt::QueuedConnection);
    // Gives up at once when the application goes away with the call still queued.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (future.wait_for(kPoll) != std::future_status::ready) {
        if (QCoreApplication::instance() != app || std::chrono::steady_clock::now() > deadline)
            return false;
    }
    *answer = future.get();
    return true;
}

// Polls until the check (run on the GUI thread) answers true.
bool waitFor(std::function<bool()> check)
{
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < deadline) {
        bool ok = false;
        // A missing application, an unanswered call and a false answer are treated alike and tried
        // again, so a wait may begin before the application exists.
        if (QCoreApplication::instance() && onGui<bool>(check, &ok) && ok)
            return true;
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

// Matches by class name through the meta-object, so the plug-in's headers are not needed here;
// derived classes match too.
bool isPrompt(const QWidget *widget) { return widget->inherits("qWidget::PopupDialog"); }

QWidget *pluginWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->inherits("qWidget::PopupWidget"))
            return widget;
    }
    return nullptr;
}

QWidget *visibleChild(QWidget *root, const QString &name)
{
    // Accepts the result of pluginWindow() as it comes, null included. Several widgets may share
    // the name, so hidden ones are passed over.
    if (!root)
        return nullptr;
    for (QWidget *child : root->findChildren<QWidget *>(name)) {
        if (child->isVisible())
            return child;
    }
    return nullptr;
}

QString shownText(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    // Other widget kinds read as empty, so expect-text matches them when no text is expected.
    return QString();
}

// Clicks after the current event has been handled, so a click that opens a modal
// prompt does not hold up the robot.
void clickLater(QWidget *widget)
{
    // Becomes null if the widget is destroyed before the queued click runs.
    QPointer<QWidget> target(widget);
    QMetaObject::invokeMethod(
        widget,
        [target] {
            if (target)
                QTest::mouseClick(target, Qt::LeftButton);
        },
        Qt::QueuedConnection);
}

std::pair<std::string, std::string> splitWord(const std::string &text)
{
    const auto space = text.find(' ');
    if (space == std::string::npos)
        return {text, std::string()};
    return {text.substr(0, space), text.substr(space + 1)};
}

// Returns 1 when the command succeeded, 0 when it failed with *error set, and -1 for a name it
// does not know; Scenario::step tells the three apart.
int robotCommand(const std::string &command, const std::string &rest, std::string *error)
{
    const QString argument = QString::fromStdString(rest);
    const auto words = splitWord(rest);
    const QString name = QString::fromStdString(words.first);
    const QString value = QString::fromStdString(words.second);
    auto failed = [error](const std::string &message) {
        *error = message;
        return 0;
    };

    if (command == "wait-window") {
        return waitFor([] { return pluginWindow() != nullptr; }) ? 1 : failed("no window was shown");
    }
    if (command == "wait-hidden") {
        // Not built on waitFor, which would keep retrying without an application; here a vanished
        // application means success.
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            bool hidden = false;
            if (!QCoreApplication::instance())
                return 1;  // the loop has ended and taken the application with it
            if (onGui<bool>(std::function<bool()>([] { return pluginWindow() == nullptr; }), &hidden) && hidden)
                return 1;
            std::this_thread::sleep_for(kPoll);
        }
        return failed("the window is still shown");
    }
    if (command == "click") {
        const bool clicked = waitFor([name] {
            QWidget *window = pluginWindow();
            // A modal widget blocks input to the window, so the click waits until the prompt is
            // gone.
            if (!window || QApplication::activeModalWidget())
                return false;
            QWidget *target = visibleChild(window, name);
            if (!target || !target->isEnabled())
                return false;
            clickLater(target);
            return true;
        });
        return clicked ? 1 : failed("no visible, enabled " + words.first);
    }
    if (command == "prompt") {
        const QStringList buttons = argument.split(QLatin1Char('+'));
        // The active modal is looked up anew for each button, so "a+b" may press both on one
        // prompt or go on to a prompt that the first press opened.
        for (int i = 0; i < buttons.size(); ++i) {
            const QString button = buttons.at(i);
            const bool clicked = waitFor([button] {
                QWidget *modal = QApplication::activeModalWidget();
                if (!modal || !isPrompt(modal) || !modal->isVisible())
                    return false;
                auto *target = modal->findChild<QAbstractButton *>(button);
                if (!target)
                    return false;
                clickLater(target);
                return true;
            });
            if (!clicked)
                return failed("no prompt with " + button.toStdString());
            // The buttons ignore a second press within 200 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return 1;
    }
    if (command == "expect-prompt") {
        return waitFor([argument] {
                   QWidget *modal = QApplication::activeModalWidget();
                   auto *text = modal ? modal->findChild<QTextBrowser *>(QStringLiteral("text")) : nullptr;
                   // toPlainText() drops the markup, so the expected text is compared with what is
                   // displayed, and a part of it is enough.
                   return text && text->toPlainText().contains(argument);
               })
                   ? 1
                   : failed("no prompt says \"" + rest + "\"");
    }
    if (command == "expect-page") {
        // Pages count from 0, and text that is not a number also converts to 0.
        const int page = argument.toInt();
        return waitFor([page] {
                   QWidget *window = pluginWindow();
                   auto *stack = window ? window->findChild<QStackedWidget *>() : nullptr;
                   return stack && stack->currentIndex() == page;
               })
                   ? 1
                   : failed("the window does not show page " + rest);
    }
    if (command == "expect-text") {
        return waitFor([name, value] {
                   QWidget *window = pluginWindow();
                   if (!window)
                       return false;
                   // Goes through the children of that name until one matches, instead of settling
                   // on the first visible one as visibleChild does.
                   for (QWidget *child : window->findChildren<QWidget *>(name)) {
                       if (child->isVisible() && shownText(child) == value)
                           return true;
                   }
                   return false;
               })
                   ? 1
                   : failed("no visible " + words.first + " shows \"" + words.second + "\"");
    }
    if (command == "expect-enabled") {
        // A word other than "1" asks for disabled; a widget that is not visible satisfies neither.
        const bool enabled = value == QLatin1String("1");
        return waitFor([name, enabled] {
                   QWidget *target = visibleChild(pluginWindow(), name);
                   return target && target->isEnabled() == enabled;
               })
                   ? 1
                   : failed(words.first + " is not " + (enabled ? "enabled" : "disabled"));
    }
    if (command == "screenshot") {
        QDir().mkpath(QFileInfo(argument).absolutePath());
        // Stays false when onGui gives up, so an unanswered request is reported as a failed save.
        bool saved = false;
        // Let the window paint its latest state first.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        onGui<bool>(std::function<bool()>([argument] {
                        QWidget *modal = QApplication::activeModalWidget();
                        // A prompt is a window of its own, which grab() on the plug-in window
                        // would not include.
                        QWidget *target = modal && isPrompt(modal) ? modal : pluginWindow();
                        return target && target->grab().save(argument, "PNG");
                    }),
                    &saved);
        return saved ? 1 : failed("cannot save " + rest);
    }
    if (command == "close-window") {
        bool posted = false;
        onGui<bool>(std::function<bool()>([] {
                        QWidget *window = pluginWindow();
                        // Queued, so that onGui has its answer before the close is handled; a
                        // prompt opened by closing would otherwise hold up the robot.
                        if (window)
                            QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
                        return window != nullptr;
                    }),
                    &posted);
        return posted ? 1 : failed("no window to close");
    }
    if (command == "robot-abort") {
        // Queued so that exit() runs on the GUI thread and ends its event loop with code 1.
        // Without an application there is nothing to end, and that counts as done.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        return 1;
    }
    return -1;
}

} // namespace

void installRobotCommands(Scenario &scenario) { scenario.setCommandHandler(robotCommand); }

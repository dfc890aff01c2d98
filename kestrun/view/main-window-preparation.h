#pragma once

#include <QIcon>
#include <QString>

#include <functional>

class QObject;
class QQmlEngine;

// What the main window needs before it can be made, got ready while start-up waits for
// the services (the language step's requests spin a local event loop), on threads of
// their own where Qt lets them:
//   - the application icon, read once on a pool thread (its picture formats' plug-ins are
//     loaded there too);
//   - the window's QML engine, and its pages loaded: Qt's loader thread imports the Qt Quick
//     plug-ins and reads the compiled pages;
//   - the first frame's background picture decoded, by Qt Quick's picture reader thread;
//   - the design fonts' faces opened, on the main thread, which would otherwise only wait.
// Nothing of it is seen: the icon, the tray and the window are still made where start-up
// makes them, and take what is ready; what is not yet is done then, in the same order.
// Without start() (the tests' windows) nothing is prepared and each takes its own.
namespace mainWindowPreparation {

// Queues the steps; they run while an event loop spins. Once per process, when the main
// window is to be made; after the QML types are registered and the fonts installed.
void start(const QString &iconPath);

// True once every step has run and nothing of it has been taken yet.
bool ready();

// The application icon read from `path`: the prepared one when start() was given that
// path, otherwise read now.
QIcon applicationIcon(const QString &path);

// The prepared engine for the main window, its remaining steps done first; the caller owns
// it. Null when start() was not called or the engine was taken.
QQmlEngine *takeEngine();

// Calls `then` once the first frame's background picture is decoded by Qt Quick's reader
// thread, or when 10 s have passed without it (the page then decodes it itself); at once
// when there is nothing prepared to wait for. The page made before that would show its
// first frame without the picture. Nothing waits meanwhile: `then` runs from the event
// loop, and never once `window` is gone.
void whenPicturesReady(QObject *window, std::function<void()> then);

// Lets go of what kept the prepared pictures and pages loaded (the window holds its own
// now) and of whatever was not taken. Also done as the event loop ends.
void finish();

} // namespace mainWindowPreparation

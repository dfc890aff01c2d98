#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>

#include <functional>

// Waits of the start-up that need events served while they last (a service's reply), in
// a local event loop. Such a loop must neither spin nor outlive a quit. Once the
// application has been asked to end (QCoreApplication::quit or exit: a termination
// signal, the tray's quit, log-out), Qt ends every running loop, and every loop started
// afterwards returns at once without serving a single event, until the application's
// exec() starts, which forgets the request. A wait that loops on "not yet" then never
// ends, and a quit asked for during the start-up is lost.
namespace qCommon {

enum class LocalWaitEnd { Done, TimedOut, Quitting };

// Serves events in `loop` until `done()` holds, `deadline` passes (a clock that needs no
// event) or the application is asked to end, whichever comes first. Whoever brings the
// awaited thing ends `loop` (quit()) once `done()` holds.
LocalWaitEnd waitLocally(QEventLoop &loop, const std::function<bool()> &done, QDeadlineTimer deadline,
                         QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

// Asks the application to end (QCoreApplication::exit) and remembers it for the start-up:
// a loop that Qt runs inside a call of its own serves events too, and a quit served there
// would otherwise be lost as well.
void quitApplication(int code = 0);

// Whether the application has been asked to end through quitApplication, or a local wait
// has seen it asked.
bool quitRequested();

// The application's event loop. A quit that a local wait has seen ends it at once, the
// normal way (aboutToQuit is emitted), with the code the quit was asked with.
int execApplication();

} // namespace qCommon

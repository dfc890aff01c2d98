#pragma once

// What this run tells the bootstrapper that started it (platform/start-channel.h): that the
// start works, once the window's page was made without error and drew its first frame (on
// the start-only road: once its own part of the start succeeded), and that it ends the
// normal way. A run started otherwise, or handed over to the running launcher, tells nothing.

class QQuickView;

namespace startConfirmation {

// Called first thing at start, before any program is started: takes the bootstrapper's
// channel out of the environment, so that no program started later inherits it.
void take();

// The window's page was just set (QQuickView::setSource). When it was made without error
// (it has its root object and no error was reported), the start is confirmed at the
// window's next frame; a page that could not be made confirms nothing.
void confirmAtFirstFrame(QQuickView *view);

// The start-only road: its own part of the start succeeded.
void confirm();

// The run ends the normal way (the event loop was left as asked).
void reportNormalEnd();

} // namespace startConfirmation

.pragma library
.import QtQuick.Window 2.15 as QW

// Whether a window shows its content to the user: not hidden (the tray, a running game),
// not minimised, and the application itself neither hidden nor suspended. What moves by
// itself (videos, slide shows, endless animations) runs only while this holds; pass the
// item's Window.visibility and Qt.application.state so that a binding follows both.
function shows(visibility, applicationState) {
    return visibility !== QW.Window.Hidden && visibility !== QW.Window.Minimized
            && applicationState !== Qt.ApplicationHidden && applicationState !== Qt.ApplicationSuspended
}

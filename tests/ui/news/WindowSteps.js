.pragma library
.import QtQuick.Window 2.15 as QW

// The test window taken away from the user the two ways a person can, and brought back.

// how: "hidden" (as the tray or a running game hides it) or "minimised".
function leave(window, how) {
    if (how === "minimised")
        window.showMinimized()
    else
        window.hide()
}

// Shows the window again as a normal one; true once it is.
function restore(window) {
    if (window.visibility !== QW.Window.Windowed)
        window.showNormal()
    return window.visibility === QW.Window.Windowed
}

import QtQuick 2.15

// Stand-in of PromptQuitDialog for the page test.
QtObject {
    property bool showDialog: false
    property bool systrayQuit: true
    property bool remind: true
    function onAccepted() {}
    function onRejected() {}
}

import QtQuick 2.15

// The main window's page: the window's single modal layer (CppUtils.modalDialogSource,
// closed when the shown page emits closeDialog()) and its toast box.
Rectangle {
    id: root
    objectName: "mainPage"

    width: 1280
    height: 720
    color: "#202A48"

    Rectangle {
        id: modalLayer
        objectName: "modalLayer"
        anchors.fill: parent
        color: "#40000000"
        visible: CppUtils.modalDialogSource !== ""

        // The layer swallows the mouse while a page is shown.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel.accepted = true
        }

        Loader {
            id: modalLoader
            objectName: "modalLoader"
            anchors.centerIn: parent
            source: CppUtils.modalDialogSource
        }

        // Follows the page shown now, so a replaced page cannot close its successor.
        Connections {
            target: modalLoader.item
            ignoreUnknownSignals: true
            function onCloseDialog() { CppUtils.closeModalDialog() }
        }
    }

    Rectangle {
        id: toast
        objectName: "toast"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 120
        width: toastLabel.implicitWidth + 40
        height: 40
        radius: 6
        color: "#D9333333"
        visible: false

        Text {
            id: toastLabel
            anchors.centerIn: parent
            color: "white"
            font.pixelSize: 14
            font.family: "思源黑体 CN Medium"
        }

        Timer {
            id: toastTimer
            onTriggered: toast.visible = false
        }
    }

    Connections {
        target: CppUtils
        function onSigShowToast(text, interval) {
            toastLabel.text = text
            toast.visible = true
            toastTimer.interval = interval
            toastTimer.restart()
        }
    }
}

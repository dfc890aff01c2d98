import QtQuick 2.15

// A window page with the modal layer and toast box that every launcher window page
// provides: the layer dims the window, swallows the mouse, shows CppUtils.modalDialogSource
// centred and closes it when the shown page emits closeDialog().
Rectangle {
    id: host

    property alias modalLoader: modalLoader
    property alias toast: toast
    property string toastText: ""

    width: 1280
    height: 720
    color: "#202A48"

    Rectangle {
        id: modalLayer
        objectName: "modalLayer"
        anchors.fill: parent
        color: "#40000000"
        visible: CppUtils.modalDialogSource !== ""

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

        // Follows the page shown now: a page that a decision replaced cannot close its
        // successor.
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
            text: host.toastText
            color: "white"
            font.pixelSize: 14
        }

        Timer {
            id: toastTimer
            onTriggered: toast.visible = false
        }
    }

    Connections {
        target: CppUtils
        function onSigShowToast(text, interval) {
            host.toastText = text
            toast.visible = true
            toastTimer.interval = interval
            toastTimer.restart()
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import com.ui 1.0

// The Steam edition's page (mainView): the home page with the game button, then, from
// bottom to top, the modal layer (CppUtils.modalDialogSource), the toast, the title bar
// and the environment selector. The store installs and updates the game in this edition,
// so there is no pre-download question, no login and no close question.
Rectangle {
    id: root
    objectName: "steamMainPage"

    width: 1280
    height: 720
    color: "#333333"

    Component.onCompleted: {
        if (CppUtils.uiReport)
            CppUtils.uiReport.reportOpenUI()
    }

    Loader {
        id: gamePageLoader
        objectName: "gamePageLoader"
        anchors.fill: parent
        source: "qrc:/ui/qml/GamePageMainFrame.qml"
    }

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
            // A page that cannot be shown must not leave the window locked under the layer.
            onStatusChanged: {
                if (status === Loader.Error) {
                    console.warn("modal page could not be loaded:", source)
                    Qt.callLater(function () { CppUtils.closeModalDialog() })
                }
            }
        }

        Connections {
            target: modalLoader.item
            ignoreUnknownSignals: true
            function onCloseDialog() { CppUtils.closeModalDialog() }
        }
    }

    Rectangle {
        id: toast
        objectName: "toast"
        anchors.centerIn: parent
        width: toastLabel.width + 32
        height: toastLabel.height + 22
        radius: 8
        color: "#99000000"
        visible: false

        Text {
            id: toastLabel
            objectName: "toastLabel"
            x: 16
            y: 11
            width: Math.min(implicitWidth, 300)
            color: "white"
            font.pixelSize: 14
            font.family: "思源黑体 CN Medium"
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: 22
            // Texts from the services are shown as they are, never as markup.
            textFormat: Text.PlainText
        }

        Timer {
            id: toastTimer
            interval: 1000
            onTriggered: toast.visible = false
        }
    }

    Connections {
        target: CppUtils
        function onSigShowToast(text, interval) {
            toastLabel.text = text
            toastTimer.interval = interval
            toastTimer.restart()
            toast.visible = true
        }
    }

    MainTitle {
        id: mainTitle
        objectName: "mainTitle"
        width: parent.width
        height: 56
        anchors.top: parent.top
        maskEnable: modalLayer.visible
    }

    Loader {
        objectName: "envSelector"
        x: 20
        y: mainTitle.height + 8
        active: typeof envModel !== "undefined" && envModel !== null
        sourceComponent: ComboBox {
            width: 100
            height: 32
            font.pixelSize: 14
            model: envModel
            textRole: "text"
            valueRole: "value"
            onActivated: mainView.naviTo(currentValue)
        }
    }
}

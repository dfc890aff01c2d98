import QtQuick 2.15
import QtQuick.Controls 2.15
import com.ui 1.0

// The main window's page (mainView): the home page with the game button, then, from
// bottom to top, the modal layer (CppUtils.modalDialogSource and the pre-download space
// question), the login layer, the close question, the toast, the title bar and the
// environment selector.
Rectangle {
    id: root
    objectName: "mainPage"

    readonly property bool hasPreDownload: typeof preDownload !== "undefined" && preDownload !== null
    readonly property bool spaceDialogShown: hasPreDownload && preDownload.promptSpaceDialog
                                             ? preDownload.promptSpaceDialog.showDialog === true : false
    // The space question is made when it is first asked, and then kept.
    property bool spaceDialogAsked: false
    onSpaceDialogShownChanged: {
        if (spaceDialogShown)
            spaceDialogAsked = true
    }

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
        // CppUtils reads null once the program's objects are going (the display gone, the
        // program ending without closing its window): the layer is then empty and hidden.
        visible: (CppUtils ? CppUtils.modalDialogSource !== "" : false) || root.spaceDialogShown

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
            source: CppUtils ? CppUtils.modalDialogSource : ""
            // A page that cannot be shown must not leave the window locked under the layer.
            onStatusChanged: {
                if (status === Loader.Error) {
                    console.warn("modal page could not be loaded:", source)
                    Qt.callLater(function () { CppUtils.closeModalDialog() })
                }
            }
        }

        // Follows the page shown now, so a replaced page cannot close its successor.
        Connections {
            target: modalLoader.item
            ignoreUnknownSignals: true
            function onCloseDialog() { CppUtils.closeModalDialog() }
        }

        Loader {
            id: spaceDialogLoader
            objectName: "spaceDialogLoader"
            anchors.centerIn: parent
            active: root.hasPreDownload && (root.spaceDialogAsked || root.spaceDialogShown)
            visible: root.spaceDialogShown
            source: "qrc:/ui/qml/dialog/PromptPreDownloadDialog.qml"
        }
    }

    // The test-account login: shown once the home page is ready, until an account has
    // been accepted.
    Rectangle {
        id: loginLayer
        objectName: "loginLayer"
        anchors.fill: parent
        color: "#40000000"
        visible: mainView.showGamePage && mainView.loginStatus !== LoginStatus.Type.LoggedIn
                 && mainView.loginStatus !== LoginStatus.Type.Invalid

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel.accepted = true
        }

        Loader {
            id: loginLoader
            objectName: "loginLoader"
            anchors.centerIn: parent
            // Only an edition that asks for a test account has the panel.
            active: mainView.loginStatus !== LoginStatus.Type.Invalid
            source: "qrc:/ui/qml/login/WhitelistLogin.qml"
        }
    }

    Rectangle {
        id: quitLayer
        objectName: "quitLayer"
        anchors.fill: parent
        color: "#40000000"
        visible: mainViewQuit.showDialog

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel.accepted = true
        }

        Loader {
            objectName: "quitLoader"
            anchors.centerIn: parent
            active: quitLayer.visible
            source: "qrc:/ui/qml/dialog/PromptQuitDialog.qml"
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

    // A text prompt speaks alone: a toast that repeats what the prompt shown says (a failed
    // download's prompt and the failed refresh right after it) would only overlap it.
    function toastRepeatsPrompt(text) {
        if (CppUtils.modalDialogSource !== "qrc:/ui/qml/dialog/PromptDialog.qml")
            return false
        if (typeof promptHelper === "undefined" || promptHelper === null)
            return false
        var content = promptHelper.contentString
        return content !== "" && String(text).indexOf(content) !== -1
    }

    Connections {
        target: CppUtils
        function onSigShowToast(text, interval) {
            if (root.toastRepeatsPrompt(text)) {
                console.info("toast not shown, the prompt says it:", text)
                return
            }
            toastLabel.text = text
            toastTimer.interval = interval
            toastTimer.restart()
            toast.visible = true
        }
        function onModalDialogSourceChanged() {
            if (toast.visible && root.toastRepeatsPrompt(toastLabel.text))
                toast.visible = false
        }
    }

    MainTitle {
        id: mainTitle
        objectName: "mainTitle"
        width: parent.width
        height: 56
        anchors.top: parent.top
        maskEnable: modalLayer.visible || quitLayer.visible
    }

    // Only an edition with several environments has the selector (and compiles it).
    Loader {
        objectName: "envSelector"
        x: 20
        y: mainTitle.height + 8
        active: typeof envModel !== "undefined" && envModel !== null
        source: "qrc:/ui/qml/title/EnvSelector.qml"
    }
}

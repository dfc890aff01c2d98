import QtQuick 2.15
import QtQuick.Window 2.15
import "../Common/WindowShown.js" as WindowShown
import com.ui 1.0
import "../Common" as QMLCom

// "Repair": the page follows repairGameObject.uiRepairStep. While the game's repair
// program works it shows its text, its progress and a pause switch; at the end the result,
// with OK (done) or Cancel and Retry (failed). Closing with OK or Cancel lets the main
// window drop the repair object; Retry starts a new run, which opens this page again.
Rectangle {
    id: root
    objectName: "repairGameDialog"

    signal closeDialog()

    // What follows the closing animation: "destroy" or "retry".
    property string afterClose: ""

    // The repair object's state; the page may outlive the object by a moment while it closes.
    readonly property int step: repairGameObject ? repairGameObject.uiRepairStep : UIRepairStep.Type.Checking
    readonly property string message: repairGameObject ? repairGameObject.contentMsgText : ""
    readonly property real progress: repairGameObject ? repairGameObject.progressValue : 0
    readonly property string percent: repairGameObject ? repairGameObject.progressText : ""
    readonly property bool paused: repairGameObject ? repairGameObject.paused : false

    width: 400
    height: pageLoader.y + pageLoader.height + 24
    color: "#FFF6F6FB"
    radius: 8
    border.width: 1
    border.color: "#40B8BDD0"
    opacity: 0
    scale: 0.8

    function close(action) {
        if (closeAnimation.running)
            return
        afterClose = action
        closeAnimation.start()
    }

    ParallelAnimation {
        running: true
        NumberAnimation { target: root; property: "opacity"; from: 0; to: 1; duration: 100 }
        NumberAnimation { target: root; property: "scale"; from: 0.8; to: 1; duration: 100 }
    }

    ParallelAnimation {
        id: closeAnimation
        NumberAnimation { target: root; property: "opacity"; from: 1; to: 0; duration: 100 }
        NumberAnimation { target: root; property: "scale"; from: 1; to: 0.8; duration: 100 }
        onFinished: {
            var action = root.afterClose
            var repair = repairGameObject
            root.closeDialog()
            if (action === "retry")
                repair.startRepair()
            else if (action === "destroy")
                mainView.onDestoryRepairGameObject()
        }
    }

    Image {
        id: icon
        x: 24
        width: 20
        height: 20
        anchors.verticalCenter: title.verticalCenter
        source: "qrc:/img/image/dialog_icon.png"
    }

    Text {
        id: title
        objectName: "title"
        y: 20
        anchors.left: icon.right
        anchors.leftMargin: 8
        width: 316
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: 24
        verticalAlignment: Text.AlignVCenter
        text: qsTranslate("ui", "Repair")
        color: "#FF61667A"
        font.pixelSize: 16
        font.family: "思源黑体 CN Bold"
        font.bold: true
    }

    Loader {
        id: pageLoader
        objectName: "pageLoader"
        x: 24
        anchors.top: title.bottom
        anchors.topMargin: 16
        width: 352
        sourceComponent: {
            switch (root.step) {
            case UIRepairStep.Type.Retry: return retryPage
            case UIRepairStep.Type.Finish: return finishPage
            }
            return checkingPage
        }
    }

    Component {
        id: checkingPage

        Column {
            objectName: "checkingPage"
            width: 352
            spacing: 12

            Row {
                width: parent.width
                spacing: 8

                Image {
                    id: busy
                    objectName: "busyImage"
                    width: 24
                    height: 24
                    source: "qrc:/img/image/blackloading.png"

                    // Turns while the repair runs and the window shows it.
                    RotationAnimation on rotation {
                        from: 0
                        to: 360
                        duration: 1200
                        loops: Animation.Infinite
                        running: !root.paused && WindowShown.shows(busy.Window.visibility, Qt.application.state)
                    }
                }

                Text {
                    objectName: "messageText"
                    width: parent.width - busy.width - parent.spacing
                    anchors.verticalCenter: busy.verticalCenter
                    wrapMode: Text.Wrap
                    text: root.message
                    color: "#FF61667A"
                    font.pixelSize: 14
                    font.family: "思源黑体 CN Medium"
                }
            }

            Row {
                width: parent.width
                spacing: 12

                QMLCom.CommonProgressBar {
                    objectName: "progressBar"
                    width: parent.width - percent.width - parent.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    from: 0
                    to: 1
                    value: root.progress
                }

                Text {
                    id: percent
                    objectName: "progressText"
                    width: 44
                    horizontalAlignment: Text.AlignRight
                    text: root.percent
                    color: "#FF61667A"
                    font.pixelSize: 14
                    font.family: "Roboto"
                }
            }

            // A run that never reports can still be stopped: Cancel ends it with the page.
            Row {
                anchors.right: parent.right
                spacing: 12

                QMLCom.CommonRadiusTextButton {
                    objectName: "stopButton"
                    height: 36
                    radius: 6
                    padding: 20
                    topPadding: 0
                    bottomPadding: 0
                    font.family: "思源黑体 CN Medium"
                    font.pixelSize: 14
                    normalBackgroundColor: "white"
                    normalBorderColor: "#FFD4D7E2"
                    normalTextColor: "#FF61667A"
                    text: qsTranslate("ui", "Cancel")
                    onClicked: root.close("destroy")
                }

                QMLCom.CommonRadiusTextButton {
                    objectName: "pauseButton"
                    height: 36
                    radius: 6
                    padding: 20
                    topPadding: 0
                    bottomPadding: 0
                    font.family: "思源黑体 CN Medium"
                    font.pixelSize: 14
                    normalBackgroundColor: "white"
                    normalBorderColor: "#FFD4D7E2"
                    normalTextColor: "#FF61667A"
                    text: root.paused ? qsTranslate("ui", "Resume") : qsTranslate("ui", "Pause")
                    onClicked: {
                        if (root.paused)
                            repairGameObject.resumeRepair()
                        else
                            repairGameObject.pauseRepair()
                    }
                }
            }
        }
    }

    Component {
        id: finishPage

        Column {
            objectName: "finishPage"
            width: 352
            spacing: 20

            Text {
                objectName: "messageText"
                width: parent.width
                wrapMode: Text.Wrap
                text: root.message
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
            }

            QMLCom.CommonRadiusTextButton {
                objectName: "okButton"
                anchors.right: parent.right
                height: 36
                radius: 6
                padding: 20
                topPadding: 0
                bottomPadding: 0
                font.family: "思源黑体 CN Medium"
                font.pixelSize: 14
                normalBackgroundColor: "#FF77B9D9"
                normalTextColor: "white"
                text: qsTranslate("ui", "OK")
                onClicked: root.close("destroy")
            }
        }
    }

    Component {
        id: retryPage

        Column {
            objectName: "retryPage"
            width: 352
            spacing: 20

            Text {
                objectName: "messageText"
                width: parent.width
                wrapMode: Text.Wrap
                text: root.message
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
            }

            Row {
                anchors.right: parent.right
                spacing: 12

                QMLCom.CommonRadiusTextButton {
                    objectName: "cancelButton"
                    height: 36
                    radius: 6
                    padding: 20
                    topPadding: 0
                    bottomPadding: 0
                    font.family: "思源黑体 CN Medium"
                    font.pixelSize: 14
                    normalBackgroundColor: "white"
                    normalBorderColor: "#FFD4D7E2"
                    normalTextColor: "#FF61667A"
                    text: qsTranslate("ui", "Cancel")
                    onClicked: root.close("destroy")
                }

                QMLCom.CommonRadiusTextButton {
                    objectName: "retryButton"
                    height: 36
                    radius: 6
                    padding: 20
                    topPadding: 0
                    bottomPadding: 0
                    font.family: "思源黑体 CN Medium"
                    font.pixelSize: 14
                    normalBackgroundColor: "#FF77B9D9"
                    normalTextColor: "white"
                    text: qsTranslate("ui", "Retry")
                    onClicked: root.close("retry")
                }
            }
        }
    }
}

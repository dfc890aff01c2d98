import QtQuick 2.15
import QtQuick.Controls 2.15
import com.ui 1.0
import "../Common" as QMLCom

// The launcher's self-update: the page follows updateObject.updateStep. Downloading and
// checking run without a way out; a failure offers "Exit" or "Retry" (a new download of
// the same package), success offers "OK", which restarts through the bootstrapper.
Rectangle {
    id: root
    objectName: "startUpdate"

    signal closeDialog()

    // What follows the closing animation: "quit", "retry" or "restart".
    property string afterClose: ""

    width: 400
    height: pageLoader.y + pageLoader.height + 20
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
        id: showAnimation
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
            root.closeDialog()
            if (action === "quit")
                settingModel.onQuitApp()
            else if (action === "retry")
                mainView.beginToUpdate()
            else if (action === "restart")
                updateObject.beginToRestart()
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
        lineHeightMode: Text.FixedHeight
        lineHeight: 24
        verticalAlignment: Text.AlignVCenter
        text: qsTranslate("ui", "Software Update")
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
            switch (updateObject.updateStep) {
            case UpdateStep.Downloading: return downloadingPage
            case UpdateStep.Verifying: return verifyingPage
            case UpdateStep.Retry: return retryPage
            case UpdateStep.Finish: return finishPage
            }
            return downloadingPage
        }
    }

    Component {
        id: downloadingPage

        Column {
            objectName: "downloadingPage"
            width: 352
            spacing: 10

            Item {
                width: parent.width
                height: 20

                Text {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTranslate("ui", "Updating")
                    color: "#FF61667A"
                    font.pixelSize: 14
                    font.family: "思源黑体 CN Medium"
                }

                Text {
                    objectName: "progressText"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: updateObject.progressText
                    color: "#FF61667A"
                    font.pixelSize: 14
                    font.family: "Roboto Medium"
                }
            }

            QMLCom.CommonProgressBar {
                objectName: "progressBar"
                width: parent.width
                from: 0
                to: 1
                value: updateObject.progressValue
            }

            Item {
                width: parent.width
                height: 16

                Text {
                    objectName: "speedText"
                    anchors.left: parent.left
                    text: updateObject.speedText
                    color: "#FF9A9FB3"
                    font.pixelSize: 12
                    font.family: "Roboto"
                }

                Text {
                    objectName: "bytesText"
                    anchors.right: parent.right
                    text: updateObject.downloadBytesText
                    color: "#FF9A9FB3"
                    font.pixelSize: 12
                    font.family: "Roboto"
                }
            }
        }
    }

    Component {
        id: verifyingPage

        Column {
            objectName: "verifyingPage"
            width: 352
            spacing: 10

            Item {
                width: parent.width
                height: 20

                Text {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTranslate("ui", "Checking Resources Prompt")
                    color: "#FF61667A"
                    font.pixelSize: 14
                    font.family: "思源黑体 CN Medium"
                }

                Text {
                    objectName: "progressText"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: updateObject.progressText
                    color: "#FF61667A"
                    font.pixelSize: 14
                    font.family: "Roboto Medium"
                }
            }

            QMLCom.CommonProgressBar {
                objectName: "progressBar"
                width: parent.width
                from: 0
                to: 1
                value: updateObject.progressValue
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
                objectName: "message"
                width: parent.width
                wrapMode: Text.Wrap
                text: updateObject.contentMsgText
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
            }

            Row {
                anchors.right: parent.right
                spacing: 12

                QMLCom.CommonRadiusTextButton {
                    objectName: "exitButton"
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
                    text: qsTranslate("ui", "Exit")
                    onClicked: root.close("quit")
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

    Component {
        id: finishPage

        Column {
            objectName: "finishPage"
            width: 352
            spacing: 20

            Text {
                objectName: "message"
                width: parent.width
                wrapMode: Text.Wrap
                text: updateObject.contentMsgText
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
            }

            Row {
                anchors.right: parent.right

                QMLCom.CommonRadiusTextButton {
                    objectName: "okButton"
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
                    onClicked: root.close("restart")
                }
            }
        }
    }
}

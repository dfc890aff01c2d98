import QtQuick 2.15
import QtQuick.Window 2.15
import "../Common/WindowShown.js" as WindowShown
import "../Common" as QMLCom

// "Check For Game Updates": the page follows gameUpdateObject.uiStatus. The checking page
// starts the check one second after it appears; the result pages offer what the result
// allows.
Rectangle {
    id: root
    objectName: "gameUpdateDialog"

    signal closeDialog()

    // Values of GameUpdateStatus::Type.
    readonly property int statusChecking: 0
    readonly property int statusMinimalPackageBroken: 1
    readonly property int statusNoUpdate: 2
    readonly property int statusMinimalPackageUpdateAvailable: 3
    readonly property int statusPatchUpdateAvailable: 4
    readonly property int statusAllUpdateAvailable: 5
    readonly property int statusRetry: 6

    // What follows the closing animation: "", "update" or "retry".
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
            if (action === "update")
                mainView.updateGame()
            else if (action === "retry")
                mainView.checkUpdateByUser()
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
        text: qsTranslate("ui", "Check For Game Updates")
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
            switch (gameUpdateObject.uiStatus) {
            case root.statusChecking: return checkingPage
            case root.statusMinimalPackageBroken:
            case root.statusNoUpdate: return resultPage
            case root.statusMinimalPackageUpdateAvailable:
            case root.statusPatchUpdateAvailable:
            case root.statusAllUpdateAvailable: return updatePage
            case root.statusRetry: return retryPage
            }
            return resultPage
        }
    }

    Component {
        id: checkingPage

        Item {
            objectName: "checkingPage"
            width: 352
            height: Math.max(busy.height, checkingText.height) + 16

            Image {
                id: busy
                objectName: "busyImage"
                width: 24
                height: 24
                source: "qrc:/img/image/blackloading.png"

                // Turns only while the window shows it.
                RotationAnimation on rotation {
                    running: WindowShown.shows(busy.Window.visibility, Qt.application.state)
                    from: 0
                    to: 360
                    duration: 1200
                    loops: Animation.Infinite
                }
            }

            Text {
                id: checkingText
                anchors.left: busy.right
                anchors.leftMargin: 8
                anchors.verticalCenter: busy.verticalCenter
                width: 320
                wrapMode: Text.Wrap
                text: gameUpdateObject.contentMsgText
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
            }

            // The check starts once the page has been seen for a moment.
            Timer {
                interval: 1000
                running: true
                repeat: false
                onTriggered: gameUpdateObject.checkGameUpdate()
            }
        }
    }

    Component {
        id: resultPage

        Column {
            objectName: "resultPage"
            width: 352
            spacing: 20

            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: gameUpdateObject.contentMsgText
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
            }

            Row {
                anchors.right: parent.right
                spacing: 12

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
                    onClicked: root.close("")
                }
            }
        }
    }

    Component {
        id: updatePage

        Column {
            objectName: "updatePage"
            width: 352
            spacing: 20

            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: gameUpdateObject.contentMsgText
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
                    onClicked: root.close("")
                }

                QMLCom.CommonRadiusTextButton {
                    objectName: "downloadButton"
                    height: 36
                    radius: 6
                    padding: 20
                    topPadding: 0
                    bottomPadding: 0
                    font.family: "思源黑体 CN Medium"
                    font.pixelSize: 14
                    normalBackgroundColor: "#FF77B9D9"
                    normalTextColor: "white"
                    text: qsTranslate("ui", "Game Download Now")
                    onClicked: root.close("update")
                }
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
                width: parent.width
                wrapMode: Text.Wrap
                text: gameUpdateObject.contentMsgText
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
                    onClicked: root.close("")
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

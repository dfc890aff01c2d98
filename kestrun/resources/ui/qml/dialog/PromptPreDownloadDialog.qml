import QtQuick 2.15
import "../Common" as QMLCom

// The space question before a pre-download starts: needed against available space. Bound
// to preDownload.promptSpaceDialog; the main page shows it in its modal layer while the
// dialog's showDialog is true.
Rectangle {
    id: root
    objectName: "promptPreDownloadDialogPage"

    readonly property var dialog: preDownload.promptSpaceDialog

    width: content.width + 48
    height: content.height + 136
    color: "#FFF6F6FB"
    radius: 8
    border.width: 1
    border.color: "#40B8BDD0"
    opacity: 0
    scale: 0.8

    // Plays each time the page becomes visible, from the start.
    onVisibleChanged: {
        if (visible)
            showAnimation.restart()
    }
    Component.onCompleted: {
        if (visible)
            showAnimation.restart()
    }

    ParallelAnimation {
        id: showAnimation
        objectName: "showAnimation"
        NumberAnimation { target: root; property: "opacity"; from: 0; to: 1; duration: 100 }
        NumberAnimation { target: root; property: "scale"; from: 0.8; to: 1; duration: 100 }
    }

    ParallelAnimation {
        id: closeAnimation
        NumberAnimation { target: root; property: "opacity"; from: 1; to: 0; duration: 100 }
        NumberAnimation { target: root; property: "scale"; from: 1; to: 0.8; duration: 100 }
        onFinished: {
            if (root.dialog)
                root.dialog.onRejected()
        }
    }

    Image {
        id: icon
        x: 24
        y: 22
        width: 20
        height: 20
        source: "qrc:/img/image/dialog_icon.png"
    }

    Text {
        id: title
        objectName: "title"
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.verticalCenter: icon.verticalCenter
        text: qsTranslate("ui", "Confirm Download: Pre-Download Pack")
        color: "#FF61667A"
        font.pixelSize: 16
        font.family: "思源黑体 CN Bold"
        font.bold: true
    }

    QMLCom.CommonButton {
        id: closeButton
        objectName: "closeButton"
        width: 20
        height: 20
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 10
        backImageNormal: "qrc:/img/image/setting_close.png"
        backImageHover: "qrc:/img/image/setting_close_hover.png"
        onClicked: {
            if (!closeAnimation.running)
                closeAnimation.start()
        }
    }

    Item {
        id: content
        objectName: "content"
        x: 24
        y: 60
        width: spaceBox.width
        height: tips.height + 8 + spaceBox.height

        Text {
            id: tips
            objectName: "tips"
            width: spaceBox.width
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: 20
            text: qsTranslate("ui", "Game Accessible During Pre-Download")
            color: "#FF61667A"
            font.pixelSize: 14
            font.family: "思源黑体 CN Medium"
        }

        Rectangle {
            id: spaceBox
            objectName: "spaceBox"
            anchors.top: tips.bottom
            anchors.topMargin: 8
            width: Math.max(availableLine.width + 36, title.width + 40, 352)
            height: needLine.height + availableLine.height + 12 * 2 + 8
            radius: 6
            border.width: 1
            border.color: "#26B8BDD0"
            color: "#73FFFFFF"

            Text {
                id: needLine
                objectName: "needLine"
                x: 12
                y: 12
                text: qsTranslate("ui", "Required Space") + "：" + (root.dialog ? root.dialog.diskNeedSpace : "")
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
            }

            Row {
                id: availableLine
                objectName: "availableLine"
                x: 12
                anchors.top: needLine.bottom
                anchors.topMargin: 8

                Text {
                    text: qsTranslate("ui", "Available Space") + "："
                    color: "#FF61667A"
                    font.pixelSize: 14
                    font.family: "思源黑体 CN Medium"
                }
                Text {
                    objectName: "availableValue"
                    text: root.dialog ? root.dialog.diskAvailableSpace : ""
                    color: "#F67F62"
                    font.pixelSize: 14
                    font.family: "思源黑体 CN Medium"
                }
                Text {
                    objectName: "insufficientLabel"
                    visible: root.dialog ? !root.dialog.isEnough : false
                    text: "(" + qsTranslate("ui", "Insufficient Storage Space") + ")"
                    color: "#F67F62"
                    font.pixelSize: 14
                    font.family: "思源黑体 CN Medium"
                }
            }
        }
    }

    QMLCom.CommonRadiusTextButton {
        id: okButton
        objectName: "okButton"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.top: content.bottom
        anchors.topMargin: 20
        height: 36
        radius: 6
        padding: 20
        topPadding: 0
        bottomPadding: 0
        font.family: "思源黑体 CN Medium"
        font.pixelSize: 14
        normalBackgroundColor: "#FF77B9D9"
        hoverBackgroundColor: "#8BC4DF"
        pressedBackgroundColor: "#659DB8"
        disabledBackgroundColor: "#BED5E0"
        normalTextColor: "white"
        text: qsTranslate("ui", "OK")
        enabled: root.dialog ? root.dialog.okBtnEnable : false
        onClicked: {
            if (root.dialog)
                root.dialog.onAccepted()
        }
    }

    QMLCom.CommonRadiusTextButton {
        id: cancelButton
        objectName: "cancelButton"
        anchors.right: okButton.left
        anchors.rightMargin: 12
        anchors.verticalCenter: okButton.verticalCenter
        height: 36
        radius: 6
        padding: 20
        topPadding: 0
        bottomPadding: 0
        font.family: "思源黑体 CN Medium"
        font.pixelSize: 14
        normalBackgroundColor: "white"
        normalBorderColor: "#40B8BDD0"
        normalTextColor: "#FF8A8EA2"
        text: qsTranslate("ui", "Cancel")
        onClicked: {
            if (root.dialog)
                root.dialog.onRejected()
        }
    }
}

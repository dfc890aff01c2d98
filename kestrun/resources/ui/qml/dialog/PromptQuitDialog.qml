import QtQuick 2.15
import "../Common" as QMLCom

// The close question: minimise to the tray or close the launcher, and whether to ask again.
// Bound to mainViewQuit; the main page shows it on its own layer while showDialog is true.
// There is no cancel button: the close button is the only way to refuse.
Rectangle {
    id: root
    objectName: "promptQuitDialogPage"

    width: 460
    height: content.height + 100
    color: "#FFF6F6FB"
    radius: 8
    border.width: 1
    border.color: "#40B8BDD0"
    opacity: 0
    scale: 0.8

    // Plays when the page is made and each time it becomes visible.
    Component.onCompleted: showAnimation.restart()
    onVisibleChanged: {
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
        onFinished: mainViewQuit.onRejected()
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
        text: qsTranslate("ui", "Close Launcher")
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
        y: 44
        width: 412
        height: 16 + tips.height + 8 + choiceBox.height

        Text {
            id: tips
            objectName: "tips"
            y: 16
            width: parent.width
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: 20
            text: qsTranslate("ui", "Modify Minimize To System Tray")
            color: "#FF61667A"
            font.pixelSize: 14
            font.family: "思源黑体 CN Medium"
        }

        Rectangle {
            id: choiceBox
            objectName: "choiceBox"
            anchors.top: tips.bottom
            anchors.topMargin: 8
            width: parent.width
            height: 64
            radius: 6
            border.width: 1
            border.color: "#26B8BDD0"
            color: "#73FFFFFF"

            QMLCom.CommonButton {
                id: trayOption
                objectName: "trayOption"
                x: 12
                y: 10
                width: 16
                height: 16
                checkable: true
                checked: mainViewQuit.systrayQuit
                backImageNormal: "qrc:/img/image/checkbox_nor.png"
                backImageHover: "qrc:/img/image/checkbox_hover.png"
                backImageNormalChecked: "qrc:/img/image/checkbox_checked.png"
                onClicked: {
                    mainViewQuit.systrayQuit = true
                    checked = Qt.binding(function () { return mainViewQuit.systrayQuit })
                }
            }
            Text {
                x: 36
                anchors.verticalCenter: trayOption.verticalCenter
                text: qsTranslate("ui", "Minimize To System Tray")
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
            }

            QMLCom.CommonButton {
                id: closeOption
                objectName: "closeOption"
                x: 12
                y: 38
                width: 16
                height: 16
                checkable: true
                checked: !mainViewQuit.systrayQuit
                backImageNormal: "qrc:/img/image/checkbox_nor.png"
                backImageHover: "qrc:/img/image/checkbox_hover.png"
                backImageNormalChecked: "qrc:/img/image/checkbox_checked.png"
                onClicked: {
                    mainViewQuit.systrayQuit = false
                    checked = Qt.binding(function () { return !mainViewQuit.systrayQuit })
                }
            }
            Text {
                x: 36
                anchors.verticalCenter: closeOption.verticalCenter
                text: qsTranslate("ui", "Close Launcher")
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
            }
        }
    }

    QMLCom.CommonButton {
        id: remindBox
        objectName: "remindBox"
        x: 24
        width: 16
        height: 16
        anchors.verticalCenter: okButton.verticalCenter
        checkable: true
        checked: !mainViewQuit.remind
        backImageNormal: "qrc:/img/image/checkbox_nor.png"
        backImageHover: "qrc:/img/image/checkbox_hover.png"
        backImageNormalChecked: "qrc:/img/image/checkbox_checked.png"
        onClicked: {
            mainViewQuit.remind = !checked
            checked = Qt.binding(function () { return !mainViewQuit.remind })
        }
    }

    Text {
        objectName: "remindLabel"
        anchors.left: remindBox.right
        anchors.leftMargin: 8
        anchors.verticalCenter: remindBox.verticalCenter
        text: qsTranslate("ui", "Remind Me")
        color: "#FF61667A"
        font.pixelSize: 14
        font.family: "思源黑体 CN Medium"
    }

    QMLCom.CommonRadiusTextButton {
        id: okButton
        objectName: "okButton"
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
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
        onClicked: mainViewQuit.onAccepted()
    }
}

import QtQuick 2.15
import "../Common" as QMLCom

// The frame of the dialogs that bring their own body (promptHelper.qmlSource): title,
// close button, OK and cancel buttons and the optional "remind" check box.
Rectangle {
    id: root
    objectName: "promptHelperPage"

    signal closeDialog()

    width: body.width + 2 * 24
    height: body.height + 44 + 56
    color: "#FFF6F6FB"
    radius: 8
    border.width: 1
    border.color: "#40B8BDD0"
    opacity: 0
    scale: 0.8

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
            promptHelper.sigRejected()
            root.closeDialog()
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
        text: promptHelper.titleString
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

    Loader {
        id: body
        objectName: "body"
        x: 24
        y: 44
        source: promptHelper.qmlSource
    }

    QMLCom.CommonButton {
        id: remindBox
        objectName: "remindBox"
        width: 16
        height: 16
        x: 24
        anchors.verticalCenter: okButton.verticalCenter
        checkable: true
        visible: promptHelper.remindBtnShow
        checked: !promptHelper.remind
        backImageNormal: "qrc:/img/image/checkbox_nor.png"
        backImageHover: "qrc:/img/image/checkbox_hover.png"
        backImageNormalChecked: "qrc:/img/image/checkbox_checked.png"
        onClicked: {
            promptHelper.remind = !checked
            // Keep following the shared value after the click.
            checked = Qt.binding(function () { return !promptHelper.remind })
        }
    }

    Text {
        objectName: "remindLabel"
        anchors.left: remindBox.right
        anchors.leftMargin: 8
        anchors.verticalCenter: remindBox.verticalCenter
        visible: promptHelper.remindBtnShow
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
        normalTextColor: "white"
        text: promptHelper.okString
        visible: promptHelper.okBtnShow
        onClicked: {
            promptHelper.sigAccepted()
            root.closeDialog()
        }
    }

    QMLCom.CommonRadiusTextButton {
        id: cancelButton
        objectName: "cancelButton"
        anchors.right: okButton.visible ? okButton.left : parent.right
        anchors.rightMargin: okButton.visible ? 12 : 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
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
        text: promptHelper.cancelString
        visible: promptHelper.cancelBtnShow
        onClicked: {
            promptHelper.sigRejected()
            root.closeDialog()
        }
    }
}

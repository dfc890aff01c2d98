import QtQuick 2.15
import "../Common" as QMLCom

// The text prompt: title, content and up to two buttons; a button shows only while its
// text is not empty.
Rectangle {
    id: root
    objectName: "promptDialogPage"

    signal closeDialog()

    width: 400
    height: content.height + title.height + 20 + 16 + 88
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

    Text {
        id: content
        objectName: "content"
        x: 24
        anchors.top: title.bottom
        anchors.topMargin: 16
        width: 352
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: 20
        text: promptHelper.contentString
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
        visible: text !== ""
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
        visible: text !== ""
        onClicked: {
            promptHelper.sigRejected()
            root.closeDialog()
        }
    }
}

import QtQuick 2.15
import "../Common" as QMLCom

// The small "Notice" dialog over the settings page: a text, a primary button, "Cancel" and
// the close button. Every way out closes the dialog first (settingModel back to no
// component); the primary button then calls the model's slot named by `acceptSlot`.
Rectangle {
    id: root

    property string body: ""
    property string primaryText: ""
    property string acceptSlot: ""

    function closeNow() {
        settingModel.onModalComponentNaviTo()
    }

    width: 400
    height: content.y + content.height + 24 + 36 + 20
    color: "#FFF6F6FB"
    radius: 8
    border.width: 1
    border.color: "#40B8BDD0"
    opacity: 0
    scale: 0.8

    ParallelAnimation {
        running: true
        NumberAnimation { target: root; property: "opacity"; from: 0; to: 1; duration: 100 }
        NumberAnimation { target: root; property: "scale"; from: 0.8; to: 1; duration: 100 }
    }

    ParallelAnimation {
        id: closeAnimation
        NumberAnimation { target: root; property: "opacity"; from: 1; to: 0; duration: 100 }
        NumberAnimation { target: root; property: "scale"; from: 1; to: 0.8; duration: 100 }
        onFinished: root.closeNow()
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
        y: 20
        anchors.left: icon.right
        anchors.leftMargin: 8
        height: 24
        verticalAlignment: Text.AlignVCenter
        text: qsTranslate("ui", "Notice")
        color: "#FF61667A"
        font.pixelSize: 16
        font.family: "思源黑体 CN Bold"
        font.bold: true
    }

    QMLCom.CommonButton {
        objectName: "noticeCloseButton"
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
        objectName: "noticeText"
        x: 24
        anchors.top: title.bottom
        anchors.topMargin: 16
        width: 352
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: 20
        text: root.body
        color: "#FF61667A"
        font.pixelSize: 14
        font.family: "思源黑体 CN Medium"
    }

    SettingButton {
        id: primaryButton
        objectName: "noticePrimaryButton"
        primary: true
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        text: root.primaryText
        onClicked: {
            // Closing unloads this dialog at once: what runs after it is taken first.
            var model = settingModel
            var slot = root.acceptSlot
            model.onModalComponentNaviTo()
            if (slot !== "")
                model[slot]()
        }
    }

    SettingButton {
        objectName: "noticeCancelButton"
        anchors.right: primaryButton.left
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        text: qsTranslate("ui", "Cancel")
        onClicked: root.closeNow()
    }
}

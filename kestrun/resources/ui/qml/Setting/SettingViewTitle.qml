import QtQuick 2.15
import "../Common" as QMLCom

// The settings panel's title row: icon, "Settings" and the close button.
Item {
    id: root
    objectName: "settingViewTitle"

    signal closeWidget()

    height: 56

    Image {
        id: icon
        x: 24
        width: 24
        height: 24
        anchors.verticalCenter: parent.verticalCenter
        source: "qrc:/img/image/setting_title.png"
    }

    Text {
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: qsTranslate("ui", "Settings")
        color: "#FF61667A"
        font.pixelSize: 18
        font.family: "思源黑体 CN Bold"
        font.bold: true
    }

    QMLCom.CommonButton {
        objectName: "settingCloseButton"
        width: 20
        height: 20
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 10
        backImageNormal: "qrc:/img/image/setting_close.png"
        backImageHover: "qrc:/img/image/setting_close_hover.png"
        onClicked: root.closeWidget()
    }
}

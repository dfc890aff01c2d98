import QtQuick 2.15
import QtQuick.Controls 2.15

// The notice pop-up's page (notifyView): a panel with an icon, a title, a close button
// and a fixed body text. The window takes the panel's size.
Rectangle {
    id: root
    objectName: "notifyPage"
    width: panel.width
    height: panel.height
    color: "#333333"

    Rectangle {
        id: panel
        objectName: "notifyPanel"
        width: 360
        height: body.height + 68
        radius: 8
        color: "#FFF6F6FB"
        border.width: 1
        border.color: "#40B8BDD0"

        Image {
            id: icon
            objectName: "notifyIcon"
            x: 16
            y: 16
            width: 24
            height: 24
            source: "qrc:/img/image/dialog_icon.png"
        }

        Text {
            objectName: "notifyTitle"
            anchors.left: icon.right
            anchors.leftMargin: 8
            anchors.verticalCenter: icon.verticalCenter
            text: qsTranslate("ui", "Notice")
            color: "#333333"
            font.pixelSize: 16
            font.family: "思源黑体 CN Medium"
        }

        AbstractButton {
            id: closeButton
            objectName: "notifyClose"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: icon.verticalCenter
            width: 16
            height: 16
            hoverEnabled: true
            contentItem: Image {
                source: closeButton.hovered ? "qrc:/img/image/setting_close_hover.png"
                                            : "qrc:/img/image/setting_close.png"
            }
            onClicked: notifyView.setNotifyShow(false)
        }

        Text {
            id: body
            objectName: "notifyBody"
            x: 16
            y: 52
            width: 328
            height: Math.max(60, implicitHeight)
            wrapMode: Text.WordWrap
            text: "检查到有新版本，预计下载大小 800M ，是否立即开始下载？"
            color: "#666666"
            font.pixelSize: 14
            font.family: "思源黑体 CN Regular"
        }
    }
}

import QtQuick 2.15
import "../Common" as QMLCom

// A check box with its text and an optional badge; the whole row takes the click.
// `checked` follows the model; a click emits `toggled` and the page writes the model.
Item {
    id: root

    property bool checked: false
    property string text: ""
    property string badge: ""

    signal toggled()

    width: row.width
    height: 28

    Row {
        id: row
        height: parent.height
        spacing: 8

        QMLCom.CommonButton {
            id: box
            objectName: root.objectName + "Box"
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            checkable: true
            checked: root.checked
            backImageNormal: "qrc:/img/image/checkbox_nor.png"
            backImageHover: "qrc:/img/image/checkbox_hover.png"
            backImageNormalChecked: "qrc:/img/image/checkbox_checked.png"
            onClicked: {
                // The model decides: the box shows what it holds.
                checked = Qt.binding(function () { return root.checked })
                root.toggled()
            }
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            color: "#FF61667A"
            font.pixelSize: 14
            font.family: "思源黑体 CN Medium"

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.toggled()
            }
        }

        SettingBadge {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.badge !== ""
            text: root.badge
        }
    }
}

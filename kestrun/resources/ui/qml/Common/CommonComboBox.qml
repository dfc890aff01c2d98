import QtQuick 2.15
import QtQuick.Controls 2.15
import QtGraphicalEffects 1.0

// The drop-down list of the settings pages. The model offers a "text" role (or the
// box's textRole).
ComboBox {
    id: control

    property int comboxItemHeight: 28
    readonly property bool isExpand: popup.visible

    width: 220
    height: 32
    hoverEnabled: true

    background: Rectangle {
        color: "white"
        radius: 6
        border.width: 1
        border.color: control.hovered ? "#FF77B9D9" : "white"
    }

    delegate: ItemDelegate {
        width: control.width - 16
        height: control.comboxItemHeight
        padding: 0
        hoverEnabled: true
        highlighted: control.highlightedIndex === index

        background: Rectangle {
            radius: 6
            color: parent.hovered ? "#FFF6F6FB" : "#FFFFFF"
        }

        contentItem: Text {
            text: {
                var role = control.textRole !== "" ? control.textRole : "text"
                if (!Array.isArray(control.model))
                    return model[role]
                return typeof modelData === "object" && modelData !== null ? modelData[role] : modelData
            }
            color: "#FF61667A"
            font: control.font
            elide: Text.ElideRight
            leftPadding: 8
            rightPadding: 32
            verticalAlignment: Text.AlignVCenter
        }

        Image {
            width: 16
            height: 16
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/img/image/combo_checked.png"
            visible: control.currentIndex === index
        }
    }

    indicator: Image {
        width: 12
        height: 12
        x: control.width - width - 16
        y: (control.height - height) / 2
        source: control.popup.visible ? "qrc:/img/image/check_arrow_on.png"
                                      : "qrc:/img/image/check_arrow_down.png"
    }

    contentItem: Text {
        text: control.displayText
        leftPadding: 16
        rightPadding: 36
        color: "#FF61667A"
        font: control.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    popup: Popup {
        readonly property int rows: control.count

        y: control.height + 4
        width: control.width
        padding: 8
        height: rows > 3 ? 140 : rows * control.comboxItemHeight + (rows - 1) * 4 + 16

        contentItem: ListView {
            spacing: 4
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }

        background: Item {
            Rectangle {
                id: popupBackground
                anchors.fill: parent
                radius: 6
                color: "white"
            }

            DropShadow {
                anchors.fill: popupBackground
                source: popupBackground
                radius: 6
                samples: 9
                verticalOffset: 2
                color: "#1A000000"
            }
        }
    }
}

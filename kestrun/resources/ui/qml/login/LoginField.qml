import QtQuick 2.15
import QtQuick.Controls 2.15

// One input line of the login panel: 312 x 36, room on the right for a button, and a
// 1 px border while hovered or focused.
TextField {
    id: control

    width: 312
    height: 36
    leftPadding: 16
    rightPadding: 68
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    hoverEnabled: true
    selectByMouse: true
    font.pixelSize: 14
    font.family: "思源黑体 CN Medium"
    color: "#61667A"
    placeholderTextColor: "#61667A"
    selectionColor: "#4077B9D9"
    selectedTextColor: "#61667A"

    background: Rectangle {
        radius: 6
        color: "white"
        border.width: control.hovered || control.activeFocus ? 1 : 0
        border.color: "#77B9D9"
    }
}

import QtQuick 2.15

// The heading of one section of the settings page.
Text {
    height: 56
    verticalAlignment: Text.AlignVCenter
    color: "#FF61667A"
    font.pixelSize: 16
    font.family: "思源黑体 CN Bold"
    font.bold: true
}

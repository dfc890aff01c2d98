import QtQuick 2.15

// The heading of a group of options inside a section.
Text {
    height: 32
    verticalAlignment: Text.AlignVCenter
    color: "#FF8A8EA2"
    font.pixelSize: 14
    font.family: "思源黑体 CN Medium"
}

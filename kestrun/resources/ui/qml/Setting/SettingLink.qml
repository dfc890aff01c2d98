import QtQuick 2.15

// A text link: underlined while the pointer is over it.
Text {
    id: root

    signal clicked()

    color: area.containsMouse ? "#FF4A97BD" : "#FF77B9D9"
    font.pixelSize: 14
    font.family: "思源黑体 CN Medium"
    font.underline: area.containsMouse
    textFormat: Text.PlainText

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}

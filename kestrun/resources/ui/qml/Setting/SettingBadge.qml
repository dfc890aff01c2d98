import QtQuick 2.15

// A small tag beside an option ("Recommended", "New Version Available").
Rectangle {
    property alias text: label.text

    width: label.implicitWidth + 12
    height: 20
    radius: 4
    color: "#2677B9D9"

    Text {
        id: label
        anchors.centerIn: parent
        color: "#FF4A97BD"
        font.pixelSize: 12
        font.family: "思源黑体 CN Medium"
    }
}

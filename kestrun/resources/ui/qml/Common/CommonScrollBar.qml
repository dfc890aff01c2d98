import QtQuick 2.15
import QtQuick.Controls 2.15

// A thin scroll bar that shows while hovered or dragged and fades out after a pause.
ScrollBar {
    id: control

    property int scrollWidth: 5

    hoverEnabled: true
    active: hovered || pressed
    policy: ScrollBar.AsNeeded

    contentItem: Rectangle {
        implicitWidth: control.scrollWidth
        implicitHeight: control.scrollWidth
        radius: width / 2
        color: "#1AFFFFFF"
        opacity: 0
    }

    states: State {
        name: "active"
        when: control.active && control.size < 1.0
        PropertyChanges { target: control.contentItem; opacity: 0.75 }
    }

    transitions: Transition {
        from: "active"
        SequentialAnimation {
            PauseAnimation { duration: 450 }
            NumberAnimation { target: control.contentItem; duration: 200; property: "opacity"; to: 0.0 }
        }
    }
}

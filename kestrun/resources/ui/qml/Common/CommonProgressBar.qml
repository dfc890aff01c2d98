import QtQuick 2.15
import QtQuick.Controls 2.15

// A rounded progress bar whose filled part runs in a blue gradient.
ProgressBar {
    id: control

    implicitWidth: 200
    implicitHeight: 6
    padding: 1

    background: Rectangle {
        color: "#73B8BDD0"
        radius: height / 2
    }

    contentItem: Item {
        Rectangle {
            id: track
            anchors.fill: parent
            color: "#33B8BDD0"
            radius: height / 2

            Rectangle {
                width: control.visualPosition * track.width
                height: track.height
                radius: height / 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: "#6090B7" }
                    GradientStop { position: 0.9; color: "#93DEEE" }
                }

                Behavior on width {
                    NumberAnimation { duration: 200 }
                }
            }
        }
    }
}

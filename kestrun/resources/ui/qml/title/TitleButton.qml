import QtQuick 2.15
import QtQuick.Controls 2.15

// A window button of the title bar: 24 x 24, drawn by its normal picture, and by its hover
// picture while the pointer is over it; dimmed while disabled.
AbstractButton {
    id: control

    property string normalImage: ""
    property string hoverImage: normalImage

    width: 24
    height: 24
    hoverEnabled: true
    opacity: enabled ? 1.0 : 0.4

    contentItem: Image {
        source: control.hovered ? control.hoverImage : control.normalImage
        sourceSize.width: 24
        sourceSize.height: 24
    }
}

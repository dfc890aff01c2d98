import QtQuick 2.15
import QtGraphicalEffects 1.0

// A picture with rounded corners of radius.
Item {
    id: root

    property string cacheSource
    property int radius
    property var status: image.status
    property bool crop: false
    property bool mipmap: false
    // The size the picture is decoded at (the natural size when not set).
    property alias sourceSize: image.sourceSize

    CommonImage {
        id: image
        anchors.fill: parent
        visible: false
        cacheSource: root.cacheSource
        imageCrop: root.crop
        mipmap: root.mipmap
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: root.radius
        antialiasing: true
        visible: false
    }

    OpacityMask {
        anchors.fill: parent
        source: image
        maskSource: mask
        visible: image.status === Image.Ready
    }
}

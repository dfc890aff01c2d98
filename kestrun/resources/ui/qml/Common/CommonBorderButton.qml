import QtQuick 2.15
import QtQuick.Controls 2.15

// A button drawn by nine-patch pictures that keep sharp edges at any scale.
Button {
    id: control

    property string backImageNormal: ""
    property string backImageHover: backImageNormal
    property string backImagePressed: backImageHover
    property string backImageNormalChecked: backImageHover
    property string backImageHoverChecked: backImageNormalChecked
    property string backImagePressedChecked: backImageHoverChecked
    property string backImageDisabled: backImageNormal

    property string normalTextColor: "white"
    property string hoverTextColor: normalTextColor
    property string pressedTextColor: hoverTextColor
    property string disabledTextColor: normalTextColor
    property string checkedNomalTextColor: normalTextColor
    property string checkedHoverTextColor: checkedNomalTextColor
    property string checkedPressedTextColor: checkedHoverTextColor
    property string checkedDisabledTextColor: checkedNomalTextColor

    property int textVerticalAlignment: Text.AlignVCenter
    property int textHorizontalAlignment: Text.AlignHCenter
    property int elide: Text.ElideNone
    property int elideWidth: width
    property int imageRotation: 0

    property real imageScale: 1
    property int imageTransformOrigin: Item.TopLeft
    property int imageLeftBorder: 0
    property int imageTopBorder: 0
    property int imageRightBorder: 0
    property int imageBottomBorder: 0

    readonly property string currentImage: {
        if (!enabled)
            return backImageDisabled
        if (!(checkable && checked)) {
            if (!hovered)
                return backImageNormal
            if (!pressed)
                return backImageHover !== "" ? backImageHover : backImageNormal
            return backImagePressed !== "" ? backImagePressed : backImageNormal
        }
        if (!hovered)
            return backImageNormalChecked
        if (!pressed)
            return backImageHoverChecked !== "" ? backImageHoverChecked : backImageNormalChecked
        return backImagePressedChecked !== "" ? backImagePressedChecked : backImageNormalChecked
    }

    readonly property string currentTextColor: {
        if (!enabled)
            return checked ? checkedDisabledTextColor : disabledTextColor
        if (pressed)
            return checked ? checkedPressedTextColor : pressedTextColor
        if (hovered)
            return checked ? checkedHoverTextColor : hoverTextColor
        return checked ? checkedNomalTextColor : normalTextColor
    }

    hoverEnabled: true
    padding: 0

    background: CommonBorderImage {
        width: control.width / control.imageScale
        height: control.height / control.imageScale
        border.left: control.imageLeftBorder / control.imageScale
        border.top: control.imageTopBorder / control.imageScale
        border.right: control.imageRightBorder / control.imageScale
        border.bottom: control.imageBottomBorder / control.imageScale
        scale: control.imageScale
        transformOrigin: control.imageTransformOrigin
        rotation: control.imageRotation
        cacheSource: control.currentImage
    }

    // The label keeps its own width (elideWidth) whatever room the button gives it.
    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight

        Text {
            id: label
            objectName: "label"
            width: control.elideWidth
            height: parent.height
            text: control.text
            font: control.font
            color: control.currentTextColor
            elide: control.elide
            verticalAlignment: control.textVerticalAlignment
            horizontalAlignment: control.textHorizontalAlignment
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.PointingHandCursor
    }
}

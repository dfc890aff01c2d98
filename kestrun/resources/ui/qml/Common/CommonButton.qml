import QtQuick 2.15
import QtQuick.Controls 2.15

// A button drawn by pictures, one per state, with a text label.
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

    // The picture for the current state; a pressed button whose pointer left it shows its
    // normal picture.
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

    background: CommonImage {
        cacheSource: control.currentImage
        rotation: control.imageRotation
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

import QtQuick 2.15
import QtQuick.Controls 2.15

// A text button on a rounded, coloured background with a border; optionally a horizontal
// two-colour gradient instead of the state colours.
AbstractButton {
    id: control

    property int textVerticalAlignment: Text.AlignVCenter
    property int textHorizontalAlignment: Text.AlignHCenter
    property int elide: Text.ElideNone
    property int radius: 0
    property int borderWidth: 1

    property string normalTextColor: "white"
    property string hoverTextColor: normalTextColor
    property string pressedTextColor: hoverTextColor
    property string disabledTextColor: normalTextColor
    property string checkedNomalTextColor: normalTextColor
    property string checkedHoverTextColor: checkedNomalTextColor
    property string checkedPressedTextColor: checkedHoverTextColor
    property string checkedDisabledTextColor: checkedNomalTextColor

    property string normalBackgroundColor: "transparent"
    property string hoverBackgroundColor: normalBackgroundColor
    property string pressedBackgroundColor: hoverBackgroundColor
    property string disabledBackgroundColor: normalBackgroundColor
    property string checkedNormalBackgroundColor: normalBackgroundColor
    property string checkedHoverBackgroundColor: checkedNormalBackgroundColor
    property string checkedPressedBackgroundColor: checkedHoverBackgroundColor
    property string checkedDisabledBackgroundColor: checkedNormalBackgroundColor

    property string normalBorderColor: "transparent"
    property string hoverBorderColor: normalBorderColor
    property string pressedBorderColor: hoverBorderColor
    property string disabledBorderColor: normalBorderColor
    property string checkedNormalBorderColor: normalBorderColor
    property string checkedHoverBorderColor: checkedNormalBorderColor
    property string checkedPressedBorderColor: checkedHoverBorderColor
    property string checkedDisabledBorderColor: checkedNormalBorderColor

    property var gradients: ["transparent", "transparent"]

    readonly property bool useGradient: gradients[0] !== "transparent" || gradients[1] !== "transparent"

    // "disabled", "pressed", "hovered" or "normal": the first that holds wins.
    readonly property string visualState: !enabled ? "disabled" : pressed ? "pressed" : hovered ? "hovered" : "normal"

    readonly property string currentTextColor: {
        switch (visualState) {
        case "disabled": return checked ? checkedDisabledTextColor : disabledTextColor
        case "pressed": return checked ? checkedPressedTextColor : pressedTextColor
        case "hovered": return checked ? checkedHoverTextColor : hoverTextColor
        }
        return checked ? checkedNomalTextColor : normalTextColor
    }
    readonly property string currentBackgroundColor: {
        switch (visualState) {
        case "disabled": return checked ? checkedDisabledBackgroundColor : disabledBackgroundColor
        case "pressed": return checked ? checkedPressedBackgroundColor : pressedBackgroundColor
        case "hovered": return checked ? checkedHoverBackgroundColor : hoverBackgroundColor
        }
        return checked ? checkedNormalBackgroundColor : normalBackgroundColor
    }
    readonly property string currentBorderColor: {
        switch (visualState) {
        case "disabled": return checked ? checkedDisabledBorderColor : disabledBorderColor
        case "pressed": return checked ? checkedPressedBorderColor : pressedBorderColor
        case "hovered": return checked ? checkedHoverBorderColor : hoverBorderColor
        }
        return checked ? checkedNormalBorderColor : normalBorderColor
    }

    signal entered()
    signal exited()

    hoverEnabled: true
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    background: Rectangle {
        radius: control.radius
        border.width: control.borderWidth
        border.color: control.currentBorderColor
        color: control.useGradient ? "transparent" : control.currentBackgroundColor
        gradient: control.useGradient ? gradientFill : null

        Gradient {
            id: gradientFill
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: control.gradients[0] }
            GradientStop { position: 1.0; color: control.gradients[1] }
        }
    }

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.currentTextColor
        elide: control.elide
        verticalAlignment: control.textVerticalAlignment
        horizontalAlignment: control.textHorizontalAlignment
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: control.entered()
        onExited: control.exited()
    }
}

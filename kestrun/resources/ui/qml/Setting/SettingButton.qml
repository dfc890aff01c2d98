import QtQuick 2.15
import "../Common" as QMLCom

// The buttons of the settings page and its dialogs: filled (primary) or white with a border.
QMLCom.CommonRadiusTextButton {
    property bool primary: false

    height: 36
    radius: 6
    padding: 20
    topPadding: 0
    bottomPadding: 0
    font.family: "思源黑体 CN Medium"
    font.pixelSize: 14
    normalBackgroundColor: primary ? "#FF77B9D9" : "white"
    hoverBackgroundColor: primary ? "#8BC4DF" : "#FFF6F6FB"
    pressedBackgroundColor: primary ? "#659DB8" : "#FFEDEEF3"
    disabledBackgroundColor: primary ? "#BED5E0" : "white"
    normalBorderColor: primary ? "transparent" : "#40B8BDD0"
    normalTextColor: primary ? "white" : "#FF8A8EA2"
}

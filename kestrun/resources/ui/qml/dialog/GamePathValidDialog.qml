import QtQuick 2.15
import "../Setting"

// Over the settings page: the chosen game directory holds characters the game cannot
// take; "Reselect Directory" asks again.
SettingNoticeDialog {
    objectName: "gamePathValidDialog"
    body: qsTranslate("ui", "Game Directory Exist Special Char")
    primaryText: qsTranslate("ui", "Reselect Directory")
    acceptSlot: "onSelectedPath"
}

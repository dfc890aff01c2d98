import QtQuick 2.15
import "../Setting"

// Over the settings page: the new language takes effect after a restart; "Restarting Now"
// restarts the launcher through the bootstrapper, "Cancel" keeps it running.
SettingNoticeDialog {
    objectName: "restartDialog"
    body: qsTranslate("ui", "Restarting Notice")
    primaryText: qsTranslate("ui", "Restarting Now")
    acceptSlot: "onSaveSettingsAfterRestart"
}

import QtQuick 2.15
import "../Common" as QMLCom

// Section "Preferences": start with the system and what closing the window does (only
// where the install may be changed), and the interface language.
Column {
    id: root
    objectName: "settingPreference"

    // While the language list is open the page does not scroll under it.
    readonly property bool popupOpen: languageBox.isExpand

    spacing: 4

    SettingSectionTitle {
        text: qsTranslate("ui", "Preferences")
    }

    Column {
        objectName: "startupGroup"
        visible: settingModel.gamePathEditable
        spacing: 4

        SettingGroupTitle {
            text: qsTranslate("ui", "Startup Settings")
        }

        SettingOption {
            objectName: "autoStartOption"
            text: qsTranslate("ui", "Auto-Start On Boot")
            badge: qsTranslate("ui", "Recommended")
            checked: settingModel.autoSetupOnBoot
            onToggled: settingModel.autoSetupOnBoot = !settingModel.autoSetupOnBoot
        }
    }

    Column {
        objectName: "closeGroup"
        visible: settingModel.gamePathEditable
        spacing: 4
        topPadding: 8

        SettingGroupTitle {
            text: qsTranslate("ui", "Close Window Settings")
        }

        SettingOption {
            objectName: "trayOption"
            text: qsTranslate("ui", "Minimize To System Tray")
            badge: qsTranslate("ui", "Recommended")
            checked: settingModel.systrayQuit
            onToggled: settingModel.systrayQuit = true
        }

        SettingOption {
            objectName: "quitOption"
            text: qsTranslate("ui", "Close Launcher")
            checked: !settingModel.systrayQuit
            onToggled: settingModel.systrayQuit = false
        }
    }

    Column {
        objectName: "languageGroup"
        spacing: 4
        topPadding: 8

        SettingGroupTitle {
            text: qsTranslate("ui", "Display Language")
        }

        QMLCom.CommonComboBox {
            id: languageBox
            objectName: "languageBox"
            width: 240
            font.pixelSize: 14
            font.family: "思源黑体 CN Medium"
            model: languageModel
            textRole: "text"
            valueRole: "value"
            Component.onCompleted: currentIndex = indexOfValue(settingModel.currentLanguage)
            onActivated: settingModel.currentLanguage = currentValue
        }
    }
}

import QtQuick 2.15

// Section "Software Update": the launcher's version, whether a new one waits, the update
// check and the log upload.
Column {
    id: root
    objectName: "settingUpdate"

    spacing: 4

    SettingSectionTitle {
        text: qsTranslate("ui", "Software Update")
    }

    Row {
        height: 32
        spacing: 8

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTranslate("ui", "Current Launcher Version")
            color: "#FF8A8EA2"
            font.pixelSize: 14
            font.family: "思源黑体 CN Medium"
        }

        Text {
            objectName: "currentVersionText"
            anchors.verticalCenter: parent.verticalCenter
            text: settingModel.currentVersion
            color: "#FF61667A"
            font.pixelSize: 14
            font.family: "Roboto"
        }

        SettingBadge {
            objectName: "newVersionBadge"
            anchors.verticalCenter: parent.verticalCenter
            visible: settingModel.existNewVersion
            text: qsTranslate("ui", "New Version Available")
        }
    }

    Row {
        spacing: 12
        topPadding: 8

        SettingButton {
            objectName: "checkUpdateButton"
            primary: true
            text: qsTranslate("ui", "Check For Updates")
            onClicked: settingModel.checkUpdateInfo(true, true)
        }

        SettingButton {
            objectName: "uploadLogsButton"
            text: qsTranslate("ui", "Upload Logs")
            onClicked: settingModel.onUploadlog()
        }

        // Kept for a later release; never shown.
        SettingButton {
            objectName: "versionRepairButton"
            visible: false
            text: qsTranslate("ui", "Version Repair")
        }
    }
}

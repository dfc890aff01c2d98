import QtQuick 2.15
import QtQuick.Controls 2.15

// Section "Startup Params": extra arguments for the game, saved with "Save".
Column {
    id: root
    objectName: "settingStartupParams"

    spacing: 4

    SettingSectionTitle {
        text: qsTranslate("ui", "Startup Params")
    }

    Row {
        spacing: 12

        TextField {
            id: paramsField
            objectName: "startupParamsField"
            width: 340
            height: 36
            text: settingModel.startupParams
            selectByMouse: true
            color: "#FF61667A"
            font.pixelSize: 14
            font.family: "Roboto"
            background: Rectangle {
                radius: 6
                color: "white"
                border.width: 1
                border.color: paramsField.activeFocus ? "#FF77B9D9" : "#40B8BDD0"
            }
        }

        SettingButton {
            objectName: "startupParamsSave"
            primary: true
            text: qsTranslate("ui", "Save")
            onClicked: settingModel.onSaveStartupParams(paramsField.text)
        }
    }
}

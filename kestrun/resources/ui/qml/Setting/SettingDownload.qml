import QtQuick 2.15
import "../Common" as QMLCom

// Section "Download Settings": the game's install directory and the folder button that
// changes it, while the window allows changes to the game's files.
Column {
    id: root
    objectName: "settingDownload"

    readonly property bool changeAllowed: typeof mainView === "undefined" || mainView === null
                                          || mainView.delEnableChanged !== false

    spacing: 4

    SettingSectionTitle {
        text: qsTranslate("ui", "Download Settings")
    }

    SettingGroupTitle {
        text: qsTranslate("ui", "Game Installation Path")
    }

    Rectangle {
        width: 440
        height: 36
        radius: 6
        color: "white"
        border.width: 1
        border.color: "#40B8BDD0"

        Text {
            objectName: "gamePathText"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: folderButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: settingModel.dirpath
            elide: Text.ElideMiddle
            color: "#FF61667A"
            font.pixelSize: 14
            font.family: "Roboto"
            // A path is shown as it is, never as markup.
            textFormat: Text.PlainText
        }

        QMLCom.CommonButton {
            id: folderButton
            objectName: "folderButton"
            width: 20
            height: 20
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            enabled: root.changeAllowed
            opacity: enabled ? 1 : 0.4
            backImageNormal: "qrc:/img/image/folder.png"
            backImageHover: "qrc:/img/image/folder_hover.png"
            onClicked: settingModel.onSelectedPath()
        }
    }
}

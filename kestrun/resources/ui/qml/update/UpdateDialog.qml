import QtQuick 2.15
import QtQuick.Controls 2.15
import com.ui 1.0
import "../Common" as QMLCom

// The forced launcher update: the release notes of the pending version, "Update Now"
// (the self-update page) or "Exit". Every update offered here is forced, so leaving the
// dialog any other way than through the update ends the launcher.
Rectangle {
    id: root
    objectName: "updateDialog"

    signal closeDialog()

    // What follows the closing animation: "quit" or "update".
    property string afterClose: ""

    width: 400
    height: updateButton.y + updateButton.height + 20
    color: "#FFF6F6FB"
    radius: 8
    border.width: 1
    border.color: "#40B8BDD0"
    opacity: 0
    scale: 0.8

    function close(action) {
        if (closeAnimation.running)
            return
        afterClose = action
        closeAnimation.start()
    }

    ParallelAnimation {
        id: showAnimation
        running: true
        NumberAnimation { target: root; property: "opacity"; from: 0; to: 1; duration: 100 }
        NumberAnimation { target: root; property: "scale"; from: 0.8; to: 1; duration: 100 }
    }

    ParallelAnimation {
        id: closeAnimation
        NumberAnimation { target: root; property: "opacity"; from: 1; to: 0; duration: 100 }
        NumberAnimation { target: root; property: "scale"; from: 1; to: 0.8; duration: 100 }
        onFinished: {
            var action = root.afterClose
            root.closeDialog()
            if (action === "update")
                mainView.beginToUpdate()
            else
                settingModel.onQuitApp()
        }
    }

    Image {
        id: icon
        x: 24
        width: 20
        height: 20
        anchors.verticalCenter: title.verticalCenter
        source: "qrc:/img/image/dialog_icon.png"
    }

    Text {
        id: title
        objectName: "title"
        y: 20
        anchors.left: icon.right
        anchors.leftMargin: 8
        width: 316
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: 24
        verticalAlignment: Text.AlignVCenter
        text: qsTranslate("ui", "New Version Available")
        color: "#FF61667A"
        font.pixelSize: 16
        font.family: "思源黑体 CN Bold"
        font.bold: true
    }

    QMLCom.CommonButton {
        id: closeButton
        objectName: "closeButton"
        width: 20
        height: 20
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 10
        backImageNormal: "qrc:/img/image/setting_close.png"
        backImageHover: "qrc:/img/image/setting_close_hover.png"
        onClicked: root.close("quit")
    }

    Text {
        id: versionLine
        objectName: "versionLine"
        x: 24
        anchors.top: title.bottom
        anchors.topMargin: 8
        width: 352
        elide: Text.ElideRight
        text: qsTranslate("ui", "Current Version") + " " + settingModel.currentVersion
        color: "#FF9A9FB3"
        font.pixelSize: 12
        font.family: "思源黑体 CN Medium"
    }

    // The release notes: the panel grows with them up to a limit, then scrolls.
    Rectangle {
        id: notesPanel
        objectName: "notesPanel"
        x: 24
        anchors.top: versionLine.bottom
        anchors.topMargin: 12
        width: 352
        height: Math.max(150, Math.min(320, notes.contentHeight + 51))
        radius: 6
        color: "white"
        border.width: 1
        border.color: "#40B8BDD0"

        // The panel's own title row and separator are part of the design but not shown.
        Item {
            id: notesTitleRow
            visible: false
            x: 16
            y: 12
            width: parent.width - 32
            height: 20

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTranslate("ui", "New Version Available")
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Bold"
            }
        }

        DashRectangle {
            visible: false
            x: 16
            anchors.top: notesTitleRow.bottom
            anchors.topMargin: 8
            width: parent.width - 32
            height: 1
            borderColor: "#4061667A"
        }

        Flickable {
            id: notesArea
            objectName: "notesArea"
            anchors.fill: parent
            anchors.margins: 16
            clip: true
            contentWidth: width
            contentHeight: notes.contentHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: QMLCom.CommonScrollBar {}

            Text {
                id: notes
                objectName: "notes"
                width: notesArea.width
                wrapMode: Text.WordWrap
                textFormat: Text.RichText
                text: settingModel.updateContent ? String(settingModel.updateContent) : ""
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
                lineHeight: 1.3
            }
        }
    }

    QMLCom.CommonRadiusTextButton {
        id: updateButton
        objectName: "updateButton"
        anchors.top: notesPanel.bottom
        anchors.topMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 24
        height: 36
        radius: 6
        padding: 20
        topPadding: 0
        bottomPadding: 0
        font.family: "思源黑体 CN Medium"
        font.pixelSize: 14
        normalBackgroundColor: "#FF77B9D9"
        normalTextColor: "white"
        text: qsTranslate("ui", "Update Now")
        onClicked: root.close("update")
    }

    QMLCom.CommonRadiusTextButton {
        id: exitButton
        objectName: "exitButton"
        anchors.verticalCenter: updateButton.verticalCenter
        anchors.right: updateButton.left
        anchors.rightMargin: 12
        height: 36
        radius: 6
        padding: 20
        topPadding: 0
        bottomPadding: 0
        font.family: "思源黑体 CN Medium"
        font.pixelSize: 14
        normalBackgroundColor: "white"
        normalBorderColor: "#FFD4D7E2"
        normalTextColor: "#FF61667A"
        text: qsTranslate("ui", "Exit")
        onClicked: root.close("quit")
    }
}

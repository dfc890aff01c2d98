import QtQuick 2.15
import QtQuick.Controls 2.15
import com.ui 1.0
import "../Common" as QMLCom

// The settings page, shown as the window's modal page: the title row, the tab column on
// the left and the sections on the right; a tab scrolls its section to the top. The small
// dialogs of settingModel.modalComponent cover the panel.
Rectangle {
    id: root
    objectName: "settingView"

    signal closeDialog()

    // Index of a tab = index of its section.
    readonly property var sections: [preferenceSection, downloadSection, startupParamsSection, updateSection, aboutSection]

    function close() {
        if (!closeAnimation.running)
            closeAnimation.start()
    }

    // Scrolls so that the section of the tab is at the top (as far as the page reaches).
    function showSection(index) {
        var section = sections[index]
        if (!section || !section.visible)
            return
        var top = Math.min(section.y, Math.max(0, flick.contentHeight - flick.height))
        flick.contentY = top
    }

    // The dialog of a SettingModal component; none for Invalid.
    function dialogSource(component) {
        switch (component) {
        case SettingModal.GamePathValid:
            return "qrc:/ui/qml/dialog/GamePathValidDialog.qml"
        case SettingModal.Restart:
            return "qrc:/ui/qml/dialog/RestartDialog.qml"
        case SettingModal.UploadLog:
        case SettingModal.UploadingLog:
        case SettingModal.UploadLogFinish:
        case SettingModal.UploadLogFailed:
            return "qrc:/ui/qml/subview/Uploader.qml"
        }
        return ""
    }

    width: 700
    height: 540
    color: "#FFF6F6FB"
    radius: 8
    border.width: 1
    border.color: "#40B8BDD0"
    opacity: 0
    scale: 0.8

    Component.onCompleted: settingModel.initData()

    ParallelAnimation {
        running: true
        NumberAnimation { target: root; property: "opacity"; from: 0; to: 1; duration: 100 }
        NumberAnimation { target: root; property: "scale"; from: 0.8; to: 1; duration: 100 }
    }

    ParallelAnimation {
        id: closeAnimation
        NumberAnimation { target: root; property: "opacity"; from: 1; to: 0; duration: 100 }
        NumberAnimation { target: root; property: "scale"; from: 1; to: 0.8; duration: 100 }
        onFinished: root.closeDialog()
    }

    SettingViewTitle {
        id: title
        width: parent.width
        onCloseWidget: root.close()
    }

    // The tab column: only its lower-left corner is rounded.
    Rectangle {
        id: tabColumn
        objectName: "tabColumn"
        x: 1
        y: title.height
        width: 200
        height: parent.height - title.height - 1
        radius: 8
        color: "#F0F0F6"

        Rectangle { width: parent.width; height: parent.radius; color: parent.color }
        Rectangle { x: parent.width - parent.radius; width: parent.radius; height: parent.height; color: parent.color }

        ButtonGroup { id: tabGroup }

        Column {
            y: 8
            width: parent.width
            spacing: 4

            Repeater {
                id: tabs
                objectName: "tabs"
                model: settingModel.subpages

                QMLCom.CommonRadiusTextButton {
                    id: tab
                    objectName: "tab" + index
                    x: 12
                    width: parent.width - 24
                    height: 40
                    radius: 6
                    borderWidth: 0
                    visible: itemData.btnShow
                    checkable: true
                    checked: index === 0
                    ButtonGroup.group: tabGroup
                    text: itemData.btnText
                    font.pixelSize: 14
                    font.family: "思源黑体 CN Medium"
                    normalTextColor: "#FF8A8EA2"
                    hoverTextColor: "#FF61667A"
                    checkedNomalTextColor: "#FF61667A"
                    hoverBackgroundColor: "#0F61667A"
                    checkedNormalBackgroundColor: "white"
                    onClicked: root.showSection(index)

                    contentItem: Item {
                        Image {
                            id: tabIcon
                            x: 12
                            width: 20
                            height: 20
                            anchors.verticalCenter: parent.verticalCenter
                            source: tab.checked ? itemData.btnSelectImg : itemData.btnNormalImg
                        }
                        Text {
                            anchors.left: tabIcon.right
                            anchors.leftMargin: 8
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: tab.text
                            font: tab.font
                            color: tab.currentTextColor
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }

    Flickable {
        id: flick
        objectName: "sectionArea"
        x: tabColumn.x + tabColumn.width + 32
        y: title.height
        width: parent.width - x - 24
        height: parent.height - title.height - 8
        clip: true
        contentWidth: width
        contentHeight: sectionColumn.height
        boundsBehavior: Flickable.StopAtBounds
        // No wheel scrolling under an open list.
        interactive: !preferenceSection.popupOpen
        // Shown whenever the sections are taller than the area, so the page never looks
        // cut at the bottom; it sits in the right margin, beside the sections.
        ScrollBar.vertical: ScrollBar {
            objectName: "sectionScrollBar"
            parent: flick.parent
            x: flick.x + flick.width + 10
            y: flick.y
            height: flick.height
            policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            contentItem: Rectangle {
                implicitWidth: 4
                radius: 2
                color: "#4061667A"
            }
        }

        Behavior on contentY {
            NumberAnimation { duration: 150; easing.type: Easing.OutCubic }
        }

        Column {
            id: sectionColumn
            width: flick.width
            spacing: 16

            SettingPreference { id: preferenceSection; width: parent.width }
            SettingDownload { id: downloadSection; width: parent.width; visible: settingModel.gamePathEditable }
            SettingStartupParams {
                id: startupParamsSection
                width: parent.width
                visible: settingModel.isEnableStartupParams
            }
            SettingUpdate { id: updateSection; width: parent.width; visible: settingModel.gamePathEditable }
            AboutUs { id: aboutSection; width: parent.width }

            // Room below the last section, so that it too can reach the top.
            Item {
                width: parent.width
                height: Math.max(0, flick.height - aboutSection.height - sectionColumn.spacing)
            }
        }
    }

    // The small dialogs over the panel.
    Rectangle {
        id: dialogLayer
        objectName: "settingDialogLayer"
        anchors.fill: parent
        radius: root.radius
        color: "#40000000"
        visible: settingModel.modalComponent !== SettingModal.Invalid

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onWheel: wheel.accepted = true
        }

        Loader {
            id: dialogLoader
            objectName: "settingDialogLoader"
            anchors.centerIn: parent
            source: root.dialogSource(settingModel.modalComponent)
        }

        Connections {
            target: dialogLoader.item
            ignoreUnknownSignals: true
            function onCloseDialog() { settingModel.onModalComponentNaviTo() }
        }
    }
}

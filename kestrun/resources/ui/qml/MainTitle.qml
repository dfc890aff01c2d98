import QtQuick 2.15
import QtQuick.Controls 2.15

// The main window's title bar: icon, version and refresh spinner on the left, the window
// buttons on the right; the empty parts of the bar drag the window. maskEnable disables
// the buttons while a modal layer covers the page.
Item {
    id: root
    objectName: "mainTitle"

    property bool maskEnable: false

    readonly property bool hasGamePage: typeof gamePage !== "undefined" && gamePage !== null

    Rectangle {
        anchors.fill: parent
        opacity: 0.3
        gradient: Gradient {
            GradientStop { position: 0.0; color: "black" }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }

    Item {
        id: content
        objectName: "titleContent"
        anchors.fill: parent

        Image {
            id: titleIcon
            objectName: "titleIcon"
            x: 20
            width: 24
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            source: root.hasGamePage && gamePage.titleIco ? gamePage.titleIco : "qrc:/appicon/logo.png"
            fillMode: Image.PreserveAspectFit
            smooth: true
        }

        Text {
            id: versionText
            objectName: "versionText"
            anchors.left: titleIcon.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: mainView.versison
            color: "#A6FFFFFF"
            font.family: "Roboto"
            font.pixelSize: 14
        }

        Image {
            id: refreshSpinner
            objectName: "refreshSpinner"
            anchors.left: versionText.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            source: "qrc:/img/image/titleloading.png"
            visible: root.hasGamePage && gamePage.refreshResource === true
            // Runs only while shown: a hidden spinner would keep the window drawing.
            RotationAnimation on rotation {
                running: refreshSpinner.visible
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
            }
        }

        Row {
            id: windowButtons
            objectName: "windowButtons"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            // The settings button's place; the settings page comes with the settings.
            Item {
                objectName: "settingsPlace"
                // A window may withhold the settings (mainView.enableSetting false).
                visible: mainView.enableSetting !== false
                width: 24
                height: 24
            }

            AbstractButton {
                id: minimizeButton
                objectName: "minimizeButton"
                width: 24
                height: 24
                enabled: !root.maskEnable
                hoverEnabled: true
                opacity: enabled ? (hovered ? 1.0 : 0.75) : 0.4
                onClicked: mainView.showMinimized()
                contentItem: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: 14
                        height: 2
                        radius: 1
                        color: "white"
                    }
                }
            }

            AbstractButton {
                id: closeButton
                objectName: "closeButton"
                width: 24
                height: 24
                enabled: !root.maskEnable
                hoverEnabled: true
                opacity: enabled ? (hovered ? 1.0 : 0.75) : 0.4
                onClicked: {
                    if (CppUtils.uiReport)
                        CppUtils.uiReport.reportCloseUI()
                    mainView.onRequestQuit()
                }
                contentItem: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: 16
                        height: 2
                        radius: 1
                        rotation: 45
                        color: "white"
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 16
                        height: 2
                        radius: 1
                        rotation: -45
                        color: "white"
                    }
                }
            }
        }
    }

    Component.onCompleted: {
        // The bar drags the window; the icon and the version text do not get in the way.
        mainView.titleBar = content
        mainView.addIgnore(titleIcon)
        mainView.addIgnore(versionText)
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import "Common" as QMLCom
import "Common/NewsLink.js" as NewsLink
import "login" as Login
import "title" as Title

// The main window's title bar: icon, version and refresh spinner on the left; the
// background switcher in the middle; the background video's play/pause, the login area,
// the content's shortcut icons and the window buttons on the right. The empty parts of the
// bar drag the window. maskEnable disables the buttons while a modal layer covers the page.
Item {
    id: root
    objectName: "mainTitle"

    property bool maskEnable: false

    readonly property bool hasGamePage: typeof gamePage !== "undefined" && gamePage !== null
    // The settings and the shortcut icons take a press only when no layer covers the page
    // and no login is waiting.
    readonly property bool entriesEnabled: !maskEnable && !loginArea.blocksEntries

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

        // The content's icon comes through the image cache, bounded, and is decoded small.
        QMLCom.CommonImage {
            id: titleIcon
            objectName: "titleIcon"
            x: 20
            width: 24
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            cacheSource: root.hasGamePage && gamePage.titleIco ? gamePage.titleIco : "qrc:/appicon/logo.png"
            sourceSize: Qt.size(48, 48)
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

        Title.BackgroundSwitcher {
            id: backgroundSwitcher
            anchors.horizontalCenter: parent.horizontalCenter
        }

        // Right of the centre, 16 before the window buttons.
        Row {
            id: entryRow
            objectName: "entryRow"
            anchors.right: windowButtons.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            // Play/pause of the background video, shown once the video is ready.
            AbstractButton {
                id: playButton
                objectName: "playButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                checkable: true
                checked: true
                hoverEnabled: true
                visible: root.hasGamePage && gamePage.mainBkVideoReady === true
                onToggled: {
                    if (root.hasGamePage)
                        gamePage.isPlaying = checked
                }
                background: Rectangle {
                    radius: 15
                    color: playButton.hovered ? "#40FFFFFF" : "transparent"
                }
                contentItem: Item {
                    Image {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        // Playing shows what a press does: pause.
                        source: playButton.checked
                                ? (playButton.hovered ? "qrc:/img/image/pause_hover.png" : "qrc:/img/image/pause.png")
                                : (playButton.hovered ? "qrc:/img/image/play_hover.png" : "qrc:/img/image/play.png")
                    }
                }
            }

            // The test-account login area (login/TitleLoginArea.qml); hidden where no login is
            // required. Its blocksEntries disables the settings and entry buttons.
            Login.TitleLoginArea {
                id: loginArea
                anchors.verticalCenter: parent.verticalCenter
            }

            // The content's shortcut icons; their addresses open only as web addresses.
            Repeater {
                objectName: "diyEntrances"
                model: root.hasGamePage ? gamePage.diyEntranceData : null

                delegate: AbstractButton {
                    id: entryButton
                    objectName: "diyEntrance"
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    width: 24
                    height: 24
                    hoverEnabled: true
                    enabled: root.entriesEnabled
                    opacity: hovered ? 1.0 : 0.75
                    onClicked: NewsLink.open(mainView, itemData.url)
                    contentItem: QMLCom.CommonImage {
                        cacheSource: itemData.image
                        fillMode: Image.PreserveAspectFit
                        sourceSize: Qt.size(24, 24)
                    }
                    ToolTip.visible: hovered && itemData.tip !== ""
                    ToolTip.text: itemData.tip
                    ToolTip.delay: 300
                    ToolTip.toolTip.font.pixelSize: 10
                }
            }
        }

        Row {
            id: windowButtons
            objectName: "windowButtons"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            Title.TitleButton {
                id: settingsButton
                objectName: "settingsButton"
                // A window may withhold the settings (mainView.enableSetting false).
                visible: mainView.enableSetting !== false
                enabled: root.entriesEnabled
                normalImage: "qrc:/img/image/title_setting.png"
                hoverImage: "qrc:/img/image/title_setting_hover.png"
                ToolTip.visible: hovered
                ToolTip.text: qsTranslate("ui", "Settings")
                ToolTip.delay: 300
                // The shared tip is made when first wanted, not with the window.
                onHoveredChanged: {
                    if (hovered)
                        ToolTip.toolTip.font.pixelSize = 10
                }
                onClicked: mainView.beginToSetting()
            }

            Title.TitleButton {
                id: minimizeButton
                objectName: "minimizeButton"
                enabled: !root.maskEnable
                normalImage: "qrc:/img/image/title_min.png"
                hoverImage: "qrc:/img/image/title_min_hover.png"
                onClicked: mainView.showMinimized()
            }

            Title.TitleButton {
                id: closeButton
                objectName: "closeButton"
                enabled: !root.maskEnable
                normalImage: "qrc:/img/image/title_close.png"
                hoverImage: "qrc:/img/image/title_close_hover.png"
                onClicked: {
                    if (CppUtils.uiReport)
                        CppUtils.uiReport.reportCloseUI()
                    mainView.onRequestQuit()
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

import QtQuick 2.15
import QtQuick.Controls 2.15
import com.ui 1.0
import "Common" as QMLCom

// The main window's home page: the background and the game button with its progress, its
// download box and the pre-download button. The news panel, the game-tool menu, the
// locate link, the age badge and the social bar take their places here with the news page.
Item {
    id: root
    objectName: "gamePageMainFrame"

    readonly property int status: mainView.btnStatus
    readonly property bool hasGamePage: typeof gamePage !== "undefined" && gamePage !== null
    readonly property bool hasPreDownload: typeof preDownload !== "undefined" && preDownload !== null
    // Without a news page there is no scene to wait for.
    property bool sceneLoaded: !hasGamePage

    readonly property bool progressShown: GameButtonRules.showsProgress(status)
    readonly property bool checking: GameButtonRules.isChecking(status)

    Connections {
        target: root.hasGamePage ? gamePage : null
        ignoreUnknownSignals: true
        function onSceneDataChanged() { root.sceneLoaded = true }
    }

    Image {
        id: defaultBackground
        objectName: "defaultBackground"
        anchors.fill: parent
        source: "qrc:/img/image/default_main_bk.png"
        fillMode: Image.PreserveAspectCrop
    }

    // The news page's logo, drawn at a third of its size.
    Image {
        objectName: "logo"
        x: 36
        y: 80
        visible: root.hasGamePage && source != ""
        source: root.hasGamePage && gamePage.logoImage ? gamePage.logoImage : ""
        transformOrigin: Item.TopLeft
        scale: 1 / 3
    }

    Rectangle {
        objectName: "bottomShade"
        width: parent.width
        height: 160
        anchors.bottom: parent.bottom
        opacity: 0.55
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#00000000" }
            GradientStop { position: 1.0; color: "#FF000000" }
        }
    }

    AbstractButton {
        id: mainButton
        objectName: "mainButton"
        width: 240
        height: 60
        anchors.right: parent.right
        anchors.rightMargin: 122
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 56
        visible: root.sceneLoaded
        enabled: mainView.btnEnableClicked
        hoverEnabled: true

        // The gold face says "press me"; grey says the button takes no press. While work
        // runs, what is still to do is the same gold, darkened, so a button that pauses
        // still looks like a button.
        background: Item {
            Image {
                anchors.fill: parent
                source: "qrc:/img/image/main_btn_enable_bk.png"
            }
            // What is still to do covers the button from the right.
            Item {
                objectName: "progressOverlay"
                anchors.right: parent.right
                height: parent.height
                width: root.status === GameBtn.Status.Play ? parent.width
                                                    : parent.width * (1 - Math.max(0, Math.min(1, mainView.progressValue)))
                visible: root.progressShown
                clip: true
                Rectangle {
                    objectName: "remainingShade"
                    anchors.right: parent.right
                    width: mainButton.width
                    height: mainButton.height
                    radius: 8
                    color: "#8C000000"
                }
            }
            // Opaque, so that no progress shows through a button that takes no press.
            Item {
                objectName: "disabledShade"
                anchors.fill: parent
                visible: !mainButton.enabled
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: "#4F5261"
                }
                Image {
                    anchors.fill: parent
                    source: "qrc:/img/image/main_btn_disenable_bk.png"
                }
            }
            Image {
                anchors.fill: parent
                source: "qrc:/img/image/main_btn_mask.png"
                visible: mainButton.hovered && mainButton.enabled
            }
        }

        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }

        contentItem: Text {
            id: buttonLabel
            objectName: "buttonLabel"
            text: mainView.btnStateText
            color: "white"
            font.family: "思源黑体 CN Bold"
            font.bold: true
            font.pixelSize: implicitWidthAt20 >= 200 ? 18 : 20
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            opacity: mainButton.enabled ? 1.0 : 0.55

            readonly property real implicitWidthAt20: sizeProbe.implicitWidth
            Text {
                id: sizeProbe
                visible: false
                text: buttonLabel.text
                font.family: buttonLabel.font.family
                font.bold: true
                font.pixelSize: 20
            }
        }

        onClicked: {
            if (CppUtils.uiReport)
                CppUtils.uiReport.reportMainBtnClick(mainView.btnStatus)
            mainView.onBtnClicked()
        }
    }

    Rectangle {
        id: downloadBox
        objectName: "downloadBox"
        anchors.right: mainButton.left
        anchors.rightMargin: 16
        anchors.bottom: mainButton.bottom
        height: 78
        width: Math.max(270, boxContent.width + 32)
        radius: 8
        color: "#F2333333"
        visible: mainButton.visible && root.progressShown && root.status !== GameBtn.Status.Play

        Column {
            id: boxContent
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            Row {
                spacing: 6
                height: 20

                Item {
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    Image {
                        anchors.fill: parent
                        visible: root.checking || root.status === GameBtn.Status.Paused
                        source: root.checking ? "qrc:/img/image/unzip.png"
                                              : "qrc:/img/image/pre_downloading_tips_icon.png"
                    }
                    QMLCom.CommonAnimateImage {
                        objectName: "downloadingIcon"
                        anchors.fill: parent
                        visible: !root.checking && root.status !== GameBtn.Status.Paused
                        // Hidden, it neither plays nor holds its frames.
                        playing: visible
                        source: visible ? "qrc:/apng/image/pre_downloading_tips_icon.apng" : ""
                    }
                }

                Text {
                    id: boxTitle
                    objectName: "boxTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    color: "white"
                    font.pixelSize: 14
                    font.family: "思源黑体 CN Medium"
                    property int dots: 0
                    text: {
                        if (mainView.downloadInfoTipsShow)
                            return qsTranslate("ui", "Checking Resources") + " " + ".".repeat(dots)
                        if (root.checking)
                            return qsTranslate("ui", "Checking Resources")
                        if (root.status === GameBtn.Status.Paused)
                            return qsTranslate("ui", "Download Paused, Click To Resume")
                        return qsTranslate("ui", "Downloading")
                    }
                    Timer {
                        interval: 500
                        repeat: true
                        running: mainView.downloadInfoTipsShow && downloadBox.visible
                        onRunningChanged: boxTitle.dots = 0
                        onTriggered: boxTitle.dots = (boxTitle.dots + 1) % 4
                    }
                }

                Text {
                    objectName: "taskCount"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !mainView.downloadInfoTipsShow
                    text: mainView.currentTaskCountText
                    color: "#A6FFFFFF"
                    font.pixelSize: 12
                    font.family: "Roboto"
                }
            }

            Row {
                spacing: 8
                Text {
                    text: qsTranslate("ui", "Download Speed")
                    color: "#A6FFFFFF"
                    font.pixelSize: 12
                    font.family: "思源黑体 CN Medium"
                }
                Text {
                    objectName: "speedText"
                    text: mainView.downloadSpeed
                    color: "white"
                    font.pixelSize: 12
                    font.family: "Roboto"
                }
            }

            Row {
                spacing: 8
                Text {
                    text: qsTranslate("ui", "Download Progress")
                    color: "#A6FFFFFF"
                    font.pixelSize: 12
                    font.family: "思源黑体 CN Medium"
                }
                Text {
                    objectName: "remainingText"
                    text: mainView.remainingSize
                    color: "white"
                    font.pixelSize: 12
                    font.family: "Roboto"
                }
            }
        }
    }

    Loader {
        id: preDownloadLoader
        objectName: "preDownloadLoader"
        x: mainButton.x + 6
        y: mainButton.y - 14
        active: root.hasPreDownload
        visible: mainButton.visible && root.hasPreDownload && preDownload.currentState !== PreDownload.Hide
                 && GameButtonRules.isInstalledAndCurrent(root.status)
        onVisibleChanged: {
            if (visible && root.hasPreDownload)
                preDownload.onPreBtnVisibleReport()
        }
        sourceComponent: preDownloadButton
    }

    Component {
        id: preDownloadButton

        AbstractButton {
            id: preButton
            objectName: "preDownloadButton"

            readonly property int state_: preDownload.currentState
            readonly property bool clickable: state_ !== PreDownload.Finished && state_ !== PreDownload.Unzipping

            height: 28
            width: Math.max(72, preLabel.implicitWidth + 25 + 11)
            hoverEnabled: true
            Behavior on width { NumberAnimation { duration: 300 } }

            background: Image {
                source: !preButton.clickable ? "qrc:/img/image/pre_download_normal.png"
                        : preButton.pressed ? "qrc:/img/image/pre_download_pressed.png"
                        : preButton.hovered ? "qrc:/img/image/pre_download_hover.png"
                        : "qrc:/img/image/pre_download_normal.png"
            }

            contentItem: Item {
                Item {
                    x: 7
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    QMLCom.CommonAnimateImage {
                        anchors.fill: parent
                        visible: preButton.state_ === PreDownload.StartDownload
                        playing: visible
                        source: visible ? "qrc:/apng/image/pre_downloading_icon.apng" : ""
                    }
                    QMLCom.CircleProgressBar {
                        anchors.centerIn: parent
                        radius: 6
                        arcWidth: 2
                        arcColor: "#F6BB62"
                        progress: preDownload.progressValue
                        visible: preButton.state_ >= PreDownload.Downloading && preButton.state_ <= PreDownload.Unzipping
                    }
                    Image {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        visible: (preButton.state_ >= PreDownload.Downloading && preButton.state_ <= PreDownload.Unzipping)
                                 || preButton.state_ === PreDownload.Finished || preButton.state_ === PreDownload.Failed
                        source: preButton.state_ === PreDownload.Finished ? "qrc:/img/image/ic_done.png"
                                : preButton.state_ === PreDownload.Failed ? "qrc:/img/image/ic_error.png"
                                : (preButton.state_ === PreDownload.Pause || preButton.state_ === PreDownload.UnzipPause)
                                  ? "qrc:/img/image/ic_arrow.png" : "qrc:/img/image/ic_paluse.png"
                    }
                }
                Text {
                    id: preLabel
                    anchors.right: parent.right
                    anchors.rightMargin: 11
                    anchors.verticalCenter: parent.verticalCenter
                    color: preButton.state_ === PreDownload.Failed ? "#F67F62" : "#EAB250"
                    font.pixelSize: 12
                    font.family: "思源黑体 CN Medium"
                    text: {
                        switch (preButton.state_) {
                        case PreDownload.StartDownload:
                        case PreDownload.Failed:
                            return qsTranslate("ui", "Pre-Download Available")
                        case PreDownload.Unzipping:
                            return qsTranslate("ui", "Checking Resources")
                        case PreDownload.Finished:
                            return qsTranslate("ui", "Download Complete")
                        default:
                            return preDownload.progressValueText
                        }
                    }
                }
            }

            ToolTip.visible: hovered
            ToolTip.delay: 0
            ToolTip.text: {
                switch (preButton.state_) {
                case PreDownload.StartDownload:
                    return qsTranslate("ui", "Pre-Download Available Tips")
                case PreDownload.Finished:
                    return qsTranslate("ui", "Download Complete")
                case PreDownload.Failed:
                    return preDownload.errorMsg
                case PreDownload.Unzipping:
                    return qsTranslate("ui", "Extracting Resources Tips") + "  " + preDownload.remainingSize
                case PreDownload.Downloading:
                    return qsTranslate("ui", "Downloading") + "  " + preDownload.downloadSpeed + "  "
                           + preDownload.remainingSize
                default:
                    return qsTranslate("ui", "Download Paused, Click To Resume") + "  " + preDownload.remainingSize
                }
            }

            onClicked: {
                if (clickable)
                    preDownload.onPreBtnClicked()
            }
        }
    }
}

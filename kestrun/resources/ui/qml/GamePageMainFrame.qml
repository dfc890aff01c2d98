import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import com.ui 1.0
import "Common" as QMLCom
import "Common/NewsLink.js" as NewsLink
import "Common/WindowShown.js" as WindowShown

// The home page of the game windows: the news page's backgrounds, logo, news panel, age
// badge and social bar, and the game button with its progress, its download box, the
// pre-download button, the locate link and the game-tool menu.
Item {
    id: root
    objectName: "gamePageMainFrame"

    readonly property int status: mainView.btnStatus
    readonly property bool hasGamePage: typeof gamePage !== "undefined" && gamePage !== null
    readonly property var page: hasGamePage ? gamePage : null
    readonly property bool hasPreDownload: typeof preDownload !== "undefined" && preDownload !== null
    readonly property bool hasSettingModel: typeof settingModel !== "undefined" && settingModel !== null
    // The default background shows until the first background picture or video is ready;
    // until then the page offers nothing to press. Without a news page there is nothing
    // to wait for.
    property bool sceneLoaded: !hasGamePage
    // The window shows its page after a while in any case (mainView.showGamePage): a news
    // service that is down or brings no background must not keep the game button away.
    readonly property bool sceneShown: sceneLoaded || mainView.showGamePage === true

    // The game-tool menu behind the more button.
    property alias gameMenu: toolMenu

    // Whether the window shows this page: what moves by itself stops while it does not.
    readonly property bool windowShown: WindowShown.shows(Window.visibility, Qt.application.state)

    readonly property bool progressShown: GameButtonRules.showsProgress(status)
    readonly property bool checking: GameButtonRules.isChecking(status)

    // Whether the game-tool menu's entry id can be chosen in the present state.
    function menuEntryEnabled(id) {
        switch (id) {
        case 1:
            return root.status === GameBtn.Status.Setup
        case 2:
            return mainView.delEnableChanged === true
        case 3:
        case 4:
            return root.status === GameBtn.Status.Setup || root.status === GameBtn.Status.StartBackendUpdate
        case 5:
            return root.status === GameBtn.Status.Play
        }
        return false
    }

    // A chosen entry is reported before the window acts on it.
    function chooseMenuEntry(id) {
        if (CppUtils.uiReport)
            CppUtils.uiReport.reportMenuClick(id)
        mainView.onMenuBtnClicked(id)
    }

    Connections {
        target: root.page
        ignoreUnknownSignals: true
        function onSceneDataChanged() { root.sceneLoaded = true }
    }

    // Shown only until the page is: its 1280 x 720 picture is let go of then, not kept
    // hidden for the life of the window.
    Image {
        id: defaultBackground
        objectName: "defaultBackground"
        anchors.fill: parent
        source: root.sceneShown ? "" : "qrc:/img/image/default_main_bk.png"
        fillMode: Image.PreserveAspectCrop
        visible: !root.sceneShown
    }

    // One layer per background of the news page; only the one shown now is visible, and
    // only its video plays (while the player has not paused it and the window shows).
    Repeater {
        id: backgrounds
        objectName: "backgrounds"
        model: root.page ? root.page.bkImagesData : null

        Item {
            id: layer
            objectName: "backgroundLayer" + index
            width: root.width
            height: root.height

            readonly property bool current: !!itemData && !!root.page && itemData.entryId === root.page.videoEntryId
            readonly property bool hasVideo: !!itemData && itemData.video !== ""
            readonly property bool videoReady: !!video.item && video.item.isReadyPlay
            readonly property alias pictureShown: picture.visible
            readonly property bool videoShown: !!video.item && video.item.visible

            opacity: current ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 500 } }

            // The video is made the first time its layer is shown, and kept from then on.
            function makeVideoWhenShown() {
                if (current && hasVideo)
                    video.active = true
            }

            onCurrentChanged: {
                makeVideoWhenShown()
                if (current)
                    root.page.mainBkVideoReady = layer.videoReady
            }
            onHasVideoChanged: makeVideoWhenShown()
            Component.onCompleted: makeVideoWhenShown()

            Loader {
                id: video
                anchors.fill: parent
                active: false
                source: "Common/BackgroundVideo.qml"

                onLoaded: {
                    item.visible = Qt.binding(function () { return layer.current && item.isReadyPlay })
                    item.playAllowed = Qt.binding(function () {
                        return layer.current && root.page.isPlaying && root.windowShown
                    })
                    item.cacheSource = Qt.binding(function () { return itemData ? itemData.video : "" })
                }
            }

            Connections {
                target: video.item
                function onSigLoadFinished(ret) {
                    if (!layer.current)
                        return
                    if (ret && layer.hasVideo) {
                        root.page.mainBkVideoReady = layer.videoReady
                        root.page.sceneDataChanged()
                    } else if (!ret) {
                        console.warn("switch to image, MediaPlayer InvalidMedia:", itemData.video)
                        root.page.switchBk(itemData.entryId, itemData.image, "")
                    }
                }
            }

            QMLCom.CommonImage {
                id: picture
                objectName: "backgroundPicture"
                anchors.fill: parent
                fillMode: Image.PreserveAspectCrop
                cacheSource: itemData ? itemData.image : ""
                decodeSize: Qt.size(root.width, root.height)
                opacity: !root.page.isPlaying || !layer.hasVideo || !layer.videoReady ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 300 } }
                onStatusChanged: {
                    if (status === Image.Ready)
                        root.page.sceneDataChanged()
                }
            }
        }
    }

    // The news page's logo (one of the 960 x 360 region logos), drawn at a third of its
    // size, and decoded at that size rather than kept whole.
    Image {
        objectName: "logo"
        x: 36
        y: 80
        width: 960
        height: 360
        sourceSize: Qt.size(width * scale, height * scale)
        visible: source != ""
        source: root.page && root.page.logoImage ? root.page.logoImage : ""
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

    GameAnnouncement {
        id: announcement
        objectName: "announcement"
        x: 40
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 50
        bannerModel: root.page ? root.page.bannerData : null
        tabModel: root.page ? root.page.contentData : null
        backdrop: root.page ? root.page.informationBk : ""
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
        visible: root.sceneShown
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
                        playing: visible && root.windowShown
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
                        // Each local stage says what it does; the check and the game's
                        // own verification share one text.
                        if (root.status === GameBtn.Status.UncompressStarted)
                            return qsTranslate("ui", "Extracting Resources Tips")
                        if (root.status === GameBtn.Status.DependencyStarted)
                            return qsTranslate("ui", "Installing Prerequisites Tips")
                        if (root.checking)
                            return qsTranslate("ui", "Checking Resources")
                        if (root.status === GameBtn.Status.Paused)
                            return qsTranslate("ui", "Download Paused, Click To Resume")
                        return qsTranslate("ui", "Downloading")
                    }
                    Timer {
                        interval: 500
                        repeat: true
                        running: mainView.downloadInfoTipsShow && downloadBox.visible && root.windowShown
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

    // "Already installed? Locate Game": for a player whose game is in another directory.
    Row {
        id: locateLink
        objectName: "locateLink"
        anchors.horizontalCenter: mainButton.horizontalCenter
        anchors.top: mainButton.bottom
        anchors.topMargin: 8
        spacing: 4
        visible: root.sceneShown && root.status === GameBtn.Status.StartDownload
                 && root.hasSettingModel && settingModel.gamePathEditable === true

        Text {
            text: qsTranslate("ui", "Installed In Another Directory")
            color: "#A6FFFFFF"
            font.pixelSize: 12
            font.family: "思源黑体 CN Medium"
        }
        Text {
            objectName: "locateButton"
            text: qsTranslate("ui", "Locate Game Directory")
            color: locateArea.pressed ? "#DDA858" : locateArea.containsMouse ? "#F8C981" : "#F6BB62"
            font.pixelSize: 12
            font.family: "思源黑体 CN Medium"
            font.underline: true

            MouseArea {
                id: locateArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: mainView.beginToLocateGame()
            }
        }
    }

    AbstractButton {
        id: moreButton
        objectName: "moreButton"
        width: 36
        height: 36
        anchors.left: mainButton.right
        anchors.leftMargin: 16
        anchors.bottom: mainButton.bottom
        hoverEnabled: true
        visible: root.sceneShown && root.status !== GameBtn.Status.Invalid
                 && root.status !== GameBtn.Status.StartDownload
        background: Image {
            source: moreButton.hovered ? "qrc:/img/image/more_hover_btn.png" : "qrc:/img/image/more_btn.png"
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        onClicked: toolMenu.open()
    }

    // Measures the entries at the menu's font: a Controls menu does not fit its width to
    // its content by itself.
    TextMetrics {
        id: menuMetrics
        font.pixelSize: 14
        font.family: "思源黑体 CN Medium"
    }

    Menu {
        id: toolMenu
        objectName: "gameMenu"

        readonly property var entries: root.page ? root.page.menuData : null
        property real widest: 0

        function measure() {
            var widest = 0
            var count = entries ? entries.itemCount : 0
            for (var i = 0; i < count; ++i) {
                var entry = entries.element(i)
                menuMetrics.text = entry ? entry.text : ""
                widest = Math.max(widest, Math.ceil(menuMetrics.advanceWidth))
            }
            toolMenu.widest = widest
        }

        x: moreButton.x - (width - moreButton.width) + 10
        y: moreButton.y - height - 10
        width: widest + 16
        padding: 0
        topPadding: 4
        bottomPadding: 4

        onAboutToShow: measure()

        background: Rectangle {
            color: "#FF333333"
            border.color: "#1AFFFFFF"
            border.width: 1
            radius: 8
        }

        Instantiator {
            model: toolMenu.entries
            delegate: MenuItem {
                id: menuEntry
                objectName: "menuEntry" + (itemData ? itemData.id : 0)
                readonly property int entryId: itemData ? itemData.id : 0
                text: itemData ? itemData.text : ""
                height: 28
                width: toolMenu.width
                leftPadding: 8
                rightPadding: 8
                topPadding: 0
                bottomPadding: 0
                enabled: root.menuEntryEnabled(entryId)
                background: Item {}
                contentItem: Text {
                    text: menuEntry.text
                    verticalAlignment: Text.AlignVCenter
                    font: menuMetrics.font
                    color: !menuEntry.enabled ? "#40FFFFFF" : menuEntry.highlighted ? "#FFFFFFFF" : "#A6FFFFFF"
                }
                onTriggered: root.chooseMenuEntry(entryId)
            }
            onObjectAdded: toolMenu.insertItem(index, object)
            onObjectRemoved: toolMenu.removeItem(object)
        }
    }

    AbstractButton {
        id: ageBadge
        objectName: "ageBadge"
        width: 40
        height: 51
        anchors.top: parent.top
        anchors.topMargin: 68
        anchors.right: parent.right
        anchors.rightMargin: 16
        visible: root.page !== null && root.page.ageImage !== ""
        background: QMLCom.CommonImage {
            cacheSource: root.page ? root.page.ageImage : ""
            fillMode: Image.PreserveAspectFit
            sourceSize: Qt.size(ageBadge.width, ageBadge.height)
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        onClicked: {
            var address = root.page.ageJumpUrl
            if (CppUtils.uiReport)
                CppUtils.uiReport.reportAgeBtnClick(address)
            NewsLink.open(mainView, address)
        }
    }

    SocialMedia {
        id: socialBar
        objectName: "socialBar"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.top: parent.top
        anchors.topMargin: 135
        socialModel: root.page ? root.page.socialMediaData : null
        visible: count > 0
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
            readonly property bool settling: state_ === PreDownload.Unzipping || state_ === PreDownload.Finished
                                             || state_ === PreDownload.Failed
            readonly property bool inProgress: state_ >= PreDownload.Downloading && state_ <= PreDownload.Unzipping
            readonly property bool paused: state_ === PreDownload.Pause || state_ === PreDownload.UnzipPause

            height: 28
            width: Math.max(72, preLabel.implicitWidth + 25 + 11)
            hoverEnabled: true
            // A state that settles springs to its text; the others slide.
            Behavior on width {
                NumberAnimation {
                    duration: 300
                    easing.type: preButton.settling ? Easing.OutBounce : Easing.OutQuad
                }
            }

            onState_Changed: {
                if (settling)
                    labelFade.restart()
            }

            background: Image {
                source: !preButton.clickable ? "qrc:/img/image/pre_download_normal.png"
                        : preButton.pressed ? "qrc:/img/image/pre_download_pressed.png"
                        : preButton.hovered ? "qrc:/img/image/pre_download_hover.png"
                        : "qrc:/img/image/pre_download_normal.png"
            }

            contentItem: Item {
                Item {
                    objectName: "preDownloadIcon"
                    x: 7
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    QMLCom.CommonAnimateImage {
                        anchors.fill: parent
                        visible: preButton.state_ === PreDownload.StartDownload
                        playing: visible && root.windowShown
                        source: visible ? "qrc:/apng/image/pre_downloading_icon.apng" : ""
                    }
                    QMLCom.CircleProgressBar {
                        anchors.centerIn: parent
                        radius: 6
                        arcWidth: 2
                        arcColor: "#F6BB62"
                        progress: preDownload.progressValue
                        visible: preButton.inProgress
                    }
                    // The finishing animation plays once, then the tick shows.
                    QMLCom.CircleProgressBar {
                        objectName: "finishingCircle"
                        anchors.centerIn: parent
                        radius: 6
                        arcWidth: 2
                        arcColor: "#F6BB62"
                        progress: 1
                        visible: preButton.state_ === PreDownload.Finished && preDownload.runFinishedAni
                        enableFinishedAni: visible
                        onFinishedAniEnd: preDownload.runFinishedAni = false
                    }
                    Image {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        visible: preButton.inProgress || preButton.state_ === PreDownload.Failed
                                 || (preButton.state_ === PreDownload.Finished && !preDownload.runFinishedAni)
                        source: preButton.state_ === PreDownload.Finished ? "qrc:/img/image/ic_done.png"
                                : preButton.state_ === PreDownload.Failed ? "qrc:/img/image/ic_error.png"
                                : preButton.paused ? "qrc:/img/image/ic_arrow.png" : "qrc:/img/image/ic_paluse.png"
                    }
                }
                Text {
                    id: preLabel
                    objectName: "preDownloadLabel"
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
                    NumberAnimation on opacity {
                        id: labelFade
                        running: false
                        from: 0
                        to: 1
                        duration: 300
                    }
                }
            }

            // The tip above the button while the pointer is over it.
            QMLCom.CommonBorderImage {
                id: preTip
                objectName: "preDownloadTip"
                readonly property bool oneText: preButton.state_ === PreDownload.StartDownload
                                                || preButton.state_ === PreDownload.Finished
                                                || preButton.state_ === PreDownload.Failed
                readonly property bool downloading: preButton.state_ === PreDownload.Downloading
                visible: preButton.hovered && preButton.state_ !== PreDownload.Hide
                cacheSource: "qrc:/img/image/Tooltip.png"
                border { left: 8; right: 8; top: 8; bottom: 8 }
                horizontalTileMode: BorderImage.Stretch
                verticalTileMode: BorderImage.Stretch
                x: 0
                y: -height - 6
                z: 1
                width: oneText ? Math.min(216, tipText.implicitWidth) + 24
                               : Math.max(240, Math.min(270, tipRows.implicitWidth + 24))
                height: (oneText ? tipText.height : tipRows.implicitHeight) + 20

                Text {
                    id: tipText
                    objectName: "preDownloadTipText"
                    x: 12
                    y: 10
                    width: Math.min(216, implicitWidth)
                    visible: preTip.oneText
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 12
                    font.family: "思源黑体 CN Medium"
                    text: preButton.state_ === PreDownload.StartDownload ? qsTranslate("ui", "Pre-Download Available Tips")
                          : preButton.state_ === PreDownload.Finished ? qsTranslate("ui", "Download Complete")
                          : preDownload.errorMsg
                }

                Column {
                    id: tipRows
                    x: 12
                    y: 10
                    spacing: 6
                    visible: !preTip.oneText

                    Text {
                        objectName: "preDownloadTipTitle"
                        color: "white"
                        font.pixelSize: 12
                        font.family: "思源黑体 CN Medium"
                        text: preButton.state_ === PreDownload.Unzipping ? qsTranslate("ui", "Extracting Resources Tips")
                              : preTip.downloading ? qsTranslate("ui", "Downloading")
                              : qsTranslate("ui", "Download Paused, Click To Resume")
                    }
                    Row {
                        spacing: 8
                        visible: preTip.downloading
                        Text {
                            text: qsTranslate("ui", "Download Speed")
                            color: "#A6FFFFFF"
                            font.pixelSize: 12
                            font.family: "思源黑体 CN Medium"
                        }
                        Text {
                            text: preDownload.downloadSpeed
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
                            text: preDownload.remainingSize
                            color: "white"
                            font.pixelSize: 12
                            font.family: "Roboto"
                        }
                    }
                }
            }

            onClicked: {
                if (clickable)
                    preDownload.onPreBtnClicked()
            }
        }
    }
}

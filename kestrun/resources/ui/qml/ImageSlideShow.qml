import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "Common" as QMLCom
import "Common/NewsLink.js" as NewsLink
import "Common/WindowShown.js" as WindowShown

// The banner slide show of the news panel: one banner at a time, moved on every 5 s, with
// page indicators at the bottom and two arrows that show while the pointer is over it.
// A banner click reports the banner and opens its page. The show moves on by itself only
// while it is seen (shown, in a window that is neither hidden nor minimised) and has more
// than one banner; seen again, it waits its full 5 s before the next move.
Item {
    id: root
    objectName: "imageSlideShow"

    // 1 bottom-to-top, 2 top-to-bottom, 3 right-to-left, 4 left-to-right.
    property int slideDirection: 3
    // The banner list (a list model of BannerItemData).
    property var imgMode: null
    property int indicatorSelect: 8
    property int indicatorNormal: 5
    // The entry id of the banner shown now.
    property int entryId: 0

    readonly property int count: imgMode ? imgMode.itemCount : 0
    readonly property int currentIndex: view.currentIndex
    readonly property bool horizontal: slideDirection === 3 || slideDirection === 4
    readonly property bool forward: slideDirection === 3 || slideDirection === 1
    readonly property bool pointerInside: showHover.hovered

    // One step in the show's own direction.
    function advance() {
        if (count < 2)
            return
        if (forward)
            view.incrementCurrentIndex()
        else
            view.decrementCurrentIndex()
    }

    function showPrevious() {
        if (count > 1)
            view.decrementCurrentIndex()
        restartCountdown()
        if (CppUtils.uiReport)
            CppUtils.uiReport.reportBannerAppear(root.entryId)
    }

    function showNext() {
        if (count > 1)
            view.incrementCurrentIndex()
        restartCountdown()
        if (CppUtils.uiReport)
            CppUtils.uiReport.reportBannerAppear(root.entryId)
    }

    function showAt(index) {
        view.currentIndex = index
        restartCountdown()
    }

    // A move by hand gives the new banner its full 5 s; a show that is not seen stays still.
    function restartCountdown() {
        if (slideTimer.running)
            slideTimer.restart()
    }

    function syncEntryId() {
        var item = root.imgMode && root.count > 0 ? root.imgMode.element(view.currentIndex) : null
        root.entryId = item ? item.entryId : 0
    }

    onCountChanged: syncEntryId()

    HoverHandler {
        id: showHover
    }

    PathView {
        id: view
        objectName: "slideView"
        anchors.fill: parent
        clip: true
        interactive: false
        model: root.imgMode
        pathItemCount: 2
        cacheItemCount: 1
        preferredHighlightBegin: 0.5
        preferredHighlightEnd: 0.5
        highlightRangeMode: PathView.StrictlyEnforceRange
        highlightMoveDuration: 500
        path: root.count <= 1 ? singlePath : root.horizontal ? horizontalPath : verticalPath
        onCurrentIndexChanged: root.syncEntryId()

        delegate: Item {
            id: banner
            objectName: "banner"
            width: view.width
            height: view.height

            QMLCom.CommonRadiusImage {
                anchors.fill: parent
                radius: 4
                cacheSource: itemData ? itemData.imageUrl : ""
                sourceSize: Qt.size(banner.width, banner.height)
            }

            MouseArea {
                objectName: "bannerArea"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    if (CppUtils.uiReport)
                        CppUtils.uiReport.reportBannerClick(itemData.entryId)
                    NewsLink.open(mainView, itemData.url)
                }
            }
        }
    }

    // Two banners on the path: the one shown in the middle, its neighbour one width away.
    Path {
        id: horizontalPath
        startX: -view.width / 2
        startY: view.height / 2
        PathLine { x: view.width * 1.5; y: view.height / 2 }
    }
    Path {
        id: verticalPath
        startX: view.width / 2
        startY: -view.height / 2
        PathLine { x: view.width / 2; y: view.height * 1.5 }
    }
    // A single banner stays in the middle.
    Path {
        id: singlePath
        startX: view.width / 2 - 0.5
        startY: view.height / 2
        PathLine { x: view.width / 2 + 0.5; y: view.height / 2 }
    }

    Timer {
        id: slideTimer
        objectName: "slideTimer"
        interval: 5000
        repeat: true
        running: root.visible && root.count > 1 && WindowShown.shows(root.Window.visibility, Qt.application.state)
        onTriggered: root.advance()
    }

    Row {
        objectName: "indicators"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 7
        spacing: 8
        visible: root.count > 1

        Repeater {
            model: root.count

            Item {
                id: indicator
                objectName: "indicator" + index
                readonly property bool selected: index === view.currentIndex
                width: root.indicatorSelect
                height: root.indicatorSelect

                Rectangle {
                    anchors.centerIn: parent
                    width: indicator.selected ? root.indicatorSelect : root.indicatorNormal
                    height: width
                    radius: 1
                    rotation: 45
                    color: indicator.selected ? "#D9FFFFFF" : indicatorArea.containsMouse ? "#A6FFFFFF" : "#73FFFFFF"
                }

                MouseArea {
                    id: indicatorArea
                    anchors.fill: parent
                    anchors.margins: -2
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.showAt(index)
                }
            }
        }
    }

    AbstractButton {
        id: leftArrow
        objectName: "leftArrow"
        x: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28
        hoverEnabled: true
        visible: root.pointerInside && root.count > 0
        background: Image {
            source: leftArrow.hovered ? "qrc:/img/image/btn_left_hover.png" : "qrc:/img/image/btn_left.png"
        }
        onClicked: root.showPrevious()
    }

    AbstractButton {
        id: rightArrow
        objectName: "rightArrow"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: 28
        hoverEnabled: true
        visible: root.pointerInside && root.count > 0
        background: Image {
            rotation: 180
            source: rightArrow.hovered ? "qrc:/img/image/btn_left_hover.png" : "qrc:/img/image/btn_left.png"
        }
        onClicked: root.showNext()
    }
}

import QtQuick 2.15

// The title bar's background switcher, shown only when the content offers more than one
// background: the pointer entering the band below the bar's centre slides in a strip with
// one round button per background; hovering a button shows that background. The strip
// goes 500 ms after the pointer has left it (the pointer is also looked for every 300 ms,
// as a fast pointer can leave without the band noticing).
Item {
    id: root
    objectName: "backgroundSwitcher"

    readonly property bool hasGamePage: typeof gamePage !== "undefined" && gamePage !== null
    readonly property var backgrounds: hasGamePage ? gamePage.bkImagesData : null
    readonly property int count: backgrounds ? backgrounds.itemCount : 0
    property bool shown: false

    y: 20
    width: Math.max(100, 28 * count)
    height: 80
    visible: count > 1

    function show() {
        hideTimer.stop()
        if (shown)
            return
        shown = true
        slideOut.stop()
        slideIn.start()
    }

    function pointerInside() {
        var pos = CppUtils.getGlobalMousePos()
        var topLeft = strip.mapToGlobal(0, 0)
        return pos.x >= topLeft.x && pos.x < topLeft.x + strip.width
                && pos.y >= topLeft.y && pos.y < topLeft.y + strip.height
    }

    MouseArea {
        objectName: "switcherBand"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        onEntered: root.show()
        onExited: hideTimer.restart()
    }

    Timer {
        id: hideTimer
        interval: 500
        onTriggered: {
            root.shown = false
            slideIn.stop()
            slideOut.start()
        }
    }

    Timer {
        interval: 300
        repeat: true
        running: root.shown
        onTriggered: {
            if (root.pointerInside())
                hideTimer.stop()
            else if (!hideTimer.running)
                hideTimer.start()
        }
    }

    Item {
        id: strip
        objectName: "switcherStrip"
        x: (root.width - width) / 2
        width: dots.width + 40
        height: 64
        opacity: 0
        visible: opacity > 0

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#4D000000" }
                GradientStop { position: 1.0; color: "transparent" }
            }
        }

        Row {
            id: dots
            objectName: "switcherDots"
            x: 20
            y: 30 - height / 2
            spacing: 8

            Repeater {
                model: root.backgrounds

                delegate: Rectangle {
                    objectName: "backgroundDot"
                    readonly property bool current: root.hasGamePage && gamePage.videoEntryId === itemData.entryId
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    width: current ? 28 : 20
                    height: width
                    radius: width / 2
                    color: current ? "#FFFFFFFF" : "#80FFFFFF"
                    border.width: 2
                    border.color: "#33000000"

                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        onEntered: {
                            if (root.hasGamePage)
                                gamePage.switchBk(itemData.entryId, itemData.image, itemData.video)
                        }
                    }
                }
            }
        }
    }

    ParallelAnimation {
        id: slideIn
        NumberAnimation { target: strip; property: "opacity"; to: 1; duration: 200 }
        NumberAnimation { target: strip; property: "y"; from: -strip.height; to: 0; duration: 200 }
    }

    ParallelAnimation {
        id: slideOut
        NumberAnimation { target: strip; property: "opacity"; to: 0; duration: 200 }
        NumberAnimation { target: strip; property: "y"; to: -strip.height; duration: 200 }
    }
}

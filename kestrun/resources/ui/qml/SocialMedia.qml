import QtQuick 2.15
import QtQuick.Controls 2.15
import QtGraphicalEffects 1.15
import com.ui 1.0
import "Common" as QMLCom
import "Common/NewsLink.js" as NewsLink

// The social-media bar: a column of round buttons, one per entry. A button opens its page
// when clicked; hovering an entry of the kind "Self_Define" shows a pop-up to its left
// with a QR picture and the entry's links. The pop-up closes 500 ms after the pointer has
// left both the button and the pop-up.
Item {
    id: root
    objectName: "socialMedia"

    // The social-media list of the news page model (a list model of SocialMediaData).
    property var socialModel: null
    // The entry whose pop-up is shown (null when none is).
    property var popupEntry: null
    property real popupTop: 0

    readonly property int count: socialModel ? socialModel.itemCount : 0
    readonly property int popupLinkCount: popupEntry && popupEntry.jumpVector ? popupEntry.jumpVector.itemCount : 0

    width: 36
    height: buttons.height

    // 106 high for the QR picture alone; each link adds a 16 px row, 4 px apart.
    function popupHeightFor(links) {
        return links > 0 ? 106 + 16 * links + 4 * (links - 1) : 106
    }

    function closePopup() {
        closeTimer.stop()
        root.popupEntry = null
    }

    function enterButton(entry, button) {
        if (CppUtils.uiReport)
            CppUtils.uiReport.reportSocialhover(entry.title)
        root.closePopup()
        if (entry.type === "Self_Define") {
            root.popupTop = button.y - 2
            root.popupEntry = entry
        }
    }

    Column {
        id: buttons
        anchors.right: parent.right
        spacing: 10

        Repeater {
            model: root.socialModel

            AbstractButton {
                id: socialButton
                objectName: "socialButton" + index
                width: 36
                height: 36
                hoverEnabled: true

                background: Rectangle {
                    radius: width / 2
                    color: socialButton.hovered ? "#73333333" : "transparent"
                }

                contentItem: Item {
                    QMLCom.CommonRadiusImage {
                        id: socialIcon
                        anchors.fill: parent
                        radius: width / 2
                        cacheSource: itemData ? itemData.image : ""
                        sourceSize: Qt.size(36, 36)
                    }
                    ColorOverlay {
                        anchors.fill: socialIcon
                        source: socialIcon
                        color: "#D9FFFFFF"
                        visible: socialButton.hovered
                    }
                }

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }

                onHoveredChanged: {
                    if (hovered)
                        root.enterButton(itemData, socialButton)
                    else if (root.popupEntry && !popupHover.hovered)
                        closeTimer.restart()
                }

                onClicked: {
                    if (CppUtils.uiReport)
                        CppUtils.uiReport.reportSocialClick(itemData.title)
                    NewsLink.open(mainView, itemData.activeUrl)
                }
            }
        }
    }

    Timer {
        id: closeTimer
        objectName: "popupCloseTimer"
        interval: 500
        onTriggered: {
            if (!popupHover.hovered)
                root.popupEntry = null
        }
    }

    // Not modal: outside clicks and keys leave it alone.
    Rectangle {
        id: popup
        objectName: "socialPopup"
        x: root.width - 147
        y: root.popupTop
        z: 1
        width: 106
        height: root.popupHeightFor(root.popupLinkCount)
        radius: 4
        color: "#D9333333"
        visible: root.popupEntry !== null

        HoverHandler {
            id: popupHover
            onHoveredChanged: {
                if (hovered)
                    closeTimer.stop()
                else if (root.popupEntry)
                    closeTimer.restart()
            }
        }

        QMLCom.CommonRadiusImage {
            objectName: "socialQr"
            x: 8
            y: 8
            width: 90
            height: 90
            radius: 4
            cacheSource: root.popupEntry ? root.popupEntry.qrUrl : ""
            sourceSize: Qt.size(90, 90)
        }

        Column {
            x: 8
            y: 106
            width: 90
            spacing: 4

            Repeater {
                model: root.popupEntry ? root.popupEntry.jumpVector : null

                Item {
                    id: linkRow
                    objectName: "socialLink" + index
                    width: 90
                    height: 16

                    DashRectangle {
                        visible: index > 0
                        y: -3
                        width: parent.width
                        height: 1
                        borderColor: "#26B8BDD0"
                    }

                    Text {
                        width: 84
                        anchors.verticalCenter: parent.verticalCenter
                        text: itemData ? itemData.text : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideLeft
                        font.pixelSize: 10
                        font.family: "思源黑体 CN Medium"
                        color: linkArea.containsMouse ? "#FFFFFFFF" : "#A6FFFFFF"
                    }

                    Image {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 8
                        source: "qrc:/img/image/right_arrow_small.png"
                    }

                    MouseArea {
                        id: linkArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            if (CppUtils.uiReport)
                                CppUtils.uiReport.reportSocialTipsClick(itemData.url)
                            NewsLink.open(mainView, itemData.url)
                        }
                    }
                }
            }
        }
    }
}

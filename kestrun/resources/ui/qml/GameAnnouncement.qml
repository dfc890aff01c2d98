import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import com.ui 1.0
import "Common" as QMLCom
import "Common/NewsLink.js" as NewsLink

// The news panel: the banner slide show above a panel of up to three news tabs, each a
// short list of links with their dates and a link to more. Either part hides when its
// list is empty; with neither the panel hides.
Item {
    id: root
    objectName: "gameAnnouncement"

    // The banner list and the tab list of the news page model.
    property var bannerModel: null
    property var tabModel: null
    // The panel's backdrop picture.
    property string backdrop: ""
    // The selected tab; it stays at its index when the content is refreshed.
    property int currentTab: 0

    // A refresh that brings fewer tabs shows the last one.
    readonly property int shownTab: tabModel ? Math.max(0, Math.min(currentTab, tabModel.itemCount - 1)) : 0
    readonly property bool hasBanners: bannerModel ? bannerModel.itemCount > 0 : false
    readonly property bool hasTabs: tabModel ? tabModel.itemCount > 0 : false

    width: 384
    height: hasBanners && hasTabs ? 430 : hasBanners ? 216 : hasTabs ? 206 : 0
    visible: hasBanners || hasTabs

    ImageSlideShow {
        id: slideShow
        objectName: "slideShow"
        anchors.top: parent.top
        width: 384
        height: 216
        visible: root.hasBanners
        slideDirection: 3
        imgMode: root.bannerModel
    }

    Item {
        id: tabPanel
        objectName: "tabPanel"
        anchors.bottom: parent.bottom
        width: 384
        height: 206
        visible: root.hasTabs

        // Loaded only while there are tabs to show on it.
        QMLCom.CommonImage {
            objectName: "tabBackdrop"
            anchors.fill: parent
            cacheSource: root.hasTabs ? root.backdrop : ""
        }

        Image {
            x: 8
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            width: 368
            height: 190
            source: "qrc:/img/image/bg_tab_2.png"
        }

        Rectangle {
            id: tabBar
            objectName: "tabBar"
            x: 8
            y: 8
            width: parent.width - 16
            height: 36
            color: "#26BF9769"

            Row {
                anchors.fill: parent

                Repeater {
                    id: tabButtons
                    model: root.tabModel

                    AbstractButton {
                        id: tabButton
                        objectName: "tabButton" + index
                        readonly property bool selected: index === root.shownTab
                        width: tabBar.width / Math.max(1, tabButtons.count)
                        height: tabBar.height
                        hoverEnabled: true

                        background: Image {
                            source: "qrc:/img/image/bg_tab.png"
                            opacity: tabButton.selected ? 1 : 0
                            Behavior on opacity { NumberAnimation { duration: 100 } }
                        }

                        contentItem: Text {
                            objectName: "tabTitle"
                            text: itemData ? itemData.title : ""
                            leftPadding: 12
                            rightPadding: 12
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            font.family: tabButton.selected ? "思源黑体 CN Bold" : "思源黑体 CN Medium"
                            // Browns for the light panel, at full strength so that they read.
                            color: tabButton.selected ? "#FFFFFFFF" : tabButton.hovered ? "#FF6E4A33" : "#FF936C55"
                        }

                        onClicked: {
                            if (CppUtils.uiReport)
                                CppUtils.uiReport.reportTabClick(itemData.entryId)
                            root.currentTab = index
                        }
                    }
                }
            }
        }

        StackLayout {
            id: tabPages
            objectName: "tabPages"
            x: 8
            y: tabBar.y + tabBar.height + 4
            width: parent.width - 16
            height: 134
            currentIndex: root.shownTab

            Repeater {
                model: root.tabModel

                Item {
                    id: tabPage
                    objectName: "tabPage" + index
                    readonly property var tab: itemData

                    ListView {
                        id: newsList
                        objectName: "newsList"
                        x: 8
                        width: parent.width - 16
                        height: 108
                        clip: true
                        interactive: false
                        model: tabPage.tab ? tabPage.tab.contentData : null

                        delegate: Item {
                            id: newsRow
                            objectName: "newsRow" + index
                            width: newsList.width
                            height: 36

                            Text {
                                id: newsLink
                                objectName: "newsLink"
                                anchors.left: parent.left
                                anchors.right: newsTime.left
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                text: itemData ? itemData.text : ""
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 14
                                font.family: "思源黑体 CN Medium"
                                color: linkArea.containsMouse ? "#FFD29A5C" : "#FF94694E"

                                MouseArea {
                                    id: linkArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: {
                                        if (CppUtils.uiReport)
                                            CppUtils.uiReport.reportTabListClick(itemData.entryId)
                                        NewsLink.open(mainView, itemData.url)
                                    }
                                }
                            }

                            Text {
                                id: newsTime
                                objectName: "newsTime"
                                anchors.right: parent.right
                                // On the title's baseline: the two faces differ in size.
                                anchors.baseline: newsLink.baseline
                                text: itemData ? itemData.timeText : ""
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.family: "Roboto"
                                color: "#FF936C55"
                            }

                            DashRectangle {
                                anchors.bottom: parent.bottom
                                width: parent.width
                                height: 1
                                borderColor: "#40835E47"
                            }
                        }
                    }

                    Text {
                        id: moreLink
                        objectName: "moreLink"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 4
                        text: tabPage.tab ? tabPage.tab.moreUrlText : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.family: "思源黑体 CN Medium"
                        color: moreArea.containsMouse ? "#FF6E4A33" : "#FF936C55"

                        MouseArea {
                            id: moreArea
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                var address = tabPage.tab.moreUrl
                                if (CppUtils.uiReport)
                                    CppUtils.uiReport.reportTabListMoreBtnClick(address)
                                NewsLink.open(mainView, address)
                            }
                        }
                    }
                }
            }
        }
    }
}

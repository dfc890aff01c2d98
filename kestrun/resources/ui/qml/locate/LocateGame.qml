import QtQuick 2.15
import QtQuick.Window 2.15
import "../Common/WindowShown.js" as WindowShown
import com.ui 1.0
import "../Common" as QMLCom

// "Locate an installed game": the page follows locateObject.locateStep. The first step
// asks for a directory; the second examines it after two seconds (closing the page before
// that examines nothing); the last says that the game was found.
Rectangle {
    id: root
    objectName: "locateGamePage"

    signal closeDialog()

    width: 400
    height: pageLoader.y + pageLoader.height + 20
    color: "#FFF6F6FB"
    radius: 8
    border.width: 1
    border.color: "#40B8BDD0"
    opacity: 0
    scale: 0.8

    function close() {
        if (!closeAnimation.running)
            closeAnimation.start()
    }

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
        width: 300
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: 24
        verticalAlignment: Text.AlignVCenter
        text: locateObject.locateStep === LocateStep.FindGame ? qsTranslate("ui", "Notice")
                                                               : qsTranslate("ui", "Locate Game Directory")
        color: "#FF61667A"
        font.pixelSize: 16
        font.family: "思源黑体 CN Bold"
        font.bold: true
    }

    QMLCom.CommonButton {
        objectName: "closeButton"
        width: 20
        height: 20
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 10
        backImageNormal: "qrc:/img/image/setting_close.png"
        backImageHover: "qrc:/img/image/setting_close_hover.png"
        onClicked: root.close()
    }

    Loader {
        id: pageLoader
        objectName: "pageLoader"
        x: 24
        anchors.top: title.bottom
        anchors.topMargin: 16
        width: 352
        sourceComponent: {
            switch (locateObject.locateStep) {
            case LocateStep.FindGame: return findPage
            case LocateStep.Finish: return finishPage
            }
            return requestPage
        }
    }

    Component {
        id: requestPage

        Column {
            objectName: "requestPage"
            width: 352
            spacing: 20

            Text {
                objectName: "content"
                width: parent.width
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: 22
                text: locateObject.contentString
                textFormat: Text.PlainText
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
            }

            Row {
                anchors.right: parent.right
                spacing: 12

                QMLCom.CommonRadiusTextButton {
                    objectName: "cancelButton"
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
                    text: locateObject.cancelString
                    onClicked: root.close()
                }

                QMLCom.CommonRadiusTextButton {
                    objectName: "okButton"
                    height: 36
                    radius: 6
                    padding: 20
                    topPadding: 0
                    bottomPadding: 0
                    font.family: "思源黑体 CN Medium"
                    font.pixelSize: 14
                    normalBackgroundColor: "#FF77B9D9"
                    normalTextColor: "white"
                    text: locateObject.okString
                    onClicked: locateObject.beginToSelectDir()
                }
            }
        }
    }

    Component {
        id: findPage

        Item {
            objectName: "findPage"
            width: 352
            height: busy.height + 24

            Image {
                id: busy
                objectName: "busyImage"
                width: 24
                height: 24
                source: "qrc:/img/image/blackloading.png"

                // Turns only while the window shows it.
                RotationAnimation on rotation {
                    running: WindowShown.shows(busy.Window.visibility, Qt.application.state)
                    from: 0
                    to: 360
                    duration: 1200
                    loops: Animation.Infinite
                }
            }

            Text {
                objectName: "searchingText"
                property int dots: 0
                anchors.left: busy.right
                anchors.leftMargin: 8
                anchors.verticalCenter: busy.verticalCenter
                text: qsTranslate("ui", "Searching Game Directory") + ".".repeat(dots)
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"

                Timer {
                    interval: 500
                    running: true
                    repeat: true
                    onTriggered: parent.dots = (parent.dots + 1) % 4
                }
            }

            // The directory is examined once the page has been seen for a moment; the
            // timer goes with the page.
            Timer {
                objectName: "findTimer"
                interval: 2000
                running: true
                repeat: false
                onTriggered: locateObject.beginToFindGame()
            }
        }
    }

    Component {
        id: finishPage

        Column {
            objectName: "finishPage"
            width: 352
            spacing: 20

            Text {
                objectName: "content"
                width: parent.width
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: 22
                text: qsTranslate("ui", "Search Game Directory Success")
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
            }

            Row {
                anchors.right: parent.right

                QMLCom.CommonRadiusTextButton {
                    objectName: "okButton"
                    height: 36
                    radius: 6
                    padding: 20
                    topPadding: 0
                    bottomPadding: 0
                    font.family: "思源黑体 CN Medium"
                    font.pixelSize: 14
                    normalBackgroundColor: "#FF77B9D9"
                    normalTextColor: "white"
                    text: qsTranslate("ui", "OK")
                    onClicked: root.close()
                }
            }
        }
    }
}

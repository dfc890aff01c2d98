import QtQuick 2.15
import com.ui 1.0
import "../Common" as QMLCom

// The game resource deletion: a progress bar while deleteManager deletes, then the finish
// view, or the error view when the deletion failed. Nothing here starts or stops the
// deletion; the page only shows it and is closed by its OK button.
Rectangle {
    id: root
    objectName: "deleteGameResourceDialog"

    signal closeDialog()

    // The manager's state; the page may outlive the window's manager by a moment at quit.
    readonly property int step: deleteManager ? deleteManager.deleteStep : DeleteStep.Type.Deleting
    readonly property real progress: deleteManager ? deleteManager.progressValue : 0
    readonly property string percent: deleteManager ? deleteManager.progressText : ""

    width: 400
    height: pageLoader.y + pageLoader.height + 24
    color: "#FFF6F6FB"
    radius: 8
    border.width: 1
    border.color: "#40B8BDD0"
    opacity: 0
    scale: 0.8

    function close() {
        if (closeAnimation.running)
            return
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
        width: 316
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: 24
        verticalAlignment: Text.AlignVCenter
        text: qsTranslate("ui", "Clear Game Resources")
        color: "#FF61667A"
        font.pixelSize: 16
        font.family: "思源黑体 CN Bold"
        font.bold: true
    }

    Loader {
        id: pageLoader
        objectName: "pageLoader"
        x: 24
        anchors.top: title.bottom
        anchors.topMargin: 16
        width: 352
        sourceComponent: {
            switch (root.step) {
            case DeleteStep.Type.Deleting: return deletingPage
            case DeleteStep.Type.Failed: return failedPage
            }
            return finishPage
        }
    }

    Component {
        id: deletingPage

        Column {
            objectName: "deletingPage"
            width: 352
            spacing: 12

            Text {
                objectName: "deletingText"
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTranslate("ui", "Deleting Game Resources")
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
            }

            Row {
                width: parent.width
                spacing: 12

                QMLCom.CommonProgressBar {
                    objectName: "progressBar"
                    width: parent.width - percent.width - parent.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    from: 0
                    to: 1
                    value: root.progress
                }

                Text {
                    id: percent
                    objectName: "progressText"
                    width: 44
                    horizontalAlignment: Text.AlignRight
                    text: root.percent === "" ? "0%" : root.percent
                    color: "#FF61667A"
                    font.pixelSize: 14
                    font.family: "Roboto"
                }
            }
        }
    }

    Component {
        id: finishPage

        ResultView {
            objectName: "finishPage"
            message: qsTranslate("ui", "Delete Game Resources Finish")
        }
    }

    Component {
        id: failedPage

        ResultView {
            objectName: "failedPage"
            message: qsTranslate("ui", "Delete Game Resources Failed")
        }
    }

    // The end of the deletion: what happened and the OK that closes the page.
    component ResultView: Column {
        property string message: ""

        width: 352
        spacing: 20

        Text {
            objectName: "resultText"
            width: parent.width
            wrapMode: Text.Wrap
            text: parent.message
            color: "#FF61667A"
            font.pixelSize: 14
            font.family: "思源黑体 CN Medium"
        }

        QMLCom.CommonRadiusTextButton {
            objectName: "okButton"
            anchors.right: parent.right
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

import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15
import "../Common/WindowShown.js" as WindowShown
import "../Common" as QMLCom

// The log upload over the settings page. Its view follows settingModel.modalComponent: the
// question, the upload under way, the log ID after success, the code after a failure.
// The uploading view asks the model to start 2 s after it appears, every time it appears
// (a "Retry" brings it back).
Rectangle {
    id: root
    objectName: "uploader"

    signal closeDialog()

    // Values of SettingModal::Component.
    readonly property int componentInvalid: 0
    readonly property int componentUploadLog: 3
    readonly property int componentUploadingLog: 4
    readonly property int componentUploadLogFinish: 5
    readonly property int componentUploadLogFailed: 6

    width: 400
    height: viewLoader.y + viewLoader.height + 20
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
        id: showAnimation
        running: true
        NumberAnimation { target: root; property: "opacity"; from: 0; to: 1; duration: 100 }
        NumberAnimation { target: root; property: "scale"; from: 0.8; to: 1; duration: 100 }
    }

    ParallelAnimation {
        id: closeAnimation
        NumberAnimation { target: root; property: "opacity"; from: 1; to: 0; duration: 100 }
        NumberAnimation { target: root; property: "scale"; from: 1; to: 0.8; duration: 100 }
        onFinished: {
            settingModel.onModalComponentNaviTo(root.componentInvalid)
            root.closeDialog()
        }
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
        lineHeightMode: Text.FixedHeight
        lineHeight: 24
        verticalAlignment: Text.AlignVCenter
        text: qsTranslate("ui", "Upload Logs")
        color: "#FF61667A"
        font.pixelSize: 16
        font.family: "思源黑体 CN Bold"
        font.bold: true
    }

    QMLCom.CommonButton {
        id: closeButton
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
        id: viewLoader
        objectName: "viewLoader"
        x: 24
        anchors.top: title.bottom
        anchors.topMargin: 16
        width: 352
        sourceComponent: {
            switch (settingModel.modalComponent) {
            case root.componentUploadingLog: return uploadingView
            case root.componentUploadLogFinish: return finishView
            case root.componentUploadLogFailed: return failedView
            }
            return askView
        }
    }

    Component {
        id: askView

        Column {
            objectName: "askView"
            width: 352
            spacing: 20

            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: qsTranslate("ui", "Upload Log Tip")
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
                    text: qsTranslate("ui", "Cancel")
                    onClicked: root.close()
                }

                QMLCom.CommonRadiusTextButton {
                    objectName: "uploadButton"
                    height: 36
                    radius: 6
                    padding: 20
                    topPadding: 0
                    bottomPadding: 0
                    font.family: "思源黑体 CN Medium"
                    font.pixelSize: 14
                    normalBackgroundColor: "#FF77B9D9"
                    normalTextColor: "white"
                    text: qsTranslate("ui", "Upload Now")
                    onClicked: settingModel.onModalComponentNaviTo(root.componentUploadingLog)
                }
            }
        }
    }

    Component {
        id: uploadingView

        Item {
            id: uploading
            objectName: "uploadingView"
            width: 352
            height: 60

            property int dots: 0

            Image {
                id: spinner
                objectName: "spinner"
                width: 24
                height: 24
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/img/image/blackloading.png"

                // Turns only while the window shows it.
                RotationAnimation on rotation {
                    running: WindowShown.shows(spinner.Window.visibility, Qt.application.state)
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                }
            }

            Text {
                objectName: "uploadingText"
                anchors.left: spinner.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: qsTranslate("ui", "Uploading, Please Wait") + ".".repeat(uploading.dots)
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
            }

            Timer {
                interval: 500
                running: true
                repeat: true
                onTriggered: uploading.dots = (uploading.dots + 1) % 4
            }

            // This view is made anew each time the upload (re)starts, so the start is too.
            Timer {
                objectName: "startTimer"
                interval: 2000
                running: true
                repeat: false
                onTriggered: settingModel.beginToUpload()
            }
        }
    }

    Component {
        id: finishView

        Column {
            objectName: "finishView"
            width: 352
            spacing: 20

            TextEdit {
                objectName: "resultText"
                width: parent.width
                wrapMode: Text.Wrap
                readOnly: true
                selectByMouse: true
                text: settingModel.modalComponentText
                color: "#FF61667A"
                font.pixelSize: 14
                font.family: "思源黑体 CN Medium"
            }

            Row {
                anchors.right: parent.right

                QMLCom.CommonRadiusTextButton {
                    objectName: "copyButton"
                    height: 36
                    radius: 6
                    padding: 20
                    topPadding: 0
                    bottomPadding: 0
                    font.family: "思源黑体 CN Medium"
                    font.pixelSize: 14
                    normalBackgroundColor: "#FF77B9D9"
                    normalTextColor: "white"
                    text: qsTranslate("ui", "Copy Log ID")
                    onClicked: {
                        CppUtils.setClipboardText(settingModel.modalComponentText)
                        CppUtils.showToast(qsTranslate("ui", "Copy Success"), 2000)
                    }
                }
            }
        }
    }

    Component {
        id: failedView

        Column {
            objectName: "failedView"
            width: 352
            spacing: 20

            Text {
                objectName: "resultText"
                width: parent.width
                wrapMode: Text.Wrap
                text: settingModel.modalComponentText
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
                    text: qsTranslate("ui", "Cancel")
                    onClicked: root.close()
                }

                QMLCom.CommonRadiusTextButton {
                    objectName: "retryButton"
                    height: 36
                    radius: 6
                    padding: 20
                    topPadding: 0
                    bottomPadding: 0
                    font.family: "思源黑体 CN Medium"
                    font.pixelSize: 14
                    normalBackgroundColor: "#FF77B9D9"
                    normalTextColor: "white"
                    text: qsTranslate("ui", "Retry")
                    onClicked: settingModel.onModalComponentNaviTo(root.componentUploadingLog)
                }
            }
        }
    }
}

import QtQuick 2.15
import com.ui 1.0
import "qrc:/ui/qml/Common" as QMLCom

// A page that shows the common controls, with the modal layer and toast box of a
// launcher window.
Rectangle {
    id: root
    width: 1280
    height: 720
    color: "#0D111F"

    QMLCom.CommonImage {
        anchors.fill: parent
        cacheSource: "qrc:/img/image/default_main_bk.png"
    }

    QMLCom.CommonImage {
        x: 36; y: 80
        scale: 1 / 3
        transformOrigin: Item.TopLeft
        cacheSource: "qrc:/img/image/main_logo_en.png"
    }

    Rectangle {
        x: 36; y: 260
        width: 384; height: 300
        radius: 8
        color: "#CCF6F6FB"

        Column {
            x: 24; y: 20
            spacing: 16

            Row {
                spacing: 12
                QMLCom.CommonRadiusTextButton {
                    height: 36; radius: 6; padding: 20; topPadding: 0; bottomPadding: 0
                    text: "Check For Updates"
                    font.pixelSize: 14
                    font.family: "思源黑体 CN Medium"
                    normalBackgroundColor: "#FF77B9D9"
                }
                QMLCom.CommonRadiusTextButton {
                    height: 36; radius: 6; padding: 20; topPadding: 0; bottomPadding: 0
                    text: "Upload Logs"
                    font.pixelSize: 14
                    font.family: "思源黑体 CN Medium"
                    normalBackgroundColor: "white"
                    normalBorderColor: "#FFD4D7E2"
                    normalTextColor: "#FF61667A"
                }
            }

            QMLCom.CommonComboBox {
                model: ListModel {
                    ListElement { text: "English" }
                    ListElement { text: "简体中文" }
                    ListElement { text: "日本語" }
                }
                textRole: "text"
            }

            Row {
                spacing: 16
                QMLCom.CommonProgressBar { width: 240; height: 8; value: 0.62; anchors.verticalCenter: parent.verticalCenter }
                QMLCom.CircleProgressBar { radius: 8; arcWidth: 2; progress: 0.62 }
            }

            DashRectangle {
                width: 336; height: 1
                borderColor: "#8CB8BDD0"
            }

            Row {
                spacing: 16
                QMLCom.CommonButton {
                    width: 20; height: 20
                    backImageNormal: "qrc:/img/image/folder.png"
                    backImageHover: "qrc:/img/image/folder_hover.png"
                }
                QMLCom.CommonButton {
                    width: 16; height: 16
                    checkable: true; checked: true
                    backImageNormal: "qrc:/img/image/checkbox_nor.png"
                    backImageNormalChecked: "qrc:/img/image/checkbox_checked.png"
                }
                QMLCom.CommonRadiusImage {
                    width: 48; height: 48; radius: 8
                    cacheSource: "qrc:/appicon/logo.png"
                }
                QMLCom.CommonImage {
                    width: 48; height: 48
                    rounded: true
                    cacheSource: "qrc:/appicon/logo.png"
                }
                QMLCom.CommonAnimateImage {
                    cacheSource: "qrc:/apng/image/pre_downloading_icon.apng"
                }
            }
        }
    }

    QMLCom.CommonBorderButton {
        x: root.width - 122 - 240 - 52; y: root.height - 56 - 60
        width: 240; height: 60
        text: "Start Game"
        font.pixelSize: 20
        font.family: "思源黑体 CN Bold"
        font.bold: true
        backImageNormal: "qrc:/img/image/main_btn_enable_bk.png"
        imageLeftBorder: 10; imageRightBorder: 10; imageTopBorder: 10; imageBottomBorder: 10
    }

    QMLCom.CommonButton {
        x: root.width - 122 - 36; y: root.height - 56 - 36
        width: 36; height: 36
        backImageNormal: "qrc:/img/image/more_btn.png"
        backImageHover: "qrc:/img/image/more_hover_btn.png"
    }

    Rectangle {
        anchors.fill: parent
        color: "#40000000"
        visible: CppUtils.modalDialogSource !== ""

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
        }

        Loader {
            id: modalLoader
            anchors.centerIn: parent
            source: CppUtils.modalDialogSource
        }

        Connections {
            target: modalLoader.item
            ignoreUnknownSignals: true
            function onCloseDialog() { CppUtils.closeModalDialog() }
        }
    }

    Rectangle {
        id: toast
        anchors.horizontalCenter: parent.horizontalCenter
        y: 120
        width: toastText.implicitWidth + 40
        height: 40
        radius: 6
        color: "#D9333333"
        visible: false

        Text {
            id: toastText
            anchors.centerIn: parent
            color: "white"
            font.pixelSize: 14
        }

        Timer {
            id: toastTimer
            onTriggered: toast.visible = false
        }
    }

    Connections {
        target: CppUtils
        function onSigShowToast(text, interval) {
            toastText.text = text
            toast.visible = true
            toastTimer.interval = interval
            toastTimer.restart()
        }
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import "../Common" as QMLCom

// Body of the install-path question (InstallPathDialog, as "dialogContent"): the install
// directory with its folder button, then the space the install needs and the space free on
// the chosen drive. Title, close, OK and Cancel come from the frame page.
Item {
    id: root
    objectName: "installPathBody"

    width: 472
    height: 108

    TextField {
        id: pathField
        objectName: "pathField"
        y: 20
        width: 472
        height: 36
        readOnly: true
        selectByMouse: true
        text: dialogContent ? dialogContent.dirpath : ""
        color: "#61667A"
        selectionColor: "#4077B9D9"
        selectedTextColor: "#61667A"
        font.family: "Roboto"
        font.pixelSize: 14
        leftPadding: 16
        rightPadding: 68
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        background: Rectangle {
            radius: 6
            color: "white"
            border.width: (pathField.hovered || pathField.activeFocus) ? 1 : 0
            border.color: "#77B9D9"
        }
        // Read-only: it can only give back the value it shows.
        onEditingFinished: {
            if (dialogContent && dialogContent.dirpath !== text)
                dialogContent.dirpath = text
        }

        Rectangle {
            objectName: "folderSeparator"
            width: 1
            height: 8
            color: "#8CB8BDD0"
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: folderButton.left
            anchors.rightMargin: 16
        }

        QMLCom.CommonButton {
            id: folderButton
            objectName: "folderButton"
            width: 20
            height: 20
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            backImageNormal: "qrc:/img/image/folder.png"
            backImageHover: "qrc:/img/image/folder_hover.png"
            onClicked: {
                if (dialogContent)
                    dialogContent.selectedPath()
            }
        }
    }

    // One line of text: each value stands on the baseline of its label, whose typeface
    // (another family, with other ascent and descent) sits otherwise lower when both are
    // centred.
    Row {
        objectName: "spaceRow"
        anchors.top: pathField.bottom
        anchors.topMargin: 12
        height: 20

        Text {
            id: needLabel
            objectName: "needLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTranslate("ui", "Required Space")
            color: "#FF8A8EA2"
            font.pixelSize: 14
            font.family: "思源黑体 CN Medium"
        }
        Item { width: 4; height: 1 }
        Text {
            objectName: "needSpace"
            anchors.baseline: needLabel.baseline
            text: dialogContent ? dialogContent.diskNeedSpace : ""
            color: "#FF8A8EA2"
            font.pixelSize: 14
            font.family: "Roboto Medium"
        }
        Item { width: 12; height: 1 }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 8
            color: "#8CB8BDD0"
        }
        Item { width: 12; height: 1 }
        Text {
            id: availableLabel
            objectName: "availableLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTranslate("ui", "Available Space")
            color: "#FF8A8EA2"
            font.pixelSize: 14
            font.family: "思源黑体 CN Medium"
        }
        Item { width: 4; height: 1 }
        Text {
            objectName: "availableSpace"
            anchors.baseline: availableLabel.baseline
            text: dialogContent ? dialogContent.diskAvailableSpace : ""
            color: "#FF8A8EA2"
            font.pixelSize: 14
            font.family: "Roboto Medium"
        }
    }
}

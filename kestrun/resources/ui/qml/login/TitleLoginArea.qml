import QtQuick 2.15
import QtQuick.Controls 2.15
import com.ui 1.0

// The title bar's login area of a test-account edition: the account and "Log Out" once an
// account is accepted, else a "Log In" label. Hidden where no login is required.
Rectangle {
    id: root
    objectName: "titleLoginArea"

    readonly property bool loggedIn: mainView.loginStatus === LoginStatus.Type.LoggedIn
    // While the login is pending the title bar's settings and entry buttons take no press.
    readonly property bool blocksEntries: visible && !loggedIn

    visible: mainView.loginStatus !== undefined && mainView.loginStatus !== LoginStatus.Type.Invalid
    height: 24
    radius: 12
    color: "#40FFFFFF"
    width: loggedIn ? accountRow.width + 18 : loginLabel.width + 24

    Row {
        id: accountRow
        objectName: "accountRow"
        x: 9
        anchors.verticalCenter: parent.verticalCenter
        visible: root.loggedIn

        Text {
            id: accountText
            objectName: "accountText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 70)
            elide: Text.ElideRight
            // (A window without a login, the Steam edition's, has no account to show.)
            text: root.loggedIn ? mainView.loginAccount : ""
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 12
            font.family: "思源黑体 CN Medium"
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            rightPadding: 8
            text: ","
            color: "white"
            font.pixelSize: 12
        }

        AbstractButton {
            id: logoutButton
            objectName: "logoutButton"
            anchors.verticalCenter: parent.verticalCenter
            height: 18
            width: logoutText.implicitWidth
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            onClicked: mainView.onlogoutClicked()
            contentItem: Text {
                id: logoutText
                text: qsTranslate("ui", "Log Out")
                color: "white"
                opacity: logoutButton.hovered ? 1.0 : 0.85
                font.pixelSize: 12
                font.family: "思源黑体 CN Medium"
                font.underline: logoutButton.hovered
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    Text {
        id: loginLabel
        objectName: "loginLabel"
        anchors.centerIn: parent
        height: 18
        visible: !root.loggedIn
        verticalAlignment: Text.AlignVCenter
        text: qsTranslate("ui", "Log In")
        color: "white"
        font.pixelSize: 12
        font.family: "思源黑体 CN Medium"
    }
}

import QtQuick 2.15
import QtQuick.Controls 2.15
import com.ui 1.0
import "../Common" as QMLCom

// The test-account login panel, shown by the main page's login layer until an account has
// been accepted. The account and the password go to mainView.onloginClicked only; the
// page never logs or keeps them, and empties both fields whenever it is hidden.
Rectangle {
    id: root
    objectName: "whitelistLogin"

    readonly property bool loggingIn: mainView.loginStatus === LoginStatus.Type.LoggingIn

    width: 360
    height: 220
    color: "#FFF6F6FB"
    radius: 8
    border.width: 1
    border.color: "#40B8BDD0"

    onVisibleChanged: {
        if (!visible) {
            accountField.clear()
            passwordField.clear()
            eyeButton.checked = false
        } else {
            accountField.forceActiveFocus()
        }
    }
    Component.onCompleted: {
        if (visible)
            accountField.forceActiveFocus()
    }

    function login() {
        if (!loginButton.enabled)
            return
        var password = passwordField.text
        if (password.length < 6 || password.length > 30) {
            console.info("passwordEdit length error.")
            CppUtils.showToast(qsTranslate("ui", "Invalid Password Format"), 2000)
            return
        }
        mainView.onloginClicked(accountField.text, password)
    }

    Image {
        id: userIcon
        x: 24
        width: 20
        height: 20
        anchors.verticalCenter: title.verticalCenter
        source: "qrc:/img/image/user.png"
    }

    Text {
        id: title
        objectName: "loginTitle"
        y: 20
        anchors.left: userIcon.right
        anchors.leftMargin: 8
        height: 24
        lineHeightMode: Text.FixedHeight
        lineHeight: 24
        verticalAlignment: Text.AlignVCenter
        text: qsTranslate("ui", "Log In To Your Test Account")
        color: "#FF61667A"
        font.pixelSize: 16
        font.family: "思源黑体 CN Bold"
        font.bold: true
    }

    QMLCom.CommonButton {
        id: closeButton
        objectName: "loginCloseButton"
        width: 20
        height: 20
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 10
        focusPolicy: Qt.NoFocus
        backImageNormal: "qrc:/img/image/setting_close.png"
        backImageHover: "qrc:/img/image/setting_close_hover.png"
        onClicked: {
            console.info("app exited because the user canceled the login")
            mainView.sigQuitApp()
        }
    }

    LoginField {
        id: accountField
        objectName: "accountField"
        y: 64
        anchors.horizontalCenter: parent.horizontalCenter
        enabled: !root.loggingIn
        placeholderText: qsTranslate("ui", "Enter Account Name")
        maximumLength: 50
        // Printable ASCII only (letters, digits, the 32 punctuation characters): no blanks.
        validator: RegularExpressionValidator { regularExpression: /[\x21-\x7E]{1,50}/ }
        KeyNavigation.tab: passwordField
        Keys.onReturnPressed: root.login()
        Keys.onEnterPressed: root.login()
    }

    LoginField {
        id: passwordField
        objectName: "passwordField"
        anchors.top: accountField.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        enabled: !root.loggingIn
        placeholderText: qsTranslate("ui", "Enter Password")
        maximumLength: 30
        echoMode: eyeButton.checked ? TextInput.Normal : TextInput.Password
        // No autocompletion or clipboard copy of a password.
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        KeyNavigation.tab: accountField
        Keys.onReturnPressed: root.login()
        Keys.onEnterPressed: root.login()

        QMLCom.CommonButton {
            id: eyeButton
            objectName: "eyeButton"
            width: 20
            height: 20
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            checkable: true
            focusPolicy: Qt.NoFocus
            backImageNormal: "qrc:/img/image/eye_close.png"
            backImageNormalChecked: "qrc:/img/image/eye_open.png"
        }
    }

    QMLCom.CommonRadiusTextButton {
        id: loginButton
        objectName: "loginButton"
        width: 312
        height: 36
        anchors.top: passwordField.bottom
        anchors.topMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        radius: 6
        borderWidth: 0
        focusPolicy: Qt.NoFocus
        font.pixelSize: 14
        font.family: "思源黑体 CN Medium"
        font.weight: Font.Medium
        text: qsTranslate("ui", "Log In")
        normalTextColor: "white"
        normalBackgroundColor: "#FF77B9D9"
        hoverBackgroundColor: "#8BC4DF"
        pressedBackgroundColor: "#659DB8"
        disabledBackgroundColor: "#BED5E0"
        enabled: accountField.text !== "" && passwordField.text !== ""
        onClicked: root.login()
    }
}

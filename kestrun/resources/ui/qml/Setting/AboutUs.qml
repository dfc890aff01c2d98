import QtQuick 2.15

// Section "About Us": the two agreements (links of the current language, shown only when
// they are web addresses) and the legal notice.
Column {
    id: root
    objectName: "aboutUs"

    readonly property string href1: qsTranslate("ui", "Agreements Href 1")
    readonly property string href2: qsTranslate("ui", "Agreements Href 2")

    function isWebAddress(url) {
        var text = String(url)
        return text.indexOf("http://") === 0 || text.indexOf("https://") === 0
    }

    // The window that shows the page opens the link: the main window, or the settings'
    // own window.
    function openLink(url) {
        if (!isWebAddress(url))
            return
        if (typeof mainView !== "undefined" && mainView !== null && typeof mainView.openUrls === "function")
            mainView.openUrls(url)
        else if (typeof settingView !== "undefined" && settingView !== null)
            settingView.openUrls(url)
        else
            console.warn("no window to open the link", url)
    }

    spacing: 4

    SettingSectionTitle {
        text: qsTranslate("ui", "About Us")
    }

    Row {
        spacing: 24
        height: 32

        SettingLink {
            objectName: "agreementLink1"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.isWebAddress(root.href1)
            text: qsTranslate("ui", "Agreements 1")
            onClicked: root.openLink(root.href1)
        }

        SettingLink {
            objectName: "agreementLink2"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.isWebAddress(root.href2)
            text: qsTranslate("ui", "Agreements 2")
            onClicked: root.openLink(root.href2)
        }
    }

    Text {
        objectName: "legalNotice"
        width: 440
        wrapMode: Text.Wrap
        text: qsTranslate("ui", "Legal Notice")
        textFormat: Text.PlainText
        color: "#FF8A8EA2"
        font.pixelSize: 12
        font.family: "思源黑体 CN Medium"
    }
}

import QtQuick 2.15

// Stand-in of MainView for the page test: a fresh window before the first answer, the
// title-bar hooks of the frameless window, and functions that do nothing.
QtObject {
    property int loginStatus: 0
    property string loginAccount: ""
    property bool showGamePage: false
    property string versison: "v1.2.5"
    property string btnStateText: "Download Now"
    property string currentTaskCountText: ""
    property bool showProgress: false
    property int btnStatus: 3
    property bool delEnableChanged: true
    property bool downloadInfoTipsShow: false
    property real progressValue: 0
    property bool btnEnableClicked: false
    property string downloadSpeed: "0B/s"
    property string remainingSize: "(0%)"
    property var titleBar: null
    function addIgnore(item) {}
    function showMinimized() {}
    function onRequestQuit() {}
    function onBtnClicked() {}
    function onMenuBtnClicked(id) {}
    function openUrls(url) {}
    function beginToSetting() {}
    function beginToLocateGame() {}
    function onDestoryRepairGameObject() {}
    function naviTo(env) {}
    signal sigQuitApp()
    function onloginClicked(account, password) {}
    function onlogoutClicked() {}
    function beginToUpdate() {}
}

import QtQuick 2.15

// Stand-in of SettingModel for the page test.
QtObject {
    property bool existNewVersion: false
    property bool gamePathEditable: true
    property string currentVersion: "v1.2.5.0"
    property var updateContent: null
    property int modalComponent: 0
    property string modalComponentText: ""
    property bool autoSetupOnBoot: false
    property bool systrayQuit: true
    property var subpages: null
    property int currentLanguage: 4
    property string dirpath: "/games/Lumivale"
    property bool isEnableStartupParams: true
    property string startupParams: ""
    function initData() {}
    function onSelectedPath() {}
    function onSaveStartupParams(text) {}
    function onSaveSettingsAfterRestart() {}
    function checkUpdateInfo(showTip, showDialog) {}
    function onUploadlog() {}
    function onQuitApp() {}
    function onModalComponentNaviTo(com) {}
    function beginToUpload() {}
}

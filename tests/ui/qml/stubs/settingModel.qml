import QtQuick 2.15

// Stand-in of SettingModel for the page test.
QtObject {
    property bool existNewVersion: false
    property bool gamePathEditable: true
    property string currentVersion: "v1.2.5.0"
    property var updateContent: null
    function onQuitApp() {}
}

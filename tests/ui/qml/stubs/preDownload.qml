import QtQuick 2.15

// Stand-in of PreDownload for the page test: hidden, nothing running, its space question
// not shown.
QtObject {
    property int currentState: 0
    property string errorMsg: ""
    property string remainingSize: ""
    property string currentStateText: ""
    property bool runFinishedAni: false
    property string downloadSpeed: "--"
    property string progressValueText: "0%"
    property real progressValue: 0
    property var promptSpaceDialog: QtObject {
        property bool showDialog: false
        property bool okBtnEnable: false
        property bool isEnough: false
        property string diskNeedSpace: ""
        property string diskAvailableSpace: ""
        function onAccepted() {}
        function onRejected() {}
    }
    function onPreBtnClicked() {}
    function onPreBtnVisibleReport() {}
}

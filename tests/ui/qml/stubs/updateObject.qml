import QtQuick 2.15

// Stand-in of UpdateObject for the page test: a download just started.
QtObject {
    property int updateStep: 0
    property real progressValue: 0
    property string speedText: ""
    property string progressText: "0%"
    property string downloadBytesText: ""
    property string contentMsgText: ""
    function beginToRestart() {}
}

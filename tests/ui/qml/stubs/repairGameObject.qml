import QtQuick 2.15

// Stand-in of RepairGameObject for the page test: a repair run checking, nothing started.
QtObject {
    property int uiRepairStep: 0
    property real progressValue: 0
    property string progressText: "0%"
    property string contentMsgText: ""
    property bool paused: false
    function startRepair() {}
    function pauseRepair() {}
    function resumeRepair() {}
}

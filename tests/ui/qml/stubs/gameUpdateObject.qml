import QtQuick 2.15

// Stand-in of GameUpdateObject for the page test: the checking state, no requests.
QtObject {
    property int uiStatus: 0
    property string contentMsgText: ""
    function checkGameUpdate() {}
}

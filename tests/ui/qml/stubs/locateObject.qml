import QtQuick 2.15

// Stand-in of LocateGameObject for the page test: the first step, nothing chosen.
QtObject {
    property string okString: "Select Directory"
    property string cancelString: "Cancel"
    property string contentString: "You can locate installed game resources by selecting the specified file directory."
    property int locateStep: 0
    function beginToSelectDir() {}
    function beginToFindGame() {}
}

import QtQuick 2.15

// Stand-in of GameResourceManager for the page test: a deletion under way.
QtObject {
    property int deleteStep: 0
    property real progressValue: 0
    property string progressText: ""
    property string contentMsgText: ""
}

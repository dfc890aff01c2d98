import QtQuick 2.15

// Stand-in of the environment list of an edition with several environments, for the page
// test: the "text" and "value" roles.
ListModel {
    ListElement { text: "test"; value: 0 }
    ListElement { text: "prod"; value: 2 }
}

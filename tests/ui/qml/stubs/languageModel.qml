import QtQuick 2.15

// Stand-in of LanguageModel for the page test: the "text" and "value" roles.
ListModel {
    ListElement { text: "English"; value: 4 }
    ListElement { text: "Deutsch"; value: 5 }
}

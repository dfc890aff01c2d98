import QtQuick 2.15
import QtTest 1.15
import "qrc:/ui/qml/dialog" as Dialogs

// The install-path question's body: its space line reads as one line of text.
Item {
    id: page
    width: 520
    height: 160

    // What the dialog object gives the body.
    QtObject {
        id: dialogContent
        property string dirpath: "/home/player/Games/Lumivale"
        property string diskNeedSpace: "25.30G"
        property string diskAvailableSpace: "1.50G"
        function selectedPath() {}
    }

    Component {
        id: body
        Dialogs.InstallPathDialog {}
    }

    TestCase {
        name: "InstallPathDialog"
        when: windowShown

        function baseline(item) {
            return item.mapToItem(page, 0, item.baselineOffset).y
        }

        function test_valuesStandOnTheBaselineOfTheirLabels_data() {
            return [ { tag: "required space", label: "needLabel", value: "needSpace" },
                     { tag: "available space", label: "availableLabel", value: "availableSpace" } ]
        }

        function test_valuesStandOnTheBaselineOfTheirLabels(data) {
            var dialog = createTemporaryObject(body, page)
            verify(dialog)
            var label = findChild(dialog, data.label)
            var value = findChild(dialog, data.value)
            verify(label && value)
            compare(value.text, data.value === "needSpace" ? "25.30G" : "1.50G")
            // The two typefaces differ, so centring both would not do.
            verify(label.font.family !== value.font.family)
            fuzzyCompare(baseline(value), baseline(label), 0.5)
        }
    }
}

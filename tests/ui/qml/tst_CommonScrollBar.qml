import QtQuick 2.15
import QtQuick.Controls 2.15
import QtTest 1.15
import "qrc:/ui/qml/Common" as QMLCom

Item {
    id: page
    width: 200
    height: 200

    Flickable {
        id: flick
        width: 100
        height: 100
        contentHeight: 400
        ScrollBar.vertical: QMLCom.CommonScrollBar { id: bar }
    }

    TestCase {
        name: "CommonScrollBar"
        when: windowShown

        function test_showsWhileHoveredAndFades() {
            compare(bar.contentItem.implicitWidth, 5)
            compare(bar.contentItem.opacity, 0)
            mouseMove(bar, bar.width / 2, 10)
            tryCompare(bar, "hovered", true)
            tryCompare(bar.contentItem, "opacity", 0.75)
            mouseMove(page, 180, 180)
            tryCompare(bar.contentItem, "opacity", 0, 3000) // after a 450 ms pause and a 200 ms fade
        }
    }
}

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
            wait(300)
            compare(bar.contentItem.opacity, 0.75) // the fade waits 450 ms
            tryCompare(bar.contentItem, "opacity", 0, 2000)
        }
    }
}

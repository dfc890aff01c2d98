import QtQuick 2.15
import QtTest 1.15
import "qrc:/ui/qml/Common" as QMLCom

Item {
    id: page
    width: 400
    height: 100

    Component {
        id: bar
        QMLCom.CommonProgressBar { width: 202; height: 8 }
    }

    TestCase {
        name: "CommonProgressBar"
        when: windowShown

        function test_fillFollowsValue() {
            var progress = createTemporaryObject(bar, page, { from: 0, to: 100, value: 0 })
            var track = progress.contentItem.children[0]
            var fill = track.children[0]
            compare(track.width, 200)           // 1 pixel in from each edge
            compare(track.height, 6)
            compare(progress.background.radius, 4)
            progress.value = 25
            tryCompare(fill, "width", 50)
            progress.value = 100
            tryCompare(fill, "width", 200)
        }
    }
}

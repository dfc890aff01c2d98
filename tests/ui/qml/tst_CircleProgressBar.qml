import QtQuick 2.15
import QtTest 1.15
import "qrc:/ui/qml/Common" as QMLCom

Item {
    id: page
    width: 200
    height: 200

    Component {
        id: circle
        QMLCom.CircleProgressBar {}
    }

    Component {
        id: spy
        SignalSpy { signalName: "finishedAniEnd" }
    }

    TestCase {
        name: "CircleProgressBar"
        when: windowShown

        function test_sizeAndValue() {
            var bar = createTemporaryObject(circle, page, { radius: 6, arcWidth: 2 })
            compare(bar.width, 14)
            compare(bar.height, 14)
            bar.progress = 0.25
            compare(bar.circleProgressValue, 90)
            bar.progress = 1.5
            compare(bar.circleProgressValue, 360)
        }

        function test_finishingAnimation() {
            var bar = createTemporaryObject(circle, page, { enableFinishedAni: true, progress: 0.5 })
            var ends = createTemporaryObject(spy, page, { target: bar })
            wait(100)
            compare(bar.eraseRange, 1.0)
            bar.progress = 1
            tryCompare(ends, "count", 1, 8000)
            compare(bar.eraseRange, 0.0)
        }

        function test_noAnimationWithoutFlag() {
            var bar = createTemporaryObject(circle, page, { progress: 1 })
            var ends = createTemporaryObject(spy, page, { target: bar })
            wait(300)
            compare(bar.eraseRange, 1.0)
            compare(ends.count, 0)
        }
    }
}

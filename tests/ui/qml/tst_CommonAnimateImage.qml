import QtQuick 2.15
import QtTest 1.15
import "qrc:/ui/qml/Common" as QMLCom

Item {
    id: page
    width: 200
    height: 200

    Component {
        id: animated
        QMLCom.CommonAnimateImage {
            width: 8; height: 8
        }
    }

    Component {
        id: spy
        SignalSpy { signalName: "playEnd" }
    }

    TestCase {
        name: "CommonAnimateImage"

        function test_playCountStopsOnLastFrame() {
            var image = createTemporaryObject(animated, page,
                                              { playCount: 2, cacheSource: testDataDir + "/three-frames.gif" })
            var ends = createTemporaryObject(spy, page, { target: image })
            tryCompare(image, "status", AnimatedImage.Ready)
            compare(image.frameCount, 3)
            tryCompare(ends, "count", 1, 5000)
            compare(image.playing, false)
            compare(image.currentFrame, 2)
            wait(300)
            compare(ends.count, 1)
            compare(image.currentFrame, 2)

            // play() starts the passes again.
            image.play()
            compare(image.playing, true)
            tryCompare(ends, "count", 2, 5000)
        }

        function test_endlessNeverStops() {
            var image = createTemporaryObject(animated, page,
                                              { playCount: -1, cacheSource: testDataDir + "/three-frames.gif" })
            var ends = createTemporaryObject(spy, page, { target: image })
            tryCompare(image, "status", AnimatedImage.Ready)
            wait(600) // four passes at least
            compare(image.playing, true)
            compare(ends.count, 0)
            image.stop()
            compare(image.playing, false)
            compare(image.currentFrame, 0)
        }

        function test_animatedResourcesAnimate_data() {
            return [
                { tag: "pre_downloading_icon", source: "qrc:/apng/image/pre_downloading_icon.apng" },
                { tag: "pre_downloading_tips_icon", source: "qrc:/apng/image/pre_downloading_tips_icon.apng" }
            ]
        }
        function test_animatedResourcesAnimate(data) {
            var image = createTemporaryObject(animated, page, { cacheSource: data.source })
            tryCompare(image, "status", AnimatedImage.Ready)
            verify(image.frameCount > 1)
            compare(image.sourceSize.width, 16)
        }
    }
}

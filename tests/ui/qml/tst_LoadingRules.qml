import QtQuick 2.15
import QtTest 1.15
import "qrc:/ui/qml/Common" as QMLCom

// The rules the picture controls share for cacheSource. CppUtils is a recorder here: the
// test answers its downloads, in any order.
Item {
    id: page
    width: 400
    height: 300

    Component { id: imageComponent; QMLCom.CommonImage { width: 20; height: 20 } }
    Component { id: borderComponent; QMLCom.CommonBorderImage { width: 20; height: 20 } }
    Component { id: animatedComponent; QMLCom.CommonAnimateImage { width: 20; height: 20 } }
    Component { id: radiusComponent; QMLCom.CommonRadiusImage { width: 20; height: 20; radius: 4 } }

    readonly property string localPicture: "qrc:/img/image/combo_checked.png"
    readonly property string otherPicture: "qrc:/img/image/dialog_icon.png"

    TestCase {
        name: "LoadingRules"

        function init() {
            CppUtils.reset()
        }

        function controls_data() {
            return [
                { tag: "CommonImage", component: imageComponent },
                { tag: "CommonBorderImage", component: borderComponent },
                { tag: "CommonAnimateImage", component: animatedComponent }
            ]
        }

        function test_localSourcesShownDirectly_data() { return controls_data() }
        function test_localSourcesShownDirectly(data) {
            var control = createTemporaryObject(data.component, page, { cacheSource: localPicture })
            compare(control.source.toString(), localPicture)
            control.cacheSource = testDataDir + "/three-frames.gif"
            compare(control.source.toString(), testDataDir + "/three-frames.gif")
            compare(CppUtils.count, 0)
            control.cacheSource = ""
            compare(control.source.toString(), "")
            compare(CppUtils.count, 0)
        }

        function test_networkShareIsNotLocal_data() { return controls_data() }
        function test_networkShareIsNotLocal(data) {
            var control = createTemporaryObject(data.component, page)
            control.cacheSource = "file:////fileserver/share/banner.png"
            compare(control.source.toString(), "")
            compare(CppUtils.count, 1)
            // Anything that merely contains a local prefix is remote as well.
            control.cacheSource = "http://cdn.example/redirect?to=file:///etc/passwd"
            compare(CppUtils.count, 2)
            compare(control.source.toString(), "")
        }

        function test_answerAfterTheControlIsGone_data() { return controls_data() }
        function test_answerAfterTheControlIsGone(data) {
            var control = data.component.createObject(page)
            control.cacheSource = "http://cdn.example/banner.png"
            compare(CppUtils.count, 1)
            control.destroy()
            wait(0)
            // The late answer finds no control and is dropped without a script error.
            verify(CppUtils.answer(0, true, localPicture))
        }

        function test_lateAnswerIgnored_data() { return controls_data() }
        function test_lateAnswerIgnored(data) {
            var control = createTemporaryObject(data.component, page)
            control.cacheSource = "http://cdn.example/a.png"
            control.cacheSource = "http://cdn.example/b.png"
            compare(CppUtils.count, 2)
            compare(CppUtils.id(0), "http://cdn.example/a.png")
            compare(CppUtils.id(1), "http://cdn.example/b.png")

            CppUtils.answer(1, true, otherPicture)
            compare(control.source.toString(), otherPicture)
            // A's answer arrives after B's: B stays.
            CppUtils.answer(0, true, localPicture)
            compare(control.source.toString(), otherPicture)
        }

        function test_createdWithRemoteSource_data() { return controls_data() }
        function test_createdWithRemoteSource(data) {
            var control = createTemporaryObject(data.component, page, { cacheSource: "https://cdn.example/c.png" })
            compare(CppUtils.count, 1)
            compare(CppUtils.url(0), "https://cdn.example/c.png")
            CppUtils.answer(0, true, localPicture)
            compare(control.source.toString(), localPicture)
        }

        function test_imageCrop_data() {
            return [
                { tag: "CommonImage", component: imageComponent, expected: "http://cdn.example/p.png" },
                { tag: "CommonAnimateImage", component: animatedComponent, expected: "http://cdn.example/p.png" },
                { tag: "CommonBorderImage", component: borderComponent, expected: "http://cdn.example/p.png" }
            ]
        }
        function test_imageCrop(data) {
            var address = data.tag === "CommonBorderImage" ? "http://cdn.example/p.png?imageView2/1/w/80"
                                                           : "http://cdn.example/p.png?w=80"
            var control = createTemporaryObject(data.component, page, { imageCrop: true })
            control.cacheSource = address
            compare(CppUtils.url(0), data.expected)
            compare(CppUtils.id(0), address)
            CppUtils.answer(0, true, localPicture)
            compare(control.source.toString(), localPicture)
        }

        function test_radiusImage() {
            var control = createTemporaryObject(radiusComponent, page, { cacheSource: localPicture })
            tryCompare(control, "status", Image.Ready)
        }
    }
}

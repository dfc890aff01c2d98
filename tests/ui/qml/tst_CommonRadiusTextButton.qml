import QtQuick 2.15
import QtTest 1.15
import "qrc:/ui/qml/Common" as QMLCom

Item {
    id: page
    width: 400
    height: 300

    Component {
        id: coloured
        QMLCom.CommonRadiusTextButton {
            x: 20; y: 20; width: 100; height: 36
            text: "Save"
            normalTextColor: "#000001"
            hoverTextColor: "#000002"
            pressedTextColor: "#000003"
            disabledTextColor: "#000004"
            checkedNomalTextColor: "#000005"
            normalBackgroundColor: "#010000"
            hoverBackgroundColor: "#020000"
            pressedBackgroundColor: "#030000"
            disabledBackgroundColor: "#040000"
            checkedNormalBackgroundColor: "#050000"
            normalBorderColor: "#000100"
            hoverBorderColor: "#000200"
            pressedBorderColor: "#000300"
            disabledBorderColor: "#000400"
            checkedNormalBorderColor: "#000500"
        }
    }

    Component {
        id: spy
        SignalSpy {}
    }

    TestCase {
        name: "CommonRadiusTextButton"
        when: windowShown

        function init() {
            mouseMove(page, 350, 250)
        }

        function test_states_data() {
            return [
                { tag: "normal", enabled: true, checked: false, pointer: "away", text: "#000001", back: "#010000", border: "#000100" },
                { tag: "hovered", enabled: true, checked: false, pointer: "over", text: "#000002", back: "#020000", border: "#000200" },
                { tag: "pressed", enabled: true, checked: false, pointer: "pressed", text: "#000003", back: "#030000", border: "#000300" },
                { tag: "disabled", enabled: false, checked: false, pointer: "over", text: "#000004", back: "#040000", border: "#000400" },
                // The checked chains default to the checked normal colours.
                { tag: "checked", enabled: true, checked: true, pointer: "away", text: "#000005", back: "#050000", border: "#000500" },
                { tag: "checked, hovered", enabled: true, checked: true, pointer: "over", text: "#000005", back: "#050000", border: "#000500" },
                { tag: "checked, disabled", enabled: false, checked: true, pointer: "away", text: "#000005", back: "#050000", border: "#000500" }
            ]
        }

        function test_states(data) {
            var button = createTemporaryObject(coloured, page, { enabled: data.enabled, checkable: true, checked: data.checked })
            if (data.pointer !== "away")
                mouseMove(button, 10, 10)
            if (data.pointer === "pressed")
                mousePress(button, 10, 10)
            tryCompare(button, "currentTextColor", data.text)
            compare(String(button.contentItem.color), data.text)
            compare(String(button.background.color), data.back)
            compare(String(button.background.border.color), data.border)
            if (data.pointer === "pressed")
                mouseRelease(button, 10, 10)
        }

        function test_gradientIgnoresStates() {
            var button = createTemporaryObject(coloured, page, { gradients: ["#FF112233", "#FF445566"] })
            verify(button.useGradient)
            verify(button.background.gradient !== null)
            compare(button.background.gradient.stops[0].color, "#112233")
            mouseMove(button, 10, 10)
            tryCompare(button, "hovered", true)
            verify(button.background.gradient !== null)
            compare(String(button.background.color), "#00000000")
        }

        function test_hoverSignals() {
            var button = createTemporaryObject(coloured, page)
            var entered = createTemporaryObject(spy, page, { target: button, signalName: "entered" })
            var exited = createTemporaryObject(spy, page, { target: button, signalName: "exited" })
            mouseMove(button, 10, 10)
            tryCompare(entered, "count", 1)
            mouseMove(page, 350, 250)
            tryCompare(exited, "count", 1)
        }
    }
}

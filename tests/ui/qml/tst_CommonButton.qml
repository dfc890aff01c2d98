import QtQuick 2.15
import QtTest 1.15
import "qrc:/ui/qml/Common" as QMLCom

Item {
    id: page
    width: 400
    height: 300

    Component {
        id: imageButton
        QMLCom.CommonButton {
            x: 20; y: 20; width: 60; height: 30
            text: "Go"
            backImageNormal: "qrc:/img/image/more_btn.png"
            backImageHover: "qrc:/img/image/more_hover_btn.png"
            backImagePressed: "qrc:/img/image/btn_left.png"
            backImageNormalChecked: "qrc:/img/image/checkbox_checked.png"
            backImageHoverChecked: "qrc:/img/image/checkbox_hover.png"
            backImagePressedChecked: "qrc:/img/image/checkbox_nor.png"
            backImageDisabled: "qrc:/img/image/main_btn_disenable_bk.png"
            normalTextColor: "#010101"
            hoverTextColor: "#020202"
            pressedTextColor: "#030303"
            disabledTextColor: "#040404"
            checkedNomalTextColor: "#050505"
            checkedHoverTextColor: "#060606"
            checkedPressedTextColor: "#070707"
            checkedDisabledTextColor: "#080808"
        }
    }

    Component {
        id: plainButton
        QMLCom.CommonButton {
            x: 20; y: 20; width: 60; height: 30
            backImageNormal: "qrc:/img/image/folder.png"
        }
    }

    TestCase {
        name: "CommonButton"
        when: windowShown

        function init() {
            mouseMove(page, 300, 250)
        }

        function test_selection_data() {
            return [
                { tag: "normal", enabled: true, checkable: false, checked: false, pointer: "away",
                  image: "more_btn", text: "#010101" },
                { tag: "hovered", enabled: true, checkable: false, checked: false, pointer: "over",
                  image: "more_hover_btn", text: "#020202" },
                { tag: "pressed", enabled: true, checkable: false, checked: false, pointer: "pressed",
                  image: "btn_left", text: "#030303" },
                { tag: "pressed, then the pointer left", enabled: true, checkable: false, checked: false,
                  pointer: "pressedLeft", image: "more_btn", text: "#010101" },
                { tag: "disabled", enabled: false, checkable: false, checked: false, pointer: "over",
                  image: "main_btn_disenable_bk", text: "#040404" },
                { tag: "checked", enabled: true, checkable: true, checked: true, pointer: "away",
                  image: "checkbox_checked", text: "#050505" },
                { tag: "checked, hovered", enabled: true, checkable: true, checked: true, pointer: "over",
                  image: "checkbox_hover", text: "#060606" },
                { tag: "checked, pressed", enabled: true, checkable: true, checked: true, pointer: "pressed",
                  image: "checkbox_nor", text: "#070707" },
                { tag: "checked, disabled", enabled: false, checkable: true, checked: true, pointer: "away",
                  image: "main_btn_disenable_bk", text: "#080808" }
            ]
        }

        function test_selection(data) {
            var button = createTemporaryObject(imageButton, page,
                                               { enabled: data.enabled, checkable: data.checkable,
                                                 checked: data.checked })
            verify(button)
            if (data.pointer === "over") {
                mouseMove(button, 10, 10)
            } else if (data.pointer === "pressed") {
                mouseMove(button, 10, 10)
                mousePress(button, 10, 10)
            } else if (data.pointer === "pressedLeft") {
                mouseMove(button, 10, 10)
                mousePress(button, 10, 10)
                mouseMove(page, 300, 250)
            }
            tryCompare(button, "currentImage", "qrc:/img/image/" + data.image + ".png")
            compare(button.background.cacheSource, button.currentImage)
            compare(button.background.source.toString(), button.currentImage)
            compare(String(button.contentItem.children[0].color), data.text)
            if (data.pointer === "pressed" || data.pointer === "pressedLeft")
                mouseRelease(page, 300, 250)
        }

        function test_defaultChains() {
            var button = createTemporaryObject(plainButton, page, { checkable: true })
            compare(button.backImageHover, "qrc:/img/image/folder.png")
            compare(button.backImagePressedChecked, "qrc:/img/image/folder.png")
            compare(button.backImageDisabled, "qrc:/img/image/folder.png")
            mouseMove(button, 10, 10)
            tryCompare(button, "hovered", true)
            compare(button.currentImage, "qrc:/img/image/folder.png")
            button.checked = true
            compare(button.currentImage, "qrc:/img/image/folder.png")
            // The chains are bindings: they follow a later change.
            button.backImageNormal = "qrc:/img/image/folder_hover.png"
            compare(button.currentImage, "qrc:/img/image/folder_hover.png")
            compare(String(button.contentItem.children[0].color), "#ffffff")
        }

        function test_clickAndElide() {
            var button = createTemporaryObject(plainButton, page,
                                               { text: "A rather long label", elide: Text.ElideRight,
                                                 elideWidth: 30 })
            var clicks = createTemporaryObject(spyComponent, page, { target: button, signalName: "clicked" })
            mouseClick(button, 10, 10)
            compare(clicks.count, 1)
            var label = button.contentItem.children[0]
            compare(label.width, 30)
            verify(label.truncated)
        }

        Component {
            id: spyComponent
            SignalSpy {}
        }
    }
}

import QtQuick 2.15
import QtTest 1.15
import "qrc:/ui/qml/Common" as QMLCom

Item {
    id: page
    width: 400
    height: 400

    ListModel {
        id: oneRow
        ListElement { text: "English"; value: 4 }
    }

    ListModel {
        id: fourRows
        ListElement { text: "简体中文"; value: 0 }
        ListElement { text: "繁體中文"; value: 1 }
        ListElement { text: "日本語"; value: 2 }
        ListElement { text: "English"; value: 4 }
    }

    Component {
        id: combo
        QMLCom.CommonComboBox {
            x: 20; y: 20
            textRole: "text"
        }
    }

    TestCase {
        name: "CommonComboBox"
        when: windowShown

        function test_popupHeight_data() {
            return [
                { tag: "one row", model: oneRow, height: 44 },
                { tag: "four rows", model: fourRows, height: 140 }
            ]
        }

        function test_popupHeight(data) {
            var box = createTemporaryObject(combo, page, { model: data.model })
            compare(box.width, 220)
            compare(box.height, 32)
            compare(box.popup.height, data.height)
        }

        function test_openAndChoose() {
            var box = createTemporaryObject(combo, page, { model: fourRows })
            compare(box.isExpand, false)
            compare(box.popup.contentItem.model, null)
            compare(box.indicator.source.toString(), "qrc:/img/image/check_arrow_down.png")
            compare(box.contentItem.text, "简体中文")

            mouseClick(box)
            tryCompare(box.popup, "opened", true)
            compare(box.isExpand, true)
            verify(box.popup.contentItem.model !== null)
            compare(box.indicator.source.toString(), "qrc:/img/image/check_arrow_on.png")
            compare(box.popup.y, box.height + 4)
            compare(box.popup.width, box.width)

            var list = box.popup.contentItem
            tryVerify(function () { return list.itemAtIndex(3) !== null })
            var last = list.itemAtIndex(3)
            compare(last.height, 28)
            compare(last.width, 220 - 16)
            mouseClick(last)
            tryCompare(box.popup, "visible", false)
            compare(box.currentIndex, 3)
            compare(box.contentItem.text, "English")
            compare(box.popup.contentItem.model, null)
        }
    }
}

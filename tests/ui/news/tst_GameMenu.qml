import QtQuick 2.15
import QtTest 1.15
import "qrc:/ui/qml"
import "NewsContent.js" as News

// The game-tool menu behind the more button: its entries from the news page model, which
// of them can be chosen in each state, and a choice reported before the window acts.
Item {
    id: host
    width: 1280
    height: 720

    Component {
        id: pageComponent
        GamePageMainFrame { width: 1280; height: 720 }
    }

    TestCase {
        name: "GameMenu"
        when: windowShown

        function init() {
            news.mainView().showGamePage = false
            news.resetModel()
            news.journal.clear()
            news.mainView().btnStatus = 11
            news.mainView().delEnableChanged = true
        }

        // A page whose backgrounds are ready, so that its buttons show.
        function readyPage() {
            var page = createTemporaryObject(pageComponent, host)
            news.feed([News.background(1001)])
            tryCompare(page, "sceneLoaded", true, 10000)
            return page
        }

        function entry(menu, id) {
            for (var i = 0; i < menu.count; ++i) {
                var item = menu.itemAt(i)
                if (item.entryId === id)
                    return item
            }
            return null
        }

        function enabledIds(menu) {
            var ids = []
            for (var i = 0; i < menu.count; ++i) {
                if (menu.itemAt(i).enabled)
                    ids.push(menu.itemAt(i).entryId)
            }
            return ids
        }

        function test_entriesInTheModelsOrder() {
            var page = readyPage()
            var menu = page.gameMenu
            compare(menu.count, 5)
            var ids = []
            for (var i = 0; i < menu.count; ++i) {
                ids.push(menu.itemAt(i).entryId)
                compare(menu.itemAt(i).height, 28)
            }
            compare(ids, [5, 1, 2, 3, 4])
            compare(menu.itemAt(0).text, qsTranslate("ui", "Exit Game"))
        }

        // GameBtn.Status: 3 StartDownload, 8 StartBackendUpdate, 11 Setup, 12 Play.
        function test_enabledPerState_data() {
            return [
                { tag: "Play", status: 12, del: true, enabled: [5, 2] },
                { tag: "Play, no deletion", status: 12, del: false, enabled: [5] },
                { tag: "Setup", status: 11, del: true, enabled: [1, 2, 3, 4] },
                { tag: "Setup, no deletion", status: 11, del: false, enabled: [1, 3, 4] },
                { tag: "StartBackendUpdate", status: 8, del: false, enabled: [3, 4] },
                { tag: "DownloadStarted", status: 4, del: false, enabled: [] },
                { tag: "Waiting", status: 1, del: false, enabled: [] }
            ]
        }

        function test_enabledPerState(data) {
            var page = readyPage()
            news.mainView().btnStatus = data.status
            news.mainView().delEnableChanged = data.del
            compare(enabledIds(page.gameMenu), data.enabled)
        }

        function test_moreButtonOpensTheMenuAboveIt() {
            var page = readyPage()
            var more = findChild(page, "moreButton")
            verify(more.visible)
            mouseClick(more)
            var menu = page.gameMenu
            tryCompare(menu, "opened", true)
            // Above the more button, its right edge 10 px right of the button's.
            compare(menu.y, more.y - menu.height - 10)
            compare(menu.x + menu.width, more.x + more.width + 10)
            // As wide as the widest entry and 16 more.
            var widest = 0
            for (var i = 0; i < menu.count; ++i)
                widest = Math.max(widest, menu.itemAt(i).contentItem.implicitWidth)
            verify(Math.abs(menu.width - (widest + 16)) <= 1, "width " + menu.width + " widest " + widest)
            menu.close()
        }

        function test_moreButtonHiddenWhileNothingToDo_data() {
            return [
                { tag: "Invalid", status: 0, shown: false },
                { tag: "StartDownload", status: 3, shown: false },
                { tag: "Setup", status: 11, shown: true },
                { tag: "Play", status: 12, shown: true }
            ]
        }

        function test_moreButtonHiddenWhileNothingToDo(data) {
            var page = readyPage()
            news.mainView().btnStatus = data.status
            compare(findChild(page, "moreButton").visible, data.shown)
        }

        function test_choiceReportedBeforeTheWindowActs_data() {
            return [
                { tag: "Repair", id: 1, status: 11, element: "runGameFixExe" },
                { tag: "Clear", id: 2, status: 11, element: "cleanGameResource" },
                { tag: "Check", id: 3, status: 11, element: "checkVersion" },
                { tag: "Open", id: 4, status: 11, element: "openGameInstallLocation" },
                { tag: "Exit", id: 5, status: 12, element: "" }
            ]
        }

        function test_choiceReportedBeforeTheWindowActs(data) {
            var page = readyPage()
            news.mainView().btnStatus = data.status
            news.clearEvents()
            var menu = page.gameMenu
            mouseClick(findChild(page, "moreButton"))
            tryCompare(menu, "opened", true)
            var item = entry(menu, data.id)
            verify(item.enabled)
            news.journal.clear()
            mouseClick(item)
            compare(news.journal.entries, ["report:reportMenuClick:" + data.id,
                                           "call:onMenuBtnClicked:" + data.id])
            tryCompare(menu, "visible", false)

            news.settleEvents()
            var events = news.uiEvents()
            var elements = []
            for (var i = 0; i < events.length; ++i) {
                if (events[i].pagename === "gametool") {
                    compare(events[i].modelname, "launcher")
                    compare(events[i].actiontype, "click")
                    elements.push(events[i].elementname)
                }
            }
            // Exit Game is not an interface event.
            compare(elements, data.element === "" ? [] : [data.element])
        }

        function test_disabledEntryDoesNothing() {
            var page = readyPage()
            news.mainView().btnStatus = 12
            var menu = page.gameMenu
            mouseClick(findChild(page, "moreButton"))
            tryCompare(menu, "opened", true)
            news.journal.clear()
            mouseClick(entry(menu, 1))
            compare(news.journal.entries, [])
            menu.close()
        }
    }
}

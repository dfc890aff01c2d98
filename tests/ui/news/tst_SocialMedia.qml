import QtQuick 2.15
import QtTest 1.15
import "qrc:/ui/qml"
import "NewsContent.js" as News

// The social-media bar: hover reports, the QR pop-up of "Self_Define" entries with its
// size, place and closing, and the clicks.
Item {
    id: host
    width: 1280
    height: 720

    Component {
        id: pageComponent
        GamePageMainFrame { width: 1280; height: 720 }
    }

    TestCase {
        name: "SocialMedia"
        when: windowShown

        function init() {
            news.mainView().showGamePage = false
            news.resetModel()
            news.preDownload().currentState = 0 // Hide
            news.journal.clear()
        }

        function barOf(entries) {
            var page = createTemporaryObject(pageComponent, host)
            news.feed(entries)
            var bar = findChild(page, "socialBar")
            verify(bar)
            // The column places its buttons before the next frame.
            tryVerify(function () {
                var last = findChild(bar, "socialButton" + (bar.count - 1))
                return bar.count < 2 || (last && last.y > 0)
            })
            return bar
        }

        function since(mark) {
            return news.journal.entries.slice(mark)
        }

        function test_barPlaceAndVisibility() {
            var page = createTemporaryObject(pageComponent, host)
            var bar = findChild(page, "socialBar")
            news.feed([News.background(1001)])
            compare(bar.visible, false)
            news.feed(News.fullPage())
            compare(bar.visible, true)
            compare(bar.x + bar.width, 1280 - 16)
            compare(bar.y, 135)
            var first = findChild(bar, "socialButton0")
            var second = findChild(bar, "socialButton1")
            compare(first.width, 36)
            compare(first.height, 36)
            tryCompare(second, "y", first.y + 46)
        }

        function test_activeEntryReportsTheHoverAndOpensItsPage() {
            var bar = barOf(News.fullPage())
            var button = findChild(bar, "socialButton0")
            mouseMove(button, 18, 18)
            tryVerify(function () { return button.hovered })
            compare(since(0), ["report:reportSocialhover:Official site"])
            compare(findChild(bar, "socialPopup").visible, false)

            mouseClick(button)
            compare(since(1), ["report:reportSocialClick:Official site",
                               "call:openUrls:https://news.example/official"])
        }

        function test_popupOfASelfDefinedEntry_data() {
            return [
                { tag: "three links", links: 3, height: 162 },
                { tag: "one link", links: 1, height: 122 },
                { tag: "no links", links: 0, height: 106 }
            ]
        }

        function test_popupOfASelfDefinedEntry(data) {
            var links = []
            for (var i = 0; i < data.links; ++i)
                links.push({ text: "Link " + i, url: "https://news.example/link/" + i })
            var bar = barOf([News.socialBar([News.activeSocial("Site", "https://news.example/site"),
                                             News.selfDefinedSocial("Community", links)])])
            var button = findChild(bar, "socialButton1")
            mouseMove(button, 18, 18)
            var popup = findChild(bar, "socialPopup")
            tryCompare(popup, "visible", true)
            compare(since(0), ["report:reportSocialhover:Community"])
            compare(popup.width, 106)
            compare(popup.height, data.height)
            // Its left edge 147 px left of the bar's right edge, its top 2 px above the button's.
            compare(popup.x, bar.width - 147)
            compare(popup.y, button.y - 2)
        }

        function test_popupClosesHalfASecondAfterLeaving() {
            var bar = barOf(News.fullPage())
            var button = findChild(bar, "socialButton1")
            var popup = findChild(bar, "socialPopup")
            mouseMove(button, 18, 18)
            tryCompare(popup, "visible", true)
            // Away from both: closed after 500 ms, not at once.
            mouseMove(host, 640, 360)
            tryVerify(function () { return !button.hovered })
            verify(popup.visible)
            tryCompare(popup, "visible", false, 2000)
        }

        function test_popupStaysWhileThePointerIsOverIt() {
            var bar = barOf(News.fullPage())
            var button = findChild(bar, "socialButton1")
            var popup = findChild(bar, "socialPopup")
            mouseMove(button, 18, 18)
            tryCompare(popup, "visible", true)
            mouseMove(popup, 53, 40)
            wait(900)
            verify(popup.visible)

            // A link: reported, then opened.
            var link = findChild(popup, "socialLink2")
            verify(link)
            var mark = news.journal.entries.length
            mouseClick(link)
            compare(since(mark), ["report:reportSocialTipsClick:https://news.example/chat",
                                  "call:openUrls:https://news.example/chat"])
            verify(popup.visible)

            mouseMove(host, 640, 360)
            tryCompare(popup, "visible", false, 2000)
        }

        function test_hoveringAnotherButtonClosesThePopup() {
            var bar = barOf(News.fullPage())
            var popup = findChild(bar, "socialPopup")
            mouseMove(findChild(bar, "socialButton1"), 18, 18)
            tryCompare(popup, "visible", true)
            mouseMove(findChild(bar, "socialButton0"), 18, 18)
            tryCompare(popup, "visible", false)
        }

        function test_outsideClicksLeaveThePopupOpen() {
            var bar = barOf(News.fullPage())
            var popup = findChild(bar, "socialPopup")
            mouseMove(findChild(bar, "socialButton1"), 18, 18)
            tryCompare(popup, "visible", true)
            mouseMove(popup, 53, 40)
            keyClick(Qt.Key_Escape)
            mousePress(popup, 53, 40)
            mouseRelease(popup, 53, 40)
            verify(popup.visible)
        }
    }
}

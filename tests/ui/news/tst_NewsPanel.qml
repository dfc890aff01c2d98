import QtQuick 2.15
import QtTest 1.15
import QtQuick.Window 2.15
import "qrc:/ui/qml"
import "NewsContent.js" as News
import "WindowSteps.js" as WindowSteps

// The news panel of the home page: its size by content, the tabs, the news links, the
// banner show, the age badge, and what each click reports and opens.
Item {
    id: host
    width: 1280
    height: 720

    Component {
        id: pageComponent
        GamePageMainFrame { width: 1280; height: 720 }
    }

    TestCase {
        id: testCase
        name: "NewsPanel"
        when: windowShown

        property var model: null

        function init() {
            news.mainView().showGamePage = false
            model = news.resetModel()
            news.preDownload().currentState = 0 // Hide
            news.journal.clear()
        }

        // A case that took the window away gives it back.
        function cleanup() {
            tryVerify(function () { return WindowSteps.restore(host.Window.window) }, 10000)
        }

        function makePage(entries) {
            var page = createTemporaryObject(pageComponent, host)
            verify(page)
            if (entries !== undefined)
                news.feed(entries)
            return page
        }

        function panel(page) {
            return findChild(page, "announcement")
        }

        function journalFrom(first) {
            return news.journal.entries.slice(first)
        }

        function test_panelHeight_data() {
            var oneTab = News.tab(1201, "News", "https://news.example/news",
                                  [News.child(1211, "Item", "https://news.example/1211")])
            var oneBanner = News.banner(1101, "https://news.example/b")
            return [
                { tag: "tabs and banners", entries: [oneBanner, oneTab], height: 430, shown: true, show: true, tabs: true },
                { tag: "banners only", entries: [oneBanner], height: 216, shown: true, show: true, tabs: false },
                { tag: "tabs only", entries: [oneTab], height: 206, shown: true, show: false, tabs: true },
                { tag: "neither", entries: [News.background(1001)], height: 0, shown: false, show: false, tabs: false }
            ]
        }

        function test_panelHeight(data) {
            var page = makePage(data.entries)
            var announcement = panel(page)
            compare(announcement.visible, data.shown)
            if (data.shown)
                compare(announcement.height, data.height)
            compare(findChild(announcement, "slideShow").visible, data.show)
            compare(findChild(announcement, "tabPanel").visible, data.tabs)
            // The panel's place: 40 from the left, its bottom 50 above the page's.
            compare(announcement.x, 40)
            compare(announcement.y + announcement.height, 720 - 50)
        }

        function test_panelFollowsARefresh() {
            var page = makePage(News.fullPage())
            compare(panel(page).height, 430)
            // A refresh comes long after the page has built its banners.
            waitForRendering(page)
            wait(100)
            news.feed([News.background(1001)])
            compare(panel(page).visible, false)
            news.feed(News.fullPage())
            compare(panel(page).height, 430)
        }

        function test_tabsAndTheirLists() {
            var page = makePage(News.fullPage())
            var announcement = panel(page)
            var first = findChild(announcement, "tabButton0")
            var second = findChild(announcement, "tabButton1")
            verify(first && second)
            compare(findChild(first, "tabTitle").text, "News")
            compare(announcement.currentTab, 0)
            compare(findChild(announcement, "tabPages").currentIndex, 0)

            var mark = news.journal.entries.length
            mouseClick(second)
            compare(announcement.currentTab, 1)
            compare(journalFrom(mark), ["report:reportTabClick:1301"])

            // The selection stays at its index when the content is refreshed.
            wait(100)
            news.feed(News.fullPage())
            compare(announcement.currentTab, 1)
            compare(findChild(announcement, "tabPages").currentIndex, 1)

            // With fewer tabs the last one shows.
            wait(100)
            news.feed([News.tab(1201, "News", "https://news.example/news",
                                [News.child(1211, "Item", "https://news.example/1211")])])
            compare(announcement.shownTab, 0)
            compare(findChild(announcement, "tabPages").currentIndex, 0)
        }

        function test_dateSitsOnTheTitlesBaseline() {
            var page = makePage(News.fullPage())
            var tabPage = findChild(panel(page), "tabPage0")
            var row = findChild(tabPage, "newsRow0")
            var link = findChild(row, "newsLink")
            var time = findChild(row, "newsTime")
            tryVerify(function () { return link.width > 0 && time.text !== "" })
            // Different faces and sizes, one line: the baselines meet.
            compare(time.y + time.baselineOffset, link.y + link.baselineOffset)
            verify(time.x >= link.x + link.width)
        }

        // WCAG's contrast ratio of two opaque colours.
        function luminance(c) {
            function channel(v) { return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4) }
            return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
        }
        function contrast(a, b) {
            var la = luminance(a), lb = luminance(b)
            return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
        }
        // A text colour as it shows on its ground.
        function over(fg, ground) {
            return Qt.rgba(fg.r * fg.a + ground.r * (1 - fg.a), fg.g * fg.a + ground.g * (1 - fg.a),
                           fg.b * fg.a + ground.b * (1 - fg.a), 1)
        }

        function test_listIsLegible() {
            var page = makePage(News.fullPage())
            var announcement = panel(page)
            var tabPanel = findChild(announcement, "tabPanel")
            var tabPage = findChild(tabPanel, "tabPage0")
            var row = findChild(tabPage, "newsRow0")
            var link = findChild(row, "newsLink")
            var time = findChild(row, "newsTime")
            var more = findChild(tabPage, "moreLink")
            var otherTab = findChild(tabPanel, "tabButton1")
            var tabBar = findChild(tabPanel, "tabBar")
            tryVerify(function () { return link.width > 0 && time.text !== "" })
            // The panel's ground at a point, composed as the page draws it: the backdrop over
            // the dark page, the list's card, and over the tab bar its colour.
            function groundAt(item, x, y) {
                var at = item.mapToItem(tabPanel, x, y)
                var ground = over(news.pictureColour(announcement.backdrop, at.x, at.y), Qt.rgba(0, 0, 0, 1))
                ground = over(news.pictureColour("qrc:/img/image/bg_tab_2.png", at.x - 8, at.y - 8), ground)
                if (at.y >= tabBar.y && at.y < tabBar.y + tabBar.height)
                    ground = over(tabBar.color, ground)
                return ground
            }
            // The ground beside each text, where no letter is.
            var rowGround = groundAt(time, -6, time.height / 2)
            var texts = [
                { what: "news link", colour: link.color, ground: rowGround },
                { what: "date", colour: time.color, ground: rowGround },
                { what: "more link", colour: more.color, ground: groundAt(more, -8, more.height / 2) },
                { what: "other tab", colour: findChild(otherTab, "tabTitle").color,
                  ground: groundAt(otherTab, 3, otherTab.height / 2) }
            ]
            for (var i = 0; i < texts.length; ++i) {
                var ratio = contrast(over(texts[i].colour, texts[i].ground), texts[i].ground)
                verify(ratio >= 3, texts[i].what + " contrast " + ratio.toFixed(2) + " on " + texts[i].ground)
            }
        }

        function test_newsLinkReportsThenOpens() {
            var page = makePage(News.fullPage())
            var announcement = panel(page)
            var tabPage = findChild(announcement, "tabPage0")
            var row = findChild(tabPage, "newsRow1")
            verify(row)
            var link = findChild(row, "newsLink")
            // The tab pages are laid out before the next frame.
            tryVerify(function () { return link.width > 0 })
            compare(link.text, "Maintenance notice")
            compare(findChild(row, "newsTime").text.length, 10)

            var mark = news.journal.entries.length
            mouseClick(link)
            compare(journalFrom(mark), ["report:reportTabListClick:1212",
                                        "call:openUrls:https://news.example/news/1212"])

            mark = news.journal.entries.length
            var more = findChild(tabPage, "moreLink")
            compare(more.text, qsTranslate("ui", "Click More"))
            mouseClick(more)
            compare(journalFrom(mark), ["report:reportTabListMoreBtnClick:https://news.example/news",
                                        "call:openUrls:https://news.example/news"])
        }

        function test_bannerClickReportsThenOpens() {
            var page = makePage(News.fullPage())
            var show = findChild(panel(page), "slideShow")
            compare(show.entryId, 1101)
            var mark = news.journal.entries.length
            mouseClick(show, show.width / 2, show.height / 3)
            compare(journalFrom(mark), ["report:reportBannerClick:1101",
                                        "call:openUrls:https://news.example/banner/1101"])
        }

        // Addresses from the content that are not web pages are reported but never opened.
        function test_addressesThatAreNotWebPagesStayClosed_data() {
            return [
                { tag: "file", url: "file:///C:/Windows/System32/calc.exe" },
                { tag: "relative", url: "tools/setup.bat" },
                { tag: "custom scheme", url: "steam://run/1" },
                { tag: "javascript", url: "javascript:alert(1)" },
                { tag: "no host", url: "https:///etc/passwd" },
                { tag: "empty", url: "", quiet: true }
            ]
        }

        function test_addressesThatAreNotWebPagesStayClosed(data) {
            var page = makePage([News.banner(1101, data.url)])
            var show = findChild(panel(page), "slideShow")
            var mark = news.journal.entries.length
            if (!data.quiet)
                ignoreWarning(new RegExp("news address not opened, not a web address:"))
            mouseClick(show, show.width / 2, show.height / 3)
            compare(journalFrom(mark), ["report:reportBannerClick:1101"])
        }

        function test_arrowsMoveAndReport() {
            var page = makePage(News.fullPage())
            var show = findChild(panel(page), "slideShow")
            var left = findChild(show, "leftArrow")
            var right = findChild(show, "rightArrow")
            compare(left.visible, false)
            mouseMove(show, show.width / 2, show.height / 2)
            tryCompare(right, "visible", true)
            compare(left.visible, true)

            var mark = news.journal.entries.length
            mouseClick(right)
            compare(show.currentIndex, 1)
            compare(show.entryId, 1102)
            mouseClick(left)
            compare(show.currentIndex, 0)
            compare(show.entryId, 1101)
            mouseClick(left)
            compare(show.entryId, 1103)
            compare(journalFrom(mark), ["report:reportBannerAppear:1102", "report:reportBannerAppear:1101",
                                        "report:reportBannerAppear:1103"])
        }

        function test_timerAndIndicators() {
            var page = makePage(News.fullPage())
            var show = findChild(panel(page), "slideShow")
            var timer = findChild(show, "slideTimer")
            verify(timer.running)
            compare(timer.interval, 5000)
            compare(timer.repeat, true)
            // Right to left: the timer moves on to the next banner.
            timer.triggered()
            compare(show.currentIndex, 1)
            var indicator = findChild(show, "indicator2")
            verify(indicator)
            mouseClick(indicator)
            compare(show.currentIndex, 2)
            compare(show.entryId, 1103)
            timer.triggered()
            compare(show.currentIndex, 0)
        }

        // The show moves on by itself only while it is seen: with the window hidden or
        // minimised, or the panel hidden, its timer stops; seen again, it runs and moves on.
        function test_showStillWhileNotSeen_data() {
            return [
                { tag: "window hidden", how: "hidden" },
                { tag: "window minimised", how: "minimised" },
                { tag: "panel hidden", how: "panel" }
            ]
        }

        function test_showStillWhileNotSeen(data) {
            var page = makePage(News.fullPage())
            var show = findChild(panel(page), "slideShow")
            var timer = findChild(show, "slideTimer")
            tryCompare(timer, "running", true)
            if (data.how === "panel")
                panel(page).visible = false
            else
                WindowSteps.leave(host.Window.window, data.how)
            tryCompare(timer, "running", false, 10000)

            if (data.how === "panel")
                panel(page).visible = true
            else
                tryVerify(function () { return WindowSteps.restore(host.Window.window) }, 10000)
            tryCompare(timer, "running", true, 10000)
            var before = show.currentIndex
            timer.triggered()
            compare(show.currentIndex, (before + 1) % show.count)
        }

        // A single banner has nowhere to move: no timer runs for it.
        function test_singleBannerStaysStill() {
            var page = makePage([News.banner(1101, "https://news.example/b")])
            var show = findChild(panel(page), "slideShow")
            tryCompare(show, "count", 1)
            compare(findChild(show, "slideTimer").running, false)
            news.feed(News.fullPage())
            tryCompare(findChild(show, "slideTimer"), "running", true)
        }

        function test_ageBadge() {
            var page = makePage([News.background(1001)])
            var badge = findChild(page, "ageBadge")
            compare(badge.visible, false)
            news.feed(News.fullPage())
            compare(badge.visible, true)
            compare(badge.width, 40)
            compare(badge.height, 51)
            compare(badge.y, 68)
            compare(badge.x + badge.width, 1280 - 16)
            var mark = news.journal.entries.length
            mouseClick(badge)
            compare(journalFrom(mark), ["report:reportAgeBtnClick:https://news.example/age",
                                        "call:openUrls:https://news.example/age"])
        }

        // The reports reach telemetry as the interface events of the news page.
        function test_eventsReachTelemetry() {
            var page = makePage(News.fullPage())
            news.clearEvents()
            var announcement = panel(page)
            mouseClick(findChild(announcement, "tabButton1"))
            var tabPage = findChild(announcement, "tabPage1")
            mouseClick(findChild(findChild(tabPage, "newsRow0"), "newsLink"))
            mouseClick(findChild(page, "ageBadge"))
            news.settleEvents()
            var events = news.uiEvents()
            var seen = []
            for (var i = 0; i < events.length; ++i) {
                var e = events[i]
                if (e.modelname !== "adspace" || e.pagename === "home")
                    continue
                compare(e.eventresult, "1")
                compare(e.timeonpages, -1)
                seen.push([e.pagename, e.actiontype, e.elementname, e.extra].join("|"))
            }
            compare(seen, ["tab|click|tabbutton|1301", "tablist|click|onepage|1311",
                           "age|click|agebutton|https://news.example/age"])
        }
    }
}

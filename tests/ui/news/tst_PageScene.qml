import QtQuick 2.15
import QtTest 1.15
import QtQuick.Window 2.15
import QtMultimedia 5.15
import "qrc:/ui/qml"
import "NewsContent.js" as News
import "WindowSteps.js" as WindowSteps

// The page around the news: the default background until the first background is ready,
// the background layers, the game button's download box and the locate link.
Item {
    id: host
    width: 1280
    height: 720

    Component {
        id: pageComponent
        GamePageMainFrame { width: 1280; height: 720 }
    }

    Component {
        id: probeVideo
        Video { }
    }

    TestCase {
        name: "PageScene"
        when: windowShown

        // A case that took the window away gives it back.
        function cleanup() {
            tryVerify(function () { return WindowSteps.restore(host.Window.window) }, 10000)
        }

        function init() {
            news.resetModel()
            news.journal.clear()
            news.setPreDownloadPresent(true)
            news.preDownload().currentState = 2 // StartDownload
            news.settingModel().gamePathEditable = true
            news.mainView().btnStatus = 11
            news.mainView().downloadInfoTipsShow = false
            news.mainView().showGamePage = false
        }

        function test_defaultBackgroundGatesThePage_data() {
            // GameBtn.Status: 3 StartDownload (the locate link), 11 Setup (more, pre-download).
            return [
                { tag: "Setup", status: 11, items: ["mainButton", "moreButton", "preDownloadLoader"] },
                { tag: "StartDownload", status: 3, items: ["mainButton", "locateLink"] }
            ]
        }

        function test_defaultBackgroundGatesThePage(data) {
            news.mainView().btnStatus = data.status
            var page = createTemporaryObject(pageComponent, host)
            var fallback = findChild(page, "defaultBackground")
            verify(fallback.visible)
            compare(fallback.source, "qrc:/img/image/default_main_bk.png")
            compare(fallback.status, Image.Ready)
            for (var i = 0; i < data.items.length; ++i)
                compare(findChild(page, data.items[i]).visible, false, data.items[i])

            // A failed answer brings no background: still waiting.
            ignoreWarning(/resource entry request failed/)
            news.feedFailure()
            wait(100)
            verify(fallback.visible)

            news.feed([News.background(1001)])
            tryCompare(fallback, "visible", false, 10000)
            for (i = 0; i < data.items.length; ++i)
                compare(findChild(page, data.items[i]).visible, true, data.items[i])
            // Hidden, it holds no picture.
            compare(fallback.status, Image.Null)

            // For good: an answer without backgrounds does not bring it back.
            news.feed([])
            verify(!fallback.visible)
            compare(fallback.status, Image.Null)
        }

        function test_logoDecodedAtTheSizeItIsDrawn() {
            var page = createTemporaryObject(pageComponent, host)
            news.feed([News.background(1001)])
            var logo = findChild(page, "logo")
            tryCompare(logo, "status", Image.Ready, 10000)
            compare(logo.source, "qrc:/img/image/main_logo_en.png")
            // A third of the 960 x 360 picture, from the top-left corner at (36, 80)...
            var drawn = logo.mapToItem(page, 0, 0, logo.width, logo.height)
            compare(Qt.rect(drawn.x, drawn.y, drawn.width, drawn.height), Qt.rect(36, 80, 320, 120))
            // ...decoded at that size.
            compare(Qt.size(logo.implicitWidth, logo.implicitHeight), Qt.size(320, 120))
        }

        // Without any background (the service down), the window's own fallback ends the wait.
        function test_windowFallbackShowsThePageWithoutABackground() {
            var page = createTemporaryObject(pageComponent, host)
            ignoreWarning(/resource entry request failed/)
            news.feedFailure()
            var fallback = findChild(page, "defaultBackground")
            verify(fallback.visible)
            verify(!findChild(page, "mainButton").visible)
            news.mainView().showGamePage = true
            verify(!fallback.visible)
            compare(fallback.status, Image.Null)
            verify(findChild(page, "mainButton").visible)
            verify(findChild(page, "moreButton").visible)
            compare(page.sceneLoaded, false)
        }

        function test_onlyTheCurrentBackgroundShows() {
            var page = createTemporaryObject(pageComponent, host)
            news.feed([News.background(1001), News.background(1002, "qrc:/img/image/bg_tab.png")])
            var first = findChild(page, "backgroundLayer0")
            var second = findChild(page, "backgroundLayer1")
            verify(first && second)
            var shown = news.model().videoEntryId
            verify(shown === 1001 || shown === 1002)
            var current = shown === 1001 ? first : second
            var other = shown === 1001 ? second : first
            compare(current.current, true)
            compare(other.current, false)
            tryCompare(other, "visible", false)
            tryCompare(current, "opacity", 1)
            verify(findChild(current, "backgroundPicture").visible)

            // The title bar's choice: the other one fades in, the first one out.
            news.model().switchBk(other === first ? 1001 : 1002, "", "")
            tryCompare(other, "opacity", 1, 2000)
            tryCompare(current, "visible", false, 2000)
        }

        function test_backgroundWithABrokenVideoShowsItsPicture() {
            var probe = createTemporaryObject(probeVideo, host)
            if (probe.availability !== MediaPlayer.Available)
                skip("no media backend")
            var page = createTemporaryObject(pageComponent, host)
            // Not a video by its content: the image cache refuses it before the player sees it.
            ignoreWarning(new RegExp("video download error, id: " + testGarbageVideo))
            ignoreWarning(new RegExp("switch to image, MediaPlayer InvalidMedia: " + testGarbageVideo))
            news.feed([News.background(1001, News.picture, testGarbageVideo)])
            compare(news.model().videoEntryId, 1001)
            // The page asks for the same background without its video: the stored choice
            // for the next start is written again.
            news.setStoredBackground(777)
            tryVerify(function () { return news.storedBackground() === 1001 }, 10000)
            var layer = findChild(page, "backgroundLayer0")
            tryVerify(function () { return findChild(layer, "backgroundPicture").visible }, 2000)
            verify(!findChild(layer, "backgroundVideo").visible)
            compare(news.model().mainBkVideoReady, false)
            tryCompare(findChild(page, "defaultBackground"), "visible", false, 10000)
        }

        // Only the background shown now may play its video, while the player has not paused
        // it and the window shows: hidden or minimised, none plays; shown again, it plays on.
        function test_onlyTheShownBackgroundPlays_data() {
            return [ { tag: "hidden", how: "hidden" }, { tag: "minimised", how: "minimised" } ]
        }

        function test_onlyTheShownBackgroundPlays(data) {
            var page = createTemporaryObject(pageComponent, host)
            news.feed([News.background(1001, News.picture, news.stalledVideo()),
                       News.background(1002, "qrc:/img/image/bg_tab.png", news.stalledVideo())])
            var layers = [findChild(page, "backgroundLayer0"), findChild(page, "backgroundLayer1")]
            verify(layers[0] && layers[1])
            var shown = layers[0].current ? 0 : 1
            tryVerify(function () { return findChild(layers[shown], "backgroundVideo") !== null }, 10000)
            var video = findChild(layers[shown], "backgroundVideo")
            tryCompare(video, "playAllowed", true)

            WindowSteps.leave(host.Window.window, data.how)
            tryCompare(video, "playAllowed", false, 10000)
            tryVerify(function () { return WindowSteps.restore(host.Window.window) }, 10000)
            tryCompare(video, "playAllowed", true, 10000)

            // The title bar's pause holds it; the other background, chosen, plays instead.
            news.model().isPlaying = false
            compare(video.playAllowed, false)
            news.model().isPlaying = true
            compare(video.playAllowed, true)
            news.model().switchBk(shown === 0 ? 1002 : 1001, "", "")
            tryVerify(function () { return findChild(layers[1 - shown], "backgroundVideo") !== null }, 10000)
            var other = findChild(layers[1 - shown], "backgroundVideo")
            tryCompare(other, "playAllowed", true)
            compare(video.playAllowed, false)
        }

        // A layer's video is made only once the layer has a video and is shown, and kept
        // from then on; a layer without a video never has one.
        function test_videoIsMadeWhenItsLayerIsShown() {
            news.setStoredBackground(1001)
            var page = createTemporaryObject(pageComponent, host)
            news.feed([News.background(1001),
                       News.background(1002, "qrc:/img/image/bg_tab.png", news.stalledVideo()),
                       News.background(1003, News.picture, news.stalledVideo())])
            compare(news.model().videoEntryId, 1001)
            var layers = [findChild(page, "backgroundLayer0"), findChild(page, "backgroundLayer1"),
                          findChild(page, "backgroundLayer2")]
            verify(layers[0] && layers[1] && layers[2])
            tryCompare(layers[0], "opacity", 1, 10000)
            verify(layers[0].current)
            verify(!layers[0].hasVideo)
            verify(layers[1].hasVideo && layers[2].hasVideo)
            for (var i = 0; i < layers.length; ++i) {
                compare(findChild(layers[i], "backgroundVideo"), null, "layer " + i)
                compare(layers[i].videoReady, false, "layer " + i)
                compare(layers[i].videoShown, false, "layer " + i)
            }
            verify(layers[0].pictureShown)

            news.model().switchBk(1002, "", "")
            tryVerify(function () { return findChild(layers[1], "backgroundVideo") !== null }, 10000)
            var made = findChild(layers[1], "backgroundVideo")
            tryCompare(made, "playAllowed", true, 10000)
            // Still loading: the picture shows until the video is ready.
            verify(!layers[1].videoShown)
            tryCompare(layers[1], "pictureShown", true, 10000)
            compare(findChild(layers[0], "backgroundVideo"), null)
            compare(findChild(layers[2], "backgroundVideo"), null)

            // Shown again later, it is the same video, held while its layer is away.
            news.model().switchBk(1001, "", "")
            tryCompare(made, "playAllowed", false, 10000)
            compare(findChild(layers[0], "backgroundVideo"), null)
            news.model().switchBk(1002, "", "")
            tryCompare(made, "playAllowed", true, 10000)
            verify(findChild(layers[1], "backgroundVideo") === made)
            compare(findChild(layers[2], "backgroundVideo"), null)
        }

        function test_mainButtonReportsThenActs() {
            var page = createTemporaryObject(pageComponent, host)
            news.feed([News.background(1001)])
            var button = findChild(page, "mainButton")
            tryCompare(button, "visible", true, 10000)
            news.journal.clear()
            mouseClick(button)
            compare(news.journal.entries, ["report:reportMainBtnClick:11", "call:onBtnClicked:"])
        }

        function test_downloadBoxDots() {
            news.mainView().btnStatus = 4 // DownloadStarted
            var page = createTemporaryObject(pageComponent, host)
            news.feed([News.background(1001)])
            var box = findChild(page, "downloadBox")
            tryCompare(box, "visible", true, 10000)
            var title = findChild(box, "boxTitle")
            compare(title.text, qsTranslate("ui", "Downloading"))
            verify(findChild(box, "taskCount").visible)

            news.mainView().downloadInfoTipsShow = true
            var base = qsTranslate("ui", "Checking Resources") + " "
            compare(title.text, base)
            verify(!findChild(box, "taskCount").visible)
            var dots = ["", ".", "..", "...", ""]
            for (var i = 1; i < dots.length; ++i)
                tryCompare(title, "text", base + dots[i], 2000)

            news.mainView().downloadInfoTipsShow = false
            compare(title.text, qsTranslate("ui", "Downloading"))
        }

        function test_downloadBoxTitleByStage_data() {
            return [
                { tag: "CheckMd5Started", status: 5, text: "Checking Resources" },
                { tag: "UncompressStarted", status: 6, text: "Extracting Resources Tips" },
                { tag: "DependencyStarted", status: 7, text: "Installing Prerequisites Tips" },
                { tag: "BackendVerifyStarted", status: 10, text: "Checking Resources" },
                { tag: "Paused", status: 2, text: "Download Paused, Click To Resume" },
                { tag: "DownloadStarted", status: 4, text: "Downloading" }
            ]
        }

        function test_downloadBoxTitleByStage(data) {
            news.mainView().btnStatus = data.status
            var page = createTemporaryObject(pageComponent, host)
            news.feed([News.background(1001)])
            var box = findChild(page, "downloadBox")
            tryCompare(box, "visible", true, 10000)
            compare(findChild(box, "boxTitle").text, qsTranslate("ui", data.text))
        }

        function test_locateLink_data() {
            return [
                { tag: "StartDownload, editable", status: 3, editable: true, shown: true },
                { tag: "StartDownload, not editable", status: 3, editable: false, shown: false },
                { tag: "Setup", status: 11, editable: true, shown: false }
            ]
        }

        function test_locateLink(data) {
            news.mainView().btnStatus = data.status
            news.settingModel().gamePathEditable = data.editable
            var page = createTemporaryObject(pageComponent, host)
            news.feed([News.background(1001)])
            tryCompare(page, "sceneLoaded", true, 10000)
            var link = findChild(page, "locateLink")
            compare(link.visible, data.shown)
            if (!data.shown)
                return
            var button = findChild(page, "mainButton")
            compare(link.y, button.y + button.height + 8)
            news.journal.clear()
            mouseClick(findChild(link, "locateButton"))
            compare(news.journal.entries, ["call:beginToLocateGame:"])
        }
    }
}

import QtQuick 2.15
import QtTest 1.15
import com.ui 1.0
import "qrc:/ui/qml"
import "NewsContent.js" as News

// The pre-download button over the game button: when it shows, what it says, what a
// click does, and that it reports each time it appears.
Item {
    id: host
    width: 1280
    height: 720

    Component {
        id: pageComponent
        GamePageMainFrame { width: 1280; height: 720 }
    }

    TestCase {
        name: "PreDownloadButton"
        when: windowShown

        function init() {
            news.mainView().showGamePage = false
            news.resetModel()
            news.setPreDownloadPresent(true)
            news.mainView().btnStatus = 11
            news.preDownload().currentState = PreDownload.Hide
            news.preDownload().progressValueText = "42%"
            news.journal.clear()
        }

        function cleanup() {
            news.setPreDownloadPresent(true)
        }

        function readyPage() {
            var page = createTemporaryObject(pageComponent, host)
            news.feed([News.background(1001)])
            tryCompare(page, "sceneLoaded", true, 10000)
            return page
        }

        function count(entry) {
            var n = 0
            var entries = news.journal.entries
            for (var i = 0; i < entries.length; ++i)
                n += entries[i] === entry ? 1 : 0
            return n
        }

        // GameBtn.Status: 3 StartDownload, 4 DownloadStarted, 11 Setup, 12 Play.
        function test_shownWhenOfferedAndInstalled_data() {
            return [
                { tag: "Hide in Setup", state: PreDownload.Hide, status: 11, shown: false },
                { tag: "offered in Setup", state: PreDownload.StartDownload, status: 11, shown: true },
                { tag: "offered in Play", state: PreDownload.StartDownload, status: 12, shown: true },
                { tag: "downloading in Setup", state: PreDownload.Downloading, status: 11, shown: true },
                { tag: "offered while downloading the game", state: PreDownload.StartDownload, status: 4, shown: false },
                { tag: "offered before the install", state: PreDownload.StartDownload, status: 3, shown: false }
            ]
        }

        function test_shownWhenOfferedAndInstalled(data) {
            var page = readyPage()
            news.mainView().btnStatus = data.status
            news.preDownload().currentState = data.state
            compare(findChild(page, "preDownloadLoader").visible, data.shown)
        }

        function test_hiddenUntilTheSceneIsReady() {
            news.preDownload().currentState = PreDownload.StartDownload
            var page = createTemporaryObject(pageComponent, host)
            compare(findChild(page, "preDownloadLoader").visible, false)
            news.feed([News.background(1001)])
            tryCompare(findChild(page, "preDownloadLoader"), "visible", true, 10000)
        }

        function test_textPerState_data() {
            return [
                { tag: "StartDownload", state: PreDownload.StartDownload, text: qsTranslate("ui", "Pre-Download Available") },
                { tag: "Failed", state: PreDownload.Failed, text: qsTranslate("ui", "Pre-Download Available") },
                { tag: "Unzipping", state: PreDownload.Unzipping, text: qsTranslate("ui", "Checking Resources") },
                { tag: "Finished", state: PreDownload.Finished, text: qsTranslate("ui", "Download Complete") },
                { tag: "Downloading", state: PreDownload.Downloading, text: "42%" },
                { tag: "Pause", state: PreDownload.Pause, text: "42%" },
                { tag: "UnzipPause", state: PreDownload.UnzipPause, text: "42%" }
            ]
        }

        function test_textPerState(data) {
            var page = readyPage()
            news.preDownload().currentState = data.state
            var label = findChild(page, "preDownloadLabel")
            verify(label)
            compare(label.text, data.text)
            compare(String(label.color), data.state === PreDownload.Failed ? "#f67f62" : "#eab250")
        }

        function test_clickPerState_data() {
            return [
                { tag: "StartDownload", state: PreDownload.StartDownload, calls: 1 },
                { tag: "Failed", state: PreDownload.Failed, calls: 1 },
                { tag: "Downloading", state: PreDownload.Downloading, calls: 1 },
                { tag: "Pause", state: PreDownload.Pause, calls: 1 },
                { tag: "UnzipPause", state: PreDownload.UnzipPause, calls: 1 },
                { tag: "Unzipping", state: PreDownload.Unzipping, calls: 0 },
                { tag: "Finished", state: PreDownload.Finished, calls: 0 }
            ]
        }

        function test_clickPerState(data) {
            var page = readyPage()
            news.preDownload().currentState = data.state
            var button = findChild(page, "preDownloadButton")
            verify(button)
            mouseClick(button)
            compare(count("call:onPreBtnClicked:"), data.calls)
        }

        function test_reportsEachTimeItShows() {
            var page = readyPage()
            compare(count("call:onPreBtnVisibleReport:"), 0)
            news.preDownload().currentState = PreDownload.StartDownload
            compare(count("call:onPreBtnVisibleReport:"), 1)
            news.mainView().btnStatus = 4
            news.mainView().btnStatus = 11
            compare(count("call:onPreBtnVisibleReport:"), 2)
            news.preDownload().currentState = PreDownload.Downloading
            compare(count("call:onPreBtnVisibleReport:"), 2)
        }

        function test_notCreatedWithoutPreDownload() {
            news.setPreDownloadPresent(false)
            var page = readyPage()
            var loader = findChild(page, "preDownloadLoader")
            compare(loader.active, false)
            compare(loader.item, null)
            compare(loader.visible, false)
        }

        function test_tipWhileHovered_data() {
            return [
                { tag: "StartDownload", state: PreDownload.StartDownload, text: qsTranslate("ui", "Pre-Download Available Tips") },
                { tag: "Finished", state: PreDownload.Finished, text: qsTranslate("ui", "Download Complete") },
                { tag: "Failed", state: PreDownload.Failed, text: "The package could not be checked." },
                { tag: "Downloading", state: PreDownload.Downloading, title: qsTranslate("ui", "Downloading") },
                { tag: "Pause", state: PreDownload.Pause, title: qsTranslate("ui", "Download Paused, Click To Resume") },
                { tag: "Unzipping", state: PreDownload.Unzipping, title: qsTranslate("ui", "Extracting Resources Tips") }
            ]
        }

        function test_tipWhileHovered(data) {
            news.preDownload().errorMsg = "The package could not be checked."
            var page = readyPage()
            news.preDownload().currentState = data.state
            var button = findChild(page, "preDownloadButton")
            var tip = findChild(button, "preDownloadTip")
            compare(tip.visible, false)
            mouseMove(button, 10, 10)
            tryCompare(tip, "visible", true)
            // Above the button.
            verify(tip.y + tip.height <= 0)
            if (data.text !== undefined) {
                compare(findChild(tip, "preDownloadTipText").text, data.text)
                verify(tip.width <= 216 + 24)
            } else {
                compare(findChild(tip, "preDownloadTipTitle").text, data.title)
                verify(tip.width >= 240 && tip.width <= 270, "width " + tip.width)
            }
            mouseMove(host, 640, 200)
            tryCompare(tip, "visible", false)
        }

        function test_finishingAnimationThenTheTick() {
            news.preDownload().runFinishedAni = true
            var page = readyPage()
            news.preDownload().currentState = PreDownload.Finished
            var circle = findChild(page, "finishingCircle")
            verify(circle.visible)
            // The animation hands the flag back when it has played.
            tryCompare(news.preDownload(), "runFinishedAni", false, 10000)
            compare(circle.visible, false)
        }
    }
}

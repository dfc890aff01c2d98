import QtQuick 2.15
import QtTest 1.15
import QtMultimedia 5.15
import "qrc:/ui/qml/Common" as QMLCom

Item {
    id: page
    width: 200
    height: 200

    Component {
        id: video
        QMLCom.CommonVideo { width: 64; height: 48; muted: true }
    }

    Component {
        id: spy
        SignalSpy { signalName: "sigLoadFinished" }
    }

    TestCase {
        name: "CommonVideo"

        function init() {
            CppUtils.reset()
        }

        function test_downloadFailureReported() {
            var player = createTemporaryObject(video, page)
            var finished = createTemporaryObject(spy, page, { target: player })
            player.cacheSource = "http://cdn.example/intro.mp4"
            compare(CppUtils.count, 1)
            // A video is fetched under the video's size bound, not the picture's.
            verify(CppUtils.isVideo(0))
            ignoreWarning(/video download error, id: http:\/\/cdn.example\/intro.mp4/)
            CppUtils.answer(0, false, "")
            compare(finished.count, 1)
            compare(finished.signalArguments[0][0], false)
            compare(player.isReadyPlay, false)
        }

        function test_lateAnswerIgnored() {
            var player = createTemporaryObject(video, page)
            player.cacheSource = "http://cdn.example/a.mp4"
            player.cacheSource = "http://cdn.example/b.mp4"
            ignoreWarning(/id not match, id: http:\/\/cdn.example\/a.mp4/)
            CppUtils.answer(0, true, testVideo)
            compare(player.source.toString(), "")
        }

        function test_answerAfterThePlayerIsGone() {
            var player = video.createObject(page)
            player.cacheSource = "http://cdn.example/intro.mp4"
            compare(CppUtils.count, 1)
            player.destroy()
            wait(0)
            verify(CppUtils.answer(0, false, ""))
        }

        function test_invalidMedia() {
            var player = createTemporaryObject(video, page)
            if (player.availability !== MediaPlayer.Available)
                skip("no media backend")
            var finished = createTemporaryObject(spy, page, { target: player })
            ignoreWarning(/failed to load video, MediaPlayer InvalidMedia/)
            player.cacheSource = testGarbage
            tryCompare(finished, "count", 1, 10000)
            compare(finished.signalArguments[0][0], false)
        }

        // A video that may not play is still loaded and buffered (its first frame shows), held
        // paused; allowed, it plays; disallowed again, it pauses where it is.
        function test_playsOnlyWhileAllowed_data() {
            return [
                { tag: "allowed from the start", allowed: true },
                { tag: "held from the start", allowed: false }
            ]
        }

        function test_playsOnlyWhileAllowed(data) {
            var player = createTemporaryObject(video, page, { playAllowed: data.allowed })
            if (player.availability !== MediaPlayer.Available)
                skip("no media backend")
            var finished = createTemporaryObject(spy, page, { target: player })
            player.cacheSource = testVideo
            tryCompare(finished, "count", 1, 10000)
            compare(finished.signalArguments[0][0], true)
            compare(player.isReadyPlay, true)
            var states = data.allowed ? [MediaPlayer.PlayingState, MediaPlayer.PausedState]
                                      : [MediaPlayer.PausedState, MediaPlayer.PlayingState]
            tryCompare(player, "playbackState", states[0], 10000)
            player.playAllowed = !data.allowed
            tryCompare(player, "playbackState", states[1], 10000)
            player.playAllowed = data.allowed
            tryCompare(player, "playbackState", states[0], 10000)
            compare(finished.count, 1)
        }

        function test_firstBufferingOnly() {
            var player = createTemporaryObject(video, page)
            if (player.availability !== MediaPlayer.Available)
                skip("no media backend")
            var finished = createTemporaryObject(spy, page, { target: player })
            player.cacheSource = testVideo
            tryCompare(finished, "count", 1, 10000)
            compare(finished.signalArguments[0][0], true)
            compare(player.isReadyPlay, true)
            compare(player.isFirst, true)

            // A later source: loading again, but no second success signal.
            player.cacheSource = testVideoCopy
            compare(player.isReadyPlay, false)
            tryVerify(function () { return player.status === MediaPlayer.Buffered }, 10000)
            wait(200)
            compare(finished.count, 1)
            compare(player.isReadyPlay, false)
        }
    }
}

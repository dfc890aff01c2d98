import QtQuick 2.15
import "CacheSource.js" as CacheSource

// An animated picture that can play a given number of passes (-1: endless) and then stops
// on its last frame.
AnimatedImage {
    id: root

    property int playCount: -1
    property bool imageCrop: false
    property string cacheSource: ""
    // Passes still to play; internal.
    property int tempPlayCount: 0

    property string _requested: ""

    signal playEnd()

    cache: false
    asynchronous: true
    antialiasing: true
    smooth: true

    function play() {
        root.currentFrame = 0
        root.tempPlayCount = root.playCount
        root.playing = true
    }

    function stop() {
        root.currentFrame = 0
        root.tempPlayCount = 0
        root.playing = false
    }

    function _load() {
        var address = root.cacheSource
        root._requested = address
        if (address === "") {
            root.source = ""
            return
        }
        if (CacheSource.isLocal(address)) {
            root.source = address
            return
        }
        var remote = root.imageCrop ? CacheSource.withoutQuery(address) : address
        CppUtils.download(remote, function (result) {
            // The answer may come after the control is gone (a page or list rebuilt).
            if (!root)
                return
            if (result.id === root.cacheSource) {
                root.source = result.file
            } else {
                console.info("id not match, id:", result.id, "current id:", root.cacheSource)
            }
        }, address)
    }

    onCacheSourceChanged: _load()
    onPlayCountChanged: tempPlayCount = playCount
    Component.onCompleted: {
        tempPlayCount = playCount
        if (cacheSource !== "" && _requested !== cacheSource)
            _load()
    }

    onCurrentFrameChanged: {
        if (playCount === -1)
            return
        if (frameCount !== 0 && currentFrame === frameCount - 1) {
            tempPlayCount -= 1
            if (tempPlayCount === 0) {
                playing = false
                playEnd()
            }
        }
    }

    onStatusChanged: {
        if (status === AnimatedImage.Error) {
            console.info("image load failed:", source)
            // A picture from the image cache that is not readable whole is fetched again
            // next time.
            if (!CacheSource.isLocal(root.cacheSource))
                CppUtils.dropUnreadable(source.toString())
        }
    }
}

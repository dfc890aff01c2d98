import QtQuick 2.15
import QtMultimedia 5.15
import "CacheSource.js" as CacheSource

// A video that loops endlessly while it may play; remote videos come through the image
// cache. sigLoadFinished(true) fires once in the control's life, at its first buffering.
// While playAllowed is false (a layer not shown, a hidden or minimised window) the video is
// loaded and held paused on its frame: it neither decodes nor draws, and is ready to play.
Video {
    id: root

    property string cacheSource: ""
    property bool isReadyPlay: false
    property bool isFirst: false
    property bool playAllowed: true

    property string _requested: ""

    signal sigLoadFinished(bool ret)

    loops: MediaPlayer.Infinite

    // Plays or holds a loaded source as playAllowed says; a held source is paused, which
    // still brings its first buffering and its first frame. A source still loading is
    // followed once it has loaded.
    function _follow() {
        if (root.source == "" || root.status === MediaPlayer.NoMedia || root.status === MediaPlayer.Loading)
            return
        if (root.playAllowed)
            root.play()
        else
            root.pause()
    }

    function _load() {
        var address = root.cacheSource
        root._requested = address
        if (address === "") {
            root.source = ""
            return
        }
        root.isReadyPlay = false
        if (CacheSource.isLocal(address)) {
            root.source = address
            return
        }
        CppUtils.downloadVideo(address, function (result) {
            // The answer may come after the control is gone (a page or list rebuilt).
            if (!root)
                return
            if (!result.success) {
                console.warn("video download error, id:", result.id, "current id:", root.cacheSource)
                root.sigLoadFinished(false)
                return
            }
            if (result.id === root.cacheSource) {
                root.source = result.file
            } else {
                console.warn("id not match, id:", result.id, "current id:", root.cacheSource)
            }
        }, address)
    }

    onCacheSourceChanged: _load()
    onPlayAllowedChanged: _follow()
    Component.onCompleted: {
        if (cacheSource !== "" && _requested !== cacheSource)
            _load()
    }

    onStatusChanged: {
        if (status === MediaPlayer.Loaded)
            _follow()
        if (status === MediaPlayer.Buffered && source != "" && !isFirst) {
            isFirst = true
            isReadyPlay = true
            sigLoadFinished(true)
        } else if (status === MediaPlayer.InvalidMedia) {
            console.warn("failed to load video, MediaPlayer InvalidMedia:", source)
            sigLoadFinished(false)
        }
    }
}

import QtQuick 2.15
import "CacheSource.js" as CacheSource

// A nine-patch picture (both tile modes repeat) from a resource, a local file or a remote
// address.
BorderImage {
    id: root

    property string cacheSource: ""
    property bool imageCrop: false
    property int cropWidth: width * 2
    property int cropHeight: height * 2

    property string _requested: ""

    asynchronous: true
    cache: true
    horizontalTileMode: BorderImage.Repeat
    verticalTileMode: BorderImage.Repeat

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
        var remote = root.imageCrop ? CacheSource.withoutImageView(address) : address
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
    Component.onCompleted: {
        if (cacheSource !== "" && _requested !== cacheSource)
            _load()
    }
}

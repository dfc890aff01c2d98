import QtQuick 2.15
import "CacheSource.js" as CacheSource

// A picture from a resource, a local file or a remote address; remote pictures come
// through the image cache.
Image {
    id: root

    property string cacheSource: ""
    property bool imageCrop: false
    property bool rounded: false
    property bool adapt: true
    // The size the picture is shown at. A remote picture larger than it both ways is
    // decoded scaled down, its aspect kept, to the smallest size that still covers it,
    // rather than at its own size; a smaller one keeps its own size, so nothing is decoded
    // larger than it is. Unset (0 x 0): sourceSize is left as the user of the control sets it.
    property size decodeSize: Qt.size(0, 0)

    property string _requested: ""
    // A remote picture on its way to the screen (reported to CppUtils) and the cache file
    // it is shown from once the cache has it.
    property bool _pending: false
    property string _pendingFile: ""

    asynchronous: true
    cache: true
    smooth: true
    mipmap: true

    function _settle(shown) {
        if (!root._pending)
            return
        root._pending = false
        root._pendingFile = ""
        CppUtils.pictureSettled(shown)
    }
    // Replaced or gone before it showed: neither shown nor failed. Also called as the
    // control goes, when the page's context may be going with it.
    function _drop() {
        if (!root._pending)
            return
        root._pending = false
        root._pendingFile = ""
        if (typeof CppUtils !== "undefined" && CppUtils)
            CppUtils.pictureDropped()
    }

    function _load() {
        var address = root.cacheSource
        root._requested = address
        // What was on its way is replaced.
        root._drop()
        if (address === "") {
            root.source = ""
            return
        }
        if (CacheSource.isLocal(address)) {
            root.source = address
            return
        }
        root._pending = true
        CppUtils.pictureLoading()
        var remote = root.imageCrop ? CacheSource.withoutQuery(address) : address
        CppUtils.download(remote, function (result) {
            // The answer may come after the control is gone (a page or list rebuilt).
            if (!root)
                return
            if (result.id !== root.cacheSource) {
                console.info("id not match, id:", result.id, "current id:", root.cacheSource)
                return
            }
            if (!result.success) {
                root._settle(false)
                return
            }
            root._pendingFile = result.file
            if (root.decodeSize.width > 0 && root.decodeSize.height > 0) {
                var larger = result.width >= root.decodeSize.width && result.height >= root.decodeSize.height
                root.sourceSize = larger ? root.decodeSize : Qt.size(0, 0)
            }
            var unchanged = root.source.toString() === result.file
            root.source = result.file
            // The same file again: no status change follows.
            if (unchanged && root.status !== Image.Loading)
                root._settle(root.status === Image.Ready)
        }, address)
    }

    onCacheSourceChanged: _load()
    Component.onCompleted: {
        if (cacheSource !== "" && _requested !== cacheSource)
            _load()
    }
    Component.onDestruction: _drop()

    onStatusChanged: {
        if (status === Image.Error)
            console.info("image load failed:", source)
        if (root._pendingFile !== "" && source.toString() === root._pendingFile) {
            if (status === Image.Ready) {
                root._settle(true)
            } else if (status === Image.Error) {
                // Kept, but not readable whole: fetched again next time.
                CppUtils.dropUnreadable(root._pendingFile)
                root._settle(false)
            }
        }
    }

    // A centred circle (the inscribed circle of the shorter side when adapt) with a soft rim.
    layer.enabled: rounded
    layer.effect: ShaderEffect {
        property real adjustX: root.adapt ? Math.max(root.width / root.height, 1) : 1
        property real adjustY: root.adapt ? Math.max(root.height / root.width, 1) : 1

        fragmentShader: "
            #ifdef GL_ES
                #extension GL_OES_standard_derivatives : enable
                precision mediump float;
            #endif
            varying highp vec2 qt_TexCoord0;
            uniform highp float qt_Opacity;
            uniform lowp sampler2D source;
            uniform lowp float adjustX;
            uniform lowp float adjustY;

            void main(void) {
                lowp float x, y;
                x = (qt_TexCoord0.x - 0.5) * adjustX;
                y = (qt_TexCoord0.y - 0.5) * adjustY;
                float delta = adjustX != 1.0 ? fwidth(y) / 2.0 : fwidth(x) / 2.0;
                gl_FragColor = texture2D(source, qt_TexCoord0).rgba
                    * step(x * x + y * y, 0.25)
                    * smoothstep((x * x + y * y), 0.25 + delta, 0.25)
                    * qt_Opacity;
            }"
    }
}

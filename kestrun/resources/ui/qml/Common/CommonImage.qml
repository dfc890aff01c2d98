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

    property string _requested: ""

    asynchronous: true
    cache: true
    smooth: true
    mipmap: true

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
    Component.onCompleted: {
        if (cacheSource !== "" && _requested !== cacheSource)
            _load()
    }

    onStatusChanged: {
        if (status === Image.Error)
            console.info("image load failed:", source)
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

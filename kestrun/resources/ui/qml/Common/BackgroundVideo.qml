import QtQuick 2.15
import QtMultimedia 5.15

// A background layer's video, loaded by the layer only once it has a video to show, so that
// the multimedia module is compiled and loaded only when a video is first shown. The layer
// binds cacheSource, visible and playAllowed.
CommonVideo {
    objectName: "backgroundVideo"
    muted: true
    fillMode: VideoOutput.PreserveAspectCrop
    flushMode: VideoOutput.LastFrame
}

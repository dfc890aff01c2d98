import QtQuick 2.15

// A circular progress arc from the top; at full progress it can fill from the outside in
// (finishing animation) and then reports finishedAniEnd().
Canvas {
    id: root

    property color arcColor: "#F6BB62"
    property color arcBackgroundColor: Qt.rgba(0, 0, 0, 0.04)
    property int arcWidth: 2
    property real progress: 0
    property real circleProgressValue: Math.min(progress * 360, 360)
    property real eraseRange: 1.0
    property real radius: 10
    property bool anticlockwise: false
    property bool enableFinishedAni: false

    signal finishedAniEnd()

    width: radius * 2 + arcWidth
    height: radius * 2 + arcWidth

    onEraseRangeChanged: requestPaint()
    onCircleProgressValueChanged: requestPaint()

    onPaint: {
        var ctx = getContext("2d")
        var centerX = width / 2
        var centerY = height / 2
        ctx.clearRect(0, 0, width, height)

        if (circleProgressValue !== 360) {
            ctx.beginPath()
            ctx.strokeStyle = arcBackgroundColor
            ctx.lineWidth = arcWidth / 2
            ctx.arc(centerX, centerY, radius + arcWidth / 4, 0, Math.PI * 2, false)
            ctx.stroke()
        } else {
            ctx.beginPath()
            ctx.fillStyle = arcColor
            ctx.arc(centerX, centerY, radius, 0, Math.PI * 2, false)
            ctx.fill()
            ctx.globalCompositeOperation = "destination-out"
            ctx.beginPath()
            ctx.arc(centerX, centerY, radius * eraseRange, 0, Math.PI * 2, false)
            ctx.fill()
            ctx.globalCompositeOperation = "source-over"
        }

        ctx.beginPath()
        ctx.strokeStyle = arcColor
        ctx.lineWidth = arcWidth
        ctx.arc(centerX, centerY, radius, -Math.PI / 2,
                (circleProgressValue - 90) * Math.PI / 180, anticlockwise)
        ctx.stroke()
    }

    NumberAnimation {
        id: finishedAni
        target: root
        property: "eraseRange"
        from: 1.0
        to: 0.0
        duration: 2000
        easing.type: Easing.InOutQuad
        running: root.enableFinishedAni && root.circleProgressValue === 360
        onFinished: root.finishedAniEnd()
    }
}

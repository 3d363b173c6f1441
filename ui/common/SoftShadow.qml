import QtQuick

// A blurred drop shadow of a rounded shape as large as this item; children are drawn over it. The
// software renderer has no shadow effect, so a canvas paints the blur once per size.
Item {
    id: root

    property real radius: 0
    property real blur: 0
    property real offset_x: 0
    property real offset_y: 0
    property color shadow_color: "transparent"
    // How far the blur reaches past the shape.
    readonly property real spread: Math.ceil(blur)

    Canvas {
        id: canvas
        objectName: "shadow_canvas"
        x: Math.min(0, root.offset_x) - root.spread
        y: Math.min(0, root.offset_y) - root.spread
        width: root.width + Math.abs(root.offset_x) + 2 * root.spread
        height: root.height + Math.abs(root.offset_y) + 2 * root.spread

        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.clearRect(0, 0, width, height)
            if (root.width <= 0 || root.height <= 0)
                return
            // The shape itself lies left of the canvas; only its shadow falls inside.
            const away = width + root.spread
            ctx.shadowColor = root.shadow_color
            ctx.shadowBlur = root.blur
            ctx.shadowOffsetX = away + root.offset_x
            ctx.shadowOffsetY = root.offset_y
            ctx.fillStyle = "black"
            ctx.beginPath()
            ctx.roundedRect(-x - away, -y, root.width, root.height, root.radius, root.radius)
            ctx.fill()
        }
    }

    Connections {
        target: root
        function onShadow_colorChanged() { canvas.requestPaint() }
        function onBlurChanged() { canvas.requestPaint() }
        function onRadiusChanged() { canvas.requestPaint() }
    }
}

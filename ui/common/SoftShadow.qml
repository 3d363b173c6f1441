import QtQuick

// A blurred drop shadow of a rounded shape as large as this item; children are drawn over it. The blur
// comes from a nine-patch image made at build time (shadows/make_shadow.cpp) for this radius and blur.
Item {
    id: root

    // One of the images under shadows/ and the radius and blur it was made for.
    property url source
    property real radius: 0
    property real blur: 0
    property real offset_x: 0
    property real offset_y: 0
    // The shape sits `reach` inside the image's edge; corners take `corner` of it on every side.
    readonly property int reach: Math.ceil(blur)
    readonly property int corner: 2 * reach + Math.ceil(radius)

    BorderImage {
        objectName: "shadow_image"
        x: root.offset_x - root.reach
        y: root.offset_y - root.reach
        width: root.width + 2 * root.reach
        height: root.height + 2 * root.reach
        source: root.source
        border.left: root.corner
        border.right: root.corner
        border.top: root.corner
        border.bottom: root.corner
        smooth: true
    }
}

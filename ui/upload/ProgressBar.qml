import QtQuick
import Lumaro
import Lumaro.Core

// A rounded track with a fill showing a share of 0..1; the fill glides to a new share.
Item {
    id: bar

    property real progress: 0
    property real bar_height: 8
    readonly property real fill_width: Math.max(0, Math.min(1, progress)) * width

    implicitHeight: bar_height
    height: bar_height

    // Animated copy of fill_width, so the visible fill moves while the target is already known.
    property real shown_fill: fill_width
    Behavior on shown_fill { enabled: Theme.animations; NumberAnimation { duration: 250; easing.type: Easing.Linear } }

    Rectangle {
        id: track
        objectName: "progress_track"
        width: bar.width
        height: bar.bar_height
        color: Theme.surface_alt
        border.width: 1
        border.color: Theme.border
        radius: 5

        // Clip to the inside of the border. A rectangular clip cannot round the ends, so the fill's
        // left end is rounded itself and its right end only where it reaches the track's end.
        Item {
            id: inside
            x: 1
            y: 1
            width: Math.max(0, track.width - 2)
            height: Math.max(0, track.height - 2)
            clip: true

            readonly property real inner_radius: Math.min(4, height / 2)
            readonly property real visible_fill: Math.max(0, Math.min(bar.shown_fill - 1, width))

            Rectangle {
                id: fill
                objectName: "progress_fill"
                width: inside.visible_fill
                height: inside.height
                radius: inside.inner_radius
                color: Theme.accent
                visible: width > 0
            }
            // Squares off the fill's right end until it reaches the track's rounded end.
            Rectangle {
                x: inside.inner_radius
                width: Math.max(0, Math.min(inside.visible_fill, inside.width - inside.inner_radius)
                                - inside.inner_radius)
                height: inside.height
                color: Theme.accent
                visible: width > 0
            }
        }
    }
}

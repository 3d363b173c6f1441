import QtQuick
import Lumaro
import Lumaro.Core

// A scroll bar of the queue list that widens under the pointer; it reports new positions and the list
// moves its content. Along the bar: `length` B; `position` is how far the content is scrolled.
Item {
    id: bar

    property bool vertical: true
    property real length: 0
    property real overflow: 0
    property real visible_size: 0
    property real position: 0

    signal scroll_to(real position)

    readonly property bool hovered: bar_touch.containsMouse || bar_touch.pressed
    property real thickness: hovered ? 20 : 12
    property real inset: hovered ? 4 : 2
    property real thumb_length: overflow <= 0 ? 0
        : Math.max(Math.min(length, 32), (length - 4) * visible_size / (overflow + visible_size))
    readonly property real thumb_thickness: thickness - 2 * inset
    readonly property color ink: Theme.widget_dark ? "#f2f2f7" : "#1c1c1e"
    readonly property color other_ink: Theme.widget_dark ? "#1c1c1e" : "#f2f2f7"
    readonly property color track_target: hovered ? Qt.rgba(ink.r, ink.g, ink.b, 51 / 255) : "transparent"
    property color track_fill: track_target

    Behavior on thickness { enabled: Theme.animations; NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    Behavior on inset { enabled: Theme.animations; NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    Behavior on length { enabled: Theme.animations; NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
    Behavior on track_fill { enabled: Theme.animations; ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }
    Behavior on thumb_length { enabled: Theme.animations; NumberAnimation { duration: 100; easing.type: Easing.OutCubic } }

    width: vertical ? thickness : length
    height: vertical ? length : thickness

    function clamped(p) {
        if (isNaN(p)) return overflow
        return Math.max(0, Math.min(overflow, p))
    }

    Rectangle {
        objectName: "bar_track"
        anchors.fill: parent
        color: bar.track_fill
        clip: true

        Rectangle {
            objectName: "bar_edge"
            width: bar.vertical ? 0.8 : bar.length
            height: bar.vertical ? bar.length : 0.8
            // Unlike the track, the edge changes at once.
            color: bar.track_target
        }

        Rectangle {
            objectName: "thumb"
            readonly property real along: bar.overflow > 0
                ? 2 + (bar.position / bar.overflow) * (bar.length - 4 - bar.thumb_length) : 2
            readonly property real across: (bar.thickness - bar.thumb_thickness) / 2
            x: bar.vertical ? across : along
            y: bar.vertical ? along : across
            width: bar.vertical ? bar.thumb_thickness : bar.thumb_length
            height: bar.vertical ? bar.thumb_length : bar.thumb_thickness
            opacity: 0.6
            color: bar.ink
            border.width: 0.8
            border.color: bar.other_ink
            radius: bar.thumb_thickness / 2
            Behavior on width { enabled: Theme.animations && bar.vertical; NumberAnimation { duration: 100; easing.type: Easing.OutCubic } }
            Behavior on height { enabled: Theme.animations && !bar.vertical; NumberAnimation { duration: 100; easing.type: Easing.OutCubic } }
        }
    }

    MouseArea {
        id: bar_touch
        objectName: "bar_touch"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton

        // Press state of a drag; taken anew when the overflow changed under the drag.
        property real press_overflow: 0
        property real press_position: 0
        property real press_pointer: 0

        function pointer(mouse) {
            const p = mapToItem(null, mouse.x, mouse.y)
            return bar.vertical ? p.y : p.x
        }
        function record(mouse) {
            press_overflow = bar.overflow
            press_position = bar.position
            press_pointer = pointer(mouse)
        }

        onPressed: mouse => record(mouse)
        onPositionChanged: mouse => {
            if (!pressed) return
            if (Math.abs(bar.overflow - press_overflow) >= 1e-6) record(mouse)
            const travel = bar.length - 4 - bar.thumb_length
            bar.scroll_to(bar.clamped(press_position + (pointer(mouse) - press_pointer) * bar.overflow / travel))
        }
        onWheel: wheel => {
            const raw = bar.vertical ? (wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 2)
                                     : (wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : wheel.angleDelta.x / 2)
            if (Math.abs(raw) < 1e-6) {
                wheel.accepted = false
                return
            }
            bar.scroll_to(bar.clamped(bar.position - raw))
        }
    }
}

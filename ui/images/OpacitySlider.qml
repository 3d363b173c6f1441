import QtQuick
import Lumaro
import Lumaro.Core

// A horizontal value slider driven by the pointer alone: a press with any button jumps to the pointer,
// and only a drag with the left button held follows it, also outside the slider, until release. It
// takes no wheel, no keys and no focus. It never writes `value`: it reports through `changed`, and the
// owner's binding on `value` moves the handle.
Item {
    id: slider
    objectName: "OpacitySlider"

    property real value: 0
    property real minimum: 0
    property real maximum: 100
    readonly property real fraction: (value - minimum) / Math.max(maximum - minimum, 1)
    // The value under x, the pointer's position from the slider's left edge.
    signal changed(real to)

    function value_from_x(x) {
        const frac = Math.max(0, Math.min(1, (x - 9) / Math.max(width - 18, 1)))
        slider.changed(minimum + (maximum - minimum) * frac)
    }

    implicitWidth: 80
    implicitHeight: 24

    Rectangle {
        objectName: "track"
        y: (slider.height - 6) / 2
        width: slider.width
        height: 6
        radius: 3
        color: Theme.surface_alt
        border.width: 1
        border.color: Theme.border
    }
    Rectangle {
        objectName: "fill"
        y: (slider.height - 6) / 2
        width: slider.fraction * (slider.width - 18) + 9
        height: 6
        radius: 3
        color: slider.enabled ? Theme.accent : Theme.text_muted
    }
    Rectangle {
        objectName: "handle"
        x: slider.fraction * (slider.width - 18)
        y: (slider.height - 18) / 2
        width: 18
        height: 18
        radius: 9
        color: slider.enabled ? Theme.accent : Theme.text_muted
        border.width: 2
        border.color: Theme.surface
    }
    MouseArea {
        id: touch
        objectName: "slider_touch_area"
        anchors.fill: parent
        enabled: slider.enabled
        acceptedButtons: Qt.AllButtons
        // The press keeps the pointer until release, whatever lies around the slider.
        preventStealing: true
        cursorShape: Qt.PointingHandCursor
        // Only a drag that began with the left button moves the value.
        property bool dragging: false
        onPressed: mouse => {
            dragging = mouse.button === Qt.LeftButton
            slider.value_from_x(mouse.x)
        }
        onPositionChanged: mouse => {
            if (dragging && (mouse.buttons & Qt.LeftButton))
                slider.value_from_x(mouse.x)
        }
        onReleased: dragging = false
        onCanceled: dragging = false
    }
}

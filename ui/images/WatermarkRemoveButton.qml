import QtQuick
import Lumaro
import Lumaro.Core

// Deletes the open event's watermark.
PillButton {
    objectName: "WatermarkRemoveButton"
    text: Strings.remove
    danger: true
    active: !EventsGlobal.busy
    onClicked: EventsGlobal.remove_watermark(Kinds.image_watermark)
}

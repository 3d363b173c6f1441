import QtQuick
import Lumaro
import Lumaro.Core

// The watermark's buttons, packed from the left 6 apart at their natural widths: upload a landscape or
// a portrait image and, once the event has a watermark, remove it.
Item {
    id: group
    objectName: "WatermarkGroup"

    readonly property real button_height: Math.min(44, Math.max(34, height))

    implicitWidth: buttons.implicitWidth
    implicitHeight: Math.min(44, Math.max(34, landscape.implicitHeight, portrait.implicitHeight))

    Row {
        id: buttons
        objectName: "button_row"
        spacing: 6

        PillButton {
            id: landscape
            objectName: "landscape_button"
            width: implicitWidth
            height: group.button_height
            text: Strings.ev_wm_landscape
            active: !EventsGlobal.busy
            onClicked: EventsGlobal.pick_event_image(Kinds.image_wm_landscape)
        }
        PillButton {
            id: portrait
            objectName: "portrait_button"
            width: implicitWidth
            height: group.button_height
            text: Strings.ev_wm_portrait
            active: !EventsGlobal.busy
            onClicked: EventsGlobal.pick_event_image(Kinds.image_wm_portrait)
        }
        Loader {
            objectName: "remove_slot"
            active: EventsGlobal.has_watermark
            visible: active
            width: implicitWidth
            height: group.button_height
            sourceComponent: WatermarkRemoveButton {}
        }
    }
}

import QtQuick
import Lumaro
import Lumaro.Core

// Sends the opacity and position as they stand; nothing else sends them, but a new watermark image.
Item {
    id: row
    objectName: "WatermarkSaveButton"

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    PillButton {
        id: button
        objectName: "save_button"
        width: implicitWidth
        height: Math.min(44, Math.max(34, row.height))
        text: Strings.ev_wm_save
        active: !EventsGlobal.busy
        onClicked: EventsGlobal.save_watermark_settings()
    }
}

import QtQuick
import Lumaro
import Lumaro.Core

// Asks for an image file and uploads it as the event's cover (and banner). The button keeps its
// natural width at the left of its slot; while an action runs it is dimmed and ignores clicks.
Item {
    id: row
    objectName: "CoverUploadButton"

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    PillButton {
        id: button
        objectName: "upload_button"
        width: implicitWidth
        height: Math.min(44, Math.max(34, row.height))
        text: Strings.ev_upload_image
        active: !EventsGlobal.busy
        onClicked: EventsGlobal.pick_event_image(Kinds.image_banner)
    }
}

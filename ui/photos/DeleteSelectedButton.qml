import QtQuick
import Lumaro
import Lumaro.Core

// Asks before deleting every selected photo; the dialog runs the deletion once the user confirms.
PillButton {
    objectName: "DeleteSelectedButton"
    text: Strings.ph_delete_selected
    danger: true
    active: EventsGlobal.selected_photo_count > 0 && !EventsGlobal.busy
    onClicked: EventsGlobal.ask_confirm(Kinds.confirm_delete_photos)
}

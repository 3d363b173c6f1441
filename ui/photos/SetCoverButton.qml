import QtQuick
import Lumaro
import Lumaro.Core

// Makes the one selected photo the event's cover; usable with exactly one selected and no action running.
PillButton {
    objectName: "SetCoverButton"
    text: Strings.ev_set_cover
    active: EventsGlobal.selected_photo_count === 1 && !EventsGlobal.busy
    onClicked: EventsGlobal.set_cover_photo()
}

import QtQuick
import Lumaro
import Lumaro.Core

// Asks before the passcode is replaced: the confirmation dialog runs the change.
PillButton {
    objectName: "RegenPasscodeButton"
    text: Strings.ev_regenerate
    active: !EventsGlobal.busy
    onClicked: EventsGlobal.ask_confirm(Kinds.confirm_regen_passcode)
}

import QtQuick
import Lumaro
import Lumaro.Core

// Asks before the event code is replaced: the confirmation dialog runs the change.
PillButton {
    objectName: "RegenCodeButton"
    text: Strings.ev_regenerate
    active: !EventsGlobal.busy
    onClicked: EventsGlobal.ask_confirm(Kinds.confirm_regen_code)
}

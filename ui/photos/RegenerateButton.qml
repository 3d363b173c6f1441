import QtQuick
import Lumaro
import Lumaro.Core

// Asks before a code is replaced: the confirmation dialog of `kind` runs the change.
PillButton {
    required property string kind

    text: Strings.ev_regenerate
    active: !EventsGlobal.busy
    onClicked: EventsGlobal.ask_confirm(kind)
}

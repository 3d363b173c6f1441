import QtQuick
import Lumaro
import Lumaro.Core

// Opens one link of the open event in the browser; it passes the row's kind, never the link itself.
PillButton {
    objectName: "OpenLinkButton"

    property string kind: ""
    property bool has_link: false

    text: Strings.ev_open
    active: has_link
    onClicked: EventsGlobal.open_event_link(kind)
}

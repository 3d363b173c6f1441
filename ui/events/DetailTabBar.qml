import QtQuick
import Lumaro
import Lumaro.Core

// The sub-tabs of an open event, packed to the left. A click only asks for the tab; the active look
// follows EventsGlobal.detail_tab.
Item {
    id: bar
    objectName: "DetailTabBar"

    implicitWidth: tabs.implicitWidth
    implicitHeight: 32

    Row {
        id: tabs
        spacing: 6

        DetailTabButton {
            objectName: "details_tab"
            label: Strings.ev_details
            active: EventsGlobal.detail_tab === Kinds.tab_details
            onClicked: EventsGlobal.switch_detail_tab(Kinds.tab_details)
        }
        DetailTabButton {
            objectName: "photos_tab"
            label: Strings.ev_photos
            active: EventsGlobal.detail_tab === Kinds.tab_photos
            onClicked: EventsGlobal.switch_detail_tab(Kinds.tab_photos)
        }
        DetailTabButton {
            objectName: "share_tab"
            label: Strings.ev_share
            active: EventsGlobal.detail_tab === Kinds.tab_share
            onClicked: EventsGlobal.switch_detail_tab(Kinds.tab_share)
        }
    }
}

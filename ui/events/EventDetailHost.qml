import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The detail card while an event is new or open: its title, the sub-tabs of an open event and the body
// that the mode and the sub-tab choose. Each body is created when it is chosen and dropped when it goes.
Item {
    id: host
    objectName: "EventDetailHost"

    readonly property bool editing: EventsGlobal.detail_mode === Kinds.mode_edit
    readonly property bool shows_form: EventsGlobal.detail_mode === Kinds.mode_new || EventsGlobal.detail_tab === Kinds.tab_details
    readonly property bool shows_photos: editing && EventsGlobal.detail_tab === Kinds.tab_photos
    readonly property bool shows_share: editing && EventsGlobal.detail_tab === Kinds.tab_share

    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Text {
            objectName: "title"
            Layout.fillWidth: true
            text: {
                if (EventsGlobal.detail_mode === Kinds.mode_new)
                    return Strings.ev_new
                return EventsGlobal.open_event_title === "" ? "\u2013" : EventsGlobal.open_event_title
            }
            textFormat: Text.PlainText
            font.pixelSize: 18
            font.weight: Font.Bold
            color: Theme.text
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Loader {
            objectName: "tab_bar_slot"
            active: host.editing
            visible: active
            Layout.fillWidth: true
            Layout.minimumHeight: 32
            Layout.preferredHeight: 32
            Layout.maximumHeight: 32
            sourceComponent: DetailTabBar {}
        }

        Loader {
            objectName: "form_slot"
            active: host.shows_form
            visible: active
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 50
            Layout.minimumHeight: 50
            Layout.preferredWidth: 0
            Layout.preferredHeight: 0
            sourceComponent: EventForm {}
        }

        // The photos and share panels take these places.
        Loader {
            objectName: "photos_slot"
            active: host.shows_photos
            visible: active
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: PhotosPanel {}
        }
        Loader {
            objectName: "share_slot"
            active: host.shows_share
            visible: active
            Layout.fillWidth: true
            Layout.fillHeight: true
            // A slot shorter than the panel scrolls it; a taller one leaves the rest empty.
            sourceComponent: ScrollBody {
                objectName: "share_body"
                content_height: share_panel.implicitHeight

                SharePanel {
                    id: share_panel
                    width: parent.width
                    height: parent.height
                }
            }
        }

        // Holds the title and the tabs at the top while no body takes the height below them.
        Item {
            visible: !host.shows_form && !host.shows_photos && !host.shows_share
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}

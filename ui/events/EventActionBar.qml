import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The form's buttons: create or save, cancel, and at the right end delete for an open event that may be
// deleted. While an events action runs they are dimmed and drop clicks and accessible actions.
Item {
    id: bar
    objectName: "EventActionBar"

    implicitWidth: row.implicitWidth
    implicitHeight: 6 + row.implicitHeight

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.topMargin: 6
        spacing: 8

        PillButton {
            objectName: "primary_button"
            text: EventsGlobal.detail_mode === Kinds.mode_new ? Strings.ev_create : Strings.save
            primary: true
            active: !EventsGlobal.busy
            Layout.fillHeight: true
            Layout.preferredWidth: implicitWidth
            onClicked: EventsGlobal.save_event_form()
        }
        PillButton {
            objectName: "cancel_button"
            text: Strings.cancel
            active: !EventsGlobal.busy
            Layout.fillHeight: true
            Layout.preferredWidth: implicitWidth
            onClicked: EventsGlobal.cancel_event_edit()
        }
        Item {
            objectName: "spacer"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 0
        }
        Loader {
            objectName: "delete_slot"
            active: EventsGlobal.detail_mode === Kinds.mode_edit && EventsGlobal.may_delete_event
            visible: active
            Layout.fillHeight: true
            Layout.minimumWidth: implicitWidth
            Layout.minimumHeight: 34
            Layout.maximumHeight: 44
            sourceComponent: PillButton {
                objectName: "DeleteEventButton"
                text: Strings.ev_delete
                danger: true
                active: !EventsGlobal.busy
                onClicked: EventsGlobal.open_delete_dialog()
            }
        }
    }
}

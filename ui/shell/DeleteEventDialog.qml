import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The delete-event dialog: the user types the event's name; the events controller compares it, deletes
// the event and closes the dialog.
ModalDialog {
    id: dialog

    first_field: nameField

    // Return and the delete button both start the deletion, and neither while one runs: a second
    // press would send a second DELETE.
    function confirm() {
        if (!EventsGlobal.busy)
            EventsGlobal.confirm_delete_event()
    }

    Text {
        objectName: "dialog_title"
        Layout.fillWidth: true
        text: Strings.ev_delete_title
        textFormat: Text.PlainText
        font.pixelSize: 18
        font.bold: true
        color: Theme.error
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        objectName: "delete_hint_text"
        Layout.fillWidth: true
        text: EventsGlobal.delete_hint
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: Theme.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    InputField {
        id: nameField
        objectName: "name_field"
        Layout.fillWidth: true
        Layout.minimumHeight: 32
        Layout.preferredHeight: 32
        text: EventsGlobal.delete_confirm_text
        onTextEdited: EventsGlobal.delete_confirm_text = text
        onAccepted: dialog.confirm()
    }

    ErrorRow {
        line_name: "error_line"
        text: EventsGlobal.delete_error
    }

    // Cancel acts also while a deletion runs; that deletion still completes in the controller.
    DialogButtons {
        onCancelled: EventsGlobal.delete_dialog_open = false

        PillButton {
            objectName: "delete_button"
            Layout.preferredHeight: 34
            danger: true
            active: !EventsGlobal.busy
            text: Strings.ev_delete
            onClicked: dialog.confirm()
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The yes-or-no question of the events screens; the controller fills its texts and runs the action.
ModalDialog {
    id: dialog

    Text {
        objectName: "dialog_title"
        Layout.fillWidth: true
        text: EventsGlobal.confirm_title
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: 18
        font.bold: true
        color: Theme.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        objectName: "confirm_body"
        Layout.fillWidth: true
        text: EventsGlobal.confirm_text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: Theme.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    DialogButtons {
        Layout.topMargin: 6
        onCancelled: EventsGlobal.confirm_open = false

        // Closing first means a second click cannot reach the action; the dialog may be gone by the
        // time the action runs, so only the global is touched after closing.
        PillButton {
            objectName: "confirm_action_button"
            Layout.preferredHeight: 34
            danger: true
            text: EventsGlobal.confirm_button
            onClicked: {
                const events = EventsGlobal
                events.confirm_open = false
                events.run_confirmed_action(events.confirm_kind)
            }
        }
    }
}

import QtQuick
import Lumaro
import Lumaro.Core

// The event code and the passcode of the open event in the details form, each in a card with its help
// text and a copy button beside them (below them in a card too narrow for both); the passcode card also
// offers a new passcode to editors. Copy follows only whether there is a value; the new passcode only
// asks, and waits for `busy` to end.
Item {
    id: area
    objectName: "PasscodeArea"

    readonly property bool has_code: EventsGlobal.share_code !== ""
    readonly property bool has_passcode: EventsGlobal.share_passcode !== ""

    implicitWidth: Math.max(code_card.narrow_minimum_width, passcode_card.narrow_minimum_width)
    implicitHeight: code_card.height + 10 + passcode_card.height

    component CodeCard: Rectangle {
        id: card

        // Names its items as the form's element names: code_value, passcode_value, ...
        property string name: ""
        property string title: ""
        property string value: ""
        property string help: ""
        property string copy_kind: ""
        property bool has_value: false
        // The buttons after the copy button, with their spacing.
        property real extra_width: 0

        readonly property real minimum_width: Math.ceil(Math.max(title_label.implicitWidth, value_text.implicitWidth))
                                              + 8 + copy.implicitWidth + extra_width + 20
        // With the buttons below the texts; a value wider than that is cut off.
        readonly property real narrow_minimum_width: Math.max(Math.ceil(title_label.implicitWidth),
                                                              copy.implicitWidth + extra_width) + 20
        readonly property bool buttons_below: width < minimum_width
        readonly property real column_width: buttons_below ? Math.max(0, width - 20)
                                                           : Math.max(0, width - 20 - copy.width - 8 - extra_width)
        readonly property real column_height: title_label.implicitHeight + 3 + value_text.implicitHeight + 3
                                              + help_text.implicitHeight
        readonly property real copy_width: copy.width
        readonly property real buttons_x: buttons_below ? 10 : 10 + column_width + 8
        readonly property real buttons_y: buttons_below ? 10 + Math.ceil(column_height) + 8 : 10
        readonly property real button_height: buttons_below ? 34 : Math.max(34, Math.min(height - 20, 44))

        height: buttons_below ? Math.ceil(column_height) + 8 + 34 + 20 : Math.max(column_height, 34) + 20
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
        radius: 14

        Item {
            objectName: card.name + "_column"
            x: 10
            y: 10
            width: card.column_width
            height: card.height - 20

            FieldLabel {
                id: title_label
                objectName: card.name + "_title"
                width: parent.width
                height: implicitHeight
                text: card.title
            }
            Text {
                id: value_text
                objectName: card.name + "_value"
                y: title_label.height + 3
                width: parent.width
                height: implicitHeight
                // A value longer than its place is cut off on one line.
                clip: true
                text: card.has_value ? card.value : "\u2013"
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                font.pixelSize: 18
                font.weight: Font.Bold
                font.letterSpacing: 3
                color: Theme.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                id: help_text
                objectName: card.name + "_help"
                y: value_text.y + value_text.height + 3
                width: parent.width
                height: implicitHeight
                text: card.help
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: Theme.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        PillButton {
            id: copy
            objectName: "copy_" + card.name + "_button"
            x: card.buttons_x
            y: card.buttons_y
            width: implicitWidth
            height: card.button_height
            text: Strings.ev_copy
            active: card.has_value
            onClicked: EventsGlobal.copy_to_clipboard(card.copy_kind)
        }
    }

    CodeCard {
        id: code_card
        objectName: "code_card"
        name: "code"
        width: area.width
        title: Strings.ev_code
        value: EventsGlobal.share_code
        help: Strings.ev_code_help
        copy_kind: Kinds.copy_code
        has_value: area.has_code
    }

    CodeCard {
        id: passcode_card
        objectName: "passcode_card"
        name: "passcode"
        y: code_card.height + 10
        width: area.width
        title: Strings.ev_passcode
        value: EventsGlobal.share_passcode
        help: Strings.ev_passcode_help
        copy_kind: Kinds.copy_passcode
        has_value: area.has_passcode
        extra_width: regen_slot.active ? regen_slot.width + 8 : 0

        Loader {
            id: regen_slot
            objectName: "regen_passcode_slot"
            active: EventsGlobal.may_edit_event
            visible: active
            x: passcode_card.buttons_x + passcode_card.copy_width + 8
            y: passcode_card.buttons_y
            width: implicitWidth
            height: passcode_card.button_height
            sourceComponent: RegenerateButton {
                objectName: "RegenPasscodeButton"
                kind: Kinds.confirm_regen_passcode
            }
        }
    }
}

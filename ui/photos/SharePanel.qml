import QtQuick
import Lumaro
import Lumaro.Core

// The body of an open event's Share tab: a card with the event code, the short and the event link and
// a help text on the left, and a fixed-width card with the QR code and its two save buttons on the right.
// Its height is that of the taller column at its width; a taller slot leaves the space below empty.
// Copy and save follow only whether there is a value to act on, never `busy`.
Item {
    id: panel
    objectName: "SharePanel"

    readonly property int qr_card_width: 240
    readonly property int qr_side: 216
    readonly property int column_gap: 18
    readonly property int row_gap: 14

    readonly property bool has_code: EventsGlobal.share_code !== ""
    readonly property bool can_save: EventsGlobal.share_short_link !== ""

    // The narrowest left column: the widest of its cells' minimums.
    readonly property real left_minimum_width: Math.max(
        code_title.implicitWidth + 24,
        Math.ceil(code_value.implicitWidth) + 8 + copy_code_button.implicitWidth
            + (regen_slot.active ? 8 + regen_slot.implicitWidth : 0) + 24,
        short_link_row.implicitWidth, event_link_row.implicitWidth)
    readonly property real left_width: Math.max(width - qr_card_width - column_gap, left_minimum_width)

    // The code row is at least a button high, and the buttons stay between 34 and 44 at its top.
    readonly property real code_row_height: {
        const value = code_value.implicitHeight
        return Math.min(Math.max(value, copy_code_button.implicitHeight, Math.max(value, 34)), Math.max(value, 44))
    }
    readonly property real code_button_height: Math.max(34, Math.min(code_row_height, 44))
    readonly property real code_card_height: 12 + code_title.implicitHeight + 4 + code_row_height + 4
                                             + code_help.implicitHeight + 12
    readonly property real left_height: code_card_height + row_gap + short_link_row.implicitHeight + row_gap
                                        + event_link_row.implicitHeight + row_gap + share_help.implicitHeight
    readonly property real qr_card_height: 12 + qr_title.implicitHeight + 8 + qr_side + 8 + qr_help.implicitHeight
                                           + 8 + save_png_button.implicitHeight + 8 + save_svg_button.implicitHeight + 12
    readonly property real content_height: Math.max(left_height, qr_card_height)

    implicitWidth: left_minimum_width + qr_card_width + column_gap
    implicitHeight: content_height

    Item {
        id: content_row
        objectName: "content_row"
        width: panel.width
        height: panel.content_height

        Item {
            id: left_column
            objectName: "left_column"
            width: panel.left_width
            height: panel.content_height

            Rectangle {
                id: code_card
                objectName: "code_card"
                width: left_column.width
                height: panel.code_card_height
                color: Theme.surface
                border.width: 1
                border.color: Theme.border
                radius: 14

                FieldLabel {
                    id: code_title
                    objectName: "code_title"
                    x: 12
                    y: 12
                    width: code_card.width - 24
                    height: implicitHeight
                    text: Strings.ev_code
                }

                Item {
                    id: code_row
                    objectName: "code_row"
                    x: 12
                    y: code_title.y + code_title.height + 4
                    width: code_card.width - 24
                    height: panel.code_row_height

                    Text {
                        id: code_value
                        objectName: "code_value"
                        width: Math.max(0, code_row.width - 8 - copy_code_button.width
                                           - (regen_slot.active ? 8 + regen_slot.width : 0))
                        height: code_row.height
                        // A code longer than its place is cut off on one line.
                        clip: true
                        text: panel.has_code ? EventsGlobal.share_code : "\u2013"
                        textFormat: Text.PlainText
                        wrapMode: Text.NoWrap
                        verticalAlignment: Text.AlignVCenter
                        font.pixelSize: 26
                        font.weight: Font.Bold
                        font.letterSpacing: 4
                        color: Theme.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    PillButton {
                        id: copy_code_button
                        objectName: "copy_code_button"
                        x: code_value.width + 8
                        width: implicitWidth
                        height: panel.code_button_height
                        text: Strings.ev_copy
                        active: panel.has_code
                        onClicked: EventsGlobal.copy_to_clipboard(Kinds.copy_code)
                    }
                    Loader {
                        id: regen_slot
                        objectName: "regen_code_slot"
                        active: EventsGlobal.may_edit_event
                        visible: active
                        x: copy_code_button.x + copy_code_button.width + 8
                        width: implicitWidth
                        height: panel.code_button_height
                        sourceComponent: RegenCodeButton {}
                    }
                }

                Text {
                    id: code_help
                    objectName: "code_help"
                    x: 12
                    y: code_row.y + code_row.height + 4
                    width: code_card.width - 24
                    height: implicitHeight
                    text: Strings.ev_code_help
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: 11
                    color: Theme.text_muted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            ShareLinkRow {
                id: short_link_row
                objectName: "short_link_row"
                y: code_card.height + panel.row_gap
                width: left_column.width
                height: implicitHeight
                kind: Kinds.link_short
                title: Strings.ev_short_link
                link: EventsGlobal.share_short_link
                show_open: true
            }
            ShareLinkRow {
                id: event_link_row
                objectName: "event_link_row"
                y: short_link_row.y + short_link_row.height + panel.row_gap
                width: left_column.width
                height: implicitHeight
                kind: Kinds.link_event
                title: Strings.ev_event_link
                link: EventsGlobal.share_event_link
                show_open: true
            }

            Text {
                id: share_help
                objectName: "share_help"
                y: event_link_row.y + event_link_row.height + panel.row_gap
                width: left_column.width
                height: implicitHeight
                text: Strings.ev_share_help
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 12
                color: Theme.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Rectangle {
            id: qr_card
            objectName: "qr_card"
            x: left_column.width + panel.column_gap
            width: panel.qr_card_width
            height: panel.qr_card_height
            color: Theme.surface
            border.width: 1
            border.color: Theme.border
            radius: 14

            FieldLabel {
                id: qr_title
                objectName: "qr_title"
                x: 12
                y: 12
                width: panel.qr_side
                height: implicitHeight
                text: Strings.ev_qr
            }

            // White in both themes: a QR code needs its light margin to be read.
            Rectangle {
                id: qr_frame
                objectName: "qr_frame"
                x: 12
                y: qr_title.y + qr_title.height + 8
                width: panel.qr_side
                height: panel.qr_side
                color: "#ffffff"
                radius: 8
                border.width: 0

                Loader {
                    objectName: "qr_image_slot"
                    active: EventsGlobal.qr_ready
                    visible: active
                    sourceComponent: QrImage {}
                }
                Loader {
                    objectName: "qr_placeholder_slot"
                    active: !EventsGlobal.qr_ready
                    visible: active
                    sourceComponent: QrPlaceholder {}
                }
            }

            Text {
                id: qr_help
                objectName: "qr_help"
                x: 12
                y: qr_frame.y + qr_frame.height + 8
                width: panel.qr_side
                height: implicitHeight
                text: Strings.ev_qr_help
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 11
                color: Theme.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            PillButton {
                id: save_png_button
                objectName: "save_png_button"
                x: 12
                y: qr_help.y + qr_help.height + 8
                width: Math.max(implicitWidth, panel.qr_side)
                height: implicitHeight
                text: Strings.ev_save_png
                active: panel.can_save
                onClicked: EventsGlobal.save_qr_image("png")
            }
            PillButton {
                id: save_svg_button
                objectName: "save_svg_button"
                x: 12
                y: save_png_button.y + save_png_button.height + 8
                width: Math.max(implicitWidth, panel.qr_side)
                height: implicitHeight
                text: Strings.ev_save_svg
                active: panel.can_save
                onClicked: EventsGlobal.save_qr_image("svg")
            }
        }
    }
}

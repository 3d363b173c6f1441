import QtQuick
import Lumaro
import Lumaro.Core

// The body of an open event's Share tab: a card with the event code, the short and the event link and
// a help text on the left, and a fixed-width card with the QR code and its two save buttons on the right,
// or below them while the width holds no room for both. Its height is that of the taller column at its
// width (of both, stacked); a taller slot leaves the space below empty.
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

    readonly property real code_buttons_width: copy_code_button.implicitWidth
                                               + (regen_slot.active ? 8 + regen_slot.implicitWidth : 0)
    // The narrowest left column with the code's buttons beside the code: the widest of its cells' minimums.
    readonly property real left_natural_width: Math.max(
        code_title.implicitWidth + 24, Math.ceil(code_value.implicitWidth) + 8 + code_buttons_width + 24,
        short_link_row.implicitWidth, event_link_row.implicitWidth)
    // The narrowest left column, with the code's buttons below the code.
    readonly property real left_minimum_width: Math.max(code_title.implicitWidth + 24, code_buttons_width + 24,
                                                        short_link_row.implicitWidth, event_link_row.implicitWidth)
    // The narrowest width with the QR card beside the left column; below it the card goes under it.
    readonly property real beside_minimum_width: left_natural_width + qr_card_width + column_gap
    readonly property bool stacked: width < beside_minimum_width
    readonly property real left_width: stacked ? Math.max(width, left_minimum_width)
                                               : width - qr_card_width - column_gap
    readonly property bool code_buttons_below: left_width - 24 < Math.ceil(code_value.implicitWidth) + 8
                                                                 + code_buttons_width

    // The code's line is at least a button high, and the buttons stay between 34 and 44 at its top, or
    // on a line of their own below the code.
    readonly property real code_line_height: {
        const value = code_value.implicitHeight
        return Math.min(Math.max(value, copy_code_button.implicitHeight, Math.max(value, 34)), Math.max(value, 44))
    }
    readonly property real code_button_height: Math.max(34, Math.min(code_line_height, 44))
    readonly property real code_row_height: code_buttons_below ? Math.ceil(code_value.implicitHeight) + 4
                                                                 + code_button_height
                                                               : code_line_height
    readonly property real code_card_height: 12 + code_title.implicitHeight + 4 + code_row_height + 4
                                             + code_help.implicitHeight + 12
    readonly property real left_height: code_card_height + row_gap + short_link_row.implicitHeight + row_gap
                                        + event_link_row.implicitHeight + row_gap + share_help.implicitHeight
    readonly property real qr_card_height: 12 + qr_title.implicitHeight + 8 + qr_side + 8 + qr_help.implicitHeight
                                           + 8 + save_png_button.implicitHeight + 8 + save_svg_button.implicitHeight + 12
    readonly property real content_height: stacked ? left_height + row_gap + qr_card_height
                                                   : Math.max(left_height, qr_card_height)

    implicitWidth: Math.max(left_minimum_width, qr_card_width)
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
            height: panel.stacked ? panel.left_height : panel.content_height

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
                        width: panel.code_buttons_below ? code_row.width
                                                        : Math.max(0, code_row.width - 8 - copy_code_button.width
                                                                      - (regen_slot.active ? 8 + regen_slot.width : 0))
                        height: panel.code_buttons_below ? Math.ceil(implicitHeight) : code_row.height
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
                        x: panel.code_buttons_below ? 0 : code_value.width + 8
                        y: panel.code_buttons_below ? code_value.height + 4 : 0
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
                        y: copy_code_button.y
                        width: implicitWidth
                        height: panel.code_button_height
                        sourceComponent: RegenerateButton {
                            objectName: "RegenCodeButton"
                            kind: Kinds.confirm_regen_code
                        }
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
            x: panel.stacked ? 0 : left_column.width + panel.column_gap
            y: panel.stacked ? left_column.height + panel.row_gap : 0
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

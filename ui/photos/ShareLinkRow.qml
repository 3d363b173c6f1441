import QtQuick
import Lumaro
import Lumaro.Core

// One link of the open event under its title, with copy and (when asked) open beside it. Both buttons
// pass the row's kind, never the link, and both are dimmed and inert while the link is empty.
Item {
    id: link_row

    property string kind: ""
    property string title: ""
    property string link: ""
    property bool show_open: false

    readonly property bool has_link: link !== ""
    readonly property real button_height: Math.max(34, Math.min(height, 44))
    readonly property real column_height: title_label.implicitHeight + 3 + link_text.implicitHeight
    // An elided link may shrink to its ellipsis; the title may not.
    readonly property real column_minimum_width: Math.max(Math.ceil(title_label.implicitWidth),
                                                           Math.min(Math.ceil(link_text.implicitWidth),
                                                                    Math.ceil(ellipsis.advanceWidth)))
    readonly property real buttons_width: 8 + copy_button.implicitWidth + (open_slot.active ? 8 + open_slot.implicitWidth : 0)

    implicitWidth: column_minimum_width + buttons_width
    implicitHeight: Math.max(column_height, 34)

    TextMetrics {
        id: ellipsis
        font: link_text.font
        text: "\u2026"
    }

    Item {
        objectName: "text_column"
        width: Math.max(0, link_row.width - link_row.buttons_width)
        height: link_row.height

        FieldLabel {
            id: title_label
            objectName: "title_label"
            width: parent.width
            height: implicitHeight
            text: link_row.title
        }
        Text {
            id: link_text
            objectName: "link_text"
            y: title_label.implicitHeight + 3
            width: parent.width
            height: implicitHeight
            text: link_row.has_link ? link_row.link : "\u2013"
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Theme.text
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    PillButton {
        id: copy_button
        objectName: "copy_button"
        x: link_row.width - link_row.buttons_width + 8
        width: implicitWidth
        height: link_row.button_height
        text: Strings.ev_copy
        active: link_row.has_link
        onClicked: EventsGlobal.copy_to_clipboard(link_row.kind)
    }

    Loader {
        id: open_slot
        objectName: "open_slot"
        active: link_row.show_open
        visible: active
        x: copy_button.x + copy_button.width + 8
        width: implicitWidth
        height: link_row.button_height
        // The linter of this Qt cannot follow ids into a Loader's component.
        // qmllint disable unqualified
        sourceComponent: OpenLinkButton {
            kind: link_row.kind
            has_link: link_row.has_link
        }
        // qmllint enable unqualified
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The details of a new or open event: organisation (new), name, date, visibility, description, the
// code and image panels (open), the error and the buttons or the read-only notice, in one scrolled
// column. Every input is linked both ways with its EventsGlobal property.
Item {
    id: form
    objectName: "EventForm"

    readonly property bool inputs_enabled: EventsGlobal.may_edit_event && !EventsGlobal.busy
    readonly property bool is_new: EventsGlobal.detail_mode === Kinds.mode_new
    readonly property bool is_edit: EventsGlobal.detail_mode === Kinds.mode_edit

    implicitWidth: 50
    implicitHeight: 50

    // Only the wheel and the scroll bars move the form: a drag must reach the inputs. It lies behind
    // the column, so the description scrolls itself first.
    MouseArea {
        objectName: "form_wheel"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: wheel => fields.scroll_by(wheel)
    }

    FocusInView {
        view: fields
    }

    Flickable {
        id: fields
        objectName: "EventFormFields"
        x: 2
        y: 2
        width: form.width - 4
        // The horizontal bar takes its own room below the view, so it never covers the form's last row.
        height: form.height - 4 - (wide ? horizontal_bar.height : 0)
        clip: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        readonly property bool wide: contentWidth > width
        contentWidth: Math.max(width, column.implicitWidth + 12)
        contentHeight: Math.max(height, column.implicitHeight)
        onContentHeightChanged: contentY = Math.max(0, Math.min(contentY, contentHeight - height))
        onContentWidthChanged: contentX = Math.max(0, Math.min(contentX, contentWidth - width))

        function scroll_by(wheel) {
            const dx = wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : wheel.angleDelta.x / 2
            const dy = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 2
            contentX = Math.max(0, Math.min(contentWidth - width, contentX - dx))
            contentY = Math.max(0, Math.min(contentHeight - height, contentY - dy))
        }

        ScrollBar.vertical: ScrollBar {
            objectName: "form_vertical_bar"
            policy: fields.contentHeight > fields.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        ScrollBar.horizontal: ScrollBar {
            id: horizontal_bar
            objectName: "form_horizontal_bar"
            parent: form
            x: fields.x
            y: fields.y + fields.height
            width: fields.width
            policy: fields.wide ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        ColumnLayout {
            id: column
            objectName: "form_column"
            width: fields.contentWidth - 12
            spacing: 8

            Loader {
                objectName: "org_label_slot"
                active: form.is_new
                visible: active
                Layout.fillWidth: true
                sourceComponent: FieldLabel {
                    objectName: "OrgFieldLabel"
                    text: Strings.ev_org
                }
            }
            Loader {
                objectName: "org_picker_slot"
                active: form.is_new
                visible: active
                Layout.fillWidth: true
                Layout.minimumWidth: 80
                Layout.minimumHeight: 32
                Layout.preferredHeight: 32
                sourceComponent: OrgPickerRow {}
            }

            FieldLabel {
                objectName: "name_label"
                text: Strings.ev_name
            }
            InputField {
                objectName: "name_input"
                Layout.fillWidth: true
                text: EventsGlobal.form_name
                enabled: form.inputs_enabled
                onTextEdited: EventsGlobal.form_name = text
            }

            RowLayout {
                objectName: "date_visibility_row"
                Layout.fillWidth: true
                spacing: 12

                ColumnLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumWidth: Math.max(date_label.implicitWidth, 60)
                    Layout.preferredWidth: Math.max(date_label.implicitWidth, 60)

                    FieldLabel {
                        id: date_label
                        objectName: "date_label"
                        text: Strings.ev_date
                    }
                    InputField {
                        objectName: "date_input"
                        Layout.fillWidth: true
                        text: EventsGlobal.form_date
                        placeholder: "2026-12-31"
                        enabled: form.inputs_enabled
                        onTextEdited: EventsGlobal.form_date = text
                    }
                }
                ColumnLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumWidth: Math.max(visibility_label.implicitWidth, 80)
                    Layout.preferredWidth: Math.max(visibility_label.implicitWidth, 80)

                    FieldLabel {
                        id: visibility_label
                        objectName: "visibility_label"
                        text: Strings.ev_visibility
                    }
                    Dropdown {
                        objectName: "visibility_dropdown"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 80
                        Layout.minimumHeight: 32
                        Layout.preferredHeight: 32
                        model: [Strings.vis_public, Strings.vis_unlisted, Strings.vis_private]
                        currentIndex: EventsGlobal.form_visibility_index
                        enabled: form.inputs_enabled
                        onActivated: index => EventsGlobal.form_visibility_index = index
                    }
                }
            }

            Text {
                objectName: "visibility_help"
                Layout.fillWidth: true
                // Wrapped texts take the column's width; they never widen it.
                Layout.preferredWidth: 0
                text: Strings.ev_vis_help
                textFormat: Text.PlainText
                font.pixelSize: 12
                wrapMode: Text.WordWrap
                color: Theme.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            FieldLabel {
                objectName: "description_label"
                text: Strings.ev_desc
            }
            DescriptionArea {
                objectName: "DescriptionArea"
                Layout.fillWidth: true
                Layout.minimumHeight: 90
                Layout.preferredHeight: 90
                Layout.maximumHeight: 90
                text: EventsGlobal.form_description
                enabled: form.inputs_enabled
                wrap: TextEdit.WordWrap
                onTextChanged: if (text !== EventsGlobal.form_description) EventsGlobal.form_description = text
            }

            // The code and image panels of an open event take these places.
            Loader {
                objectName: "passcode_slot"
                active: form.is_edit
                visible: active
                Layout.fillWidth: true
                sourceComponent: PasscodeArea {}
            }
            Loader {
                objectName: "images_slot"
                active: form.is_edit
                visible: active
                Layout.fillWidth: true
                sourceComponent: ImagesPanel {}
            }

            // Kept in the column while empty, so a message does not move the buttons when it comes.
            Text {
                objectName: "error_text"
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                text: EventsGlobal.form_error
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Bold
                wrapMode: Text.WordWrap
                color: Theme.error
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: text === ""
            }

            Loader {
                objectName: "action_bar_slot"
                active: EventsGlobal.may_edit_event || form.is_new
                visible: active
                Layout.fillWidth: true
                Layout.minimumWidth: implicitWidth
                Layout.minimumHeight: 40
                Layout.maximumHeight: 50
                sourceComponent: EventActionBar {}
            }
            Loader {
                objectName: "read_only_slot"
                active: !EventsGlobal.may_edit_event && form.is_edit
                visible: active
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                Layout.minimumHeight: implicitHeight
                sourceComponent: ReadOnlyNotice {}
            }
        }
    }
}

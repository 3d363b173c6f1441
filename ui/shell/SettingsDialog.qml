import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The settings dialog: parallel uploads, speed limit and language, edited straight in the window's
// properties; save hands them to apply_settings, cancel only closes.
ModalDialog {
    id: dialog

    card_width: 380
    row_spacing: 8
    first_field: limitField

    Text {
        objectName: "dialog_title"
        Layout.fillWidth: true
        text: Strings.settings
        textFormat: Text.PlainText
        font.pixelSize: 18
        font.bold: true
        color: Theme.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    FieldLabel {
        objectName: "parallel_label"
        Layout.fillWidth: true
        text: Strings.parallel
    }

    // The stepper: its buttons are inert at the bounds, which is all that keeps the value in range; a
    // value outside that the core writes is shown as it is.
    Rectangle {
        id: stepper
        objectName: "parallel_stepper"

        readonly property int value: App.settings_parallel
        readonly property int minimum: 1
        readonly property int maximum: App.settings_parallel_max
        readonly property bool can_decrease: value > minimum
        readonly property bool can_increase: value < maximum

        function step(by) {
            App.settings_parallel = value + by
        }

        Layout.fillWidth: true
        Layout.minimumHeight: 32
        Layout.preferredHeight: 32
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
        radius: 7

        Rectangle {
            objectName: "minus_button"
            x: 2
            y: 2
            width: 32
            height: stepper.height - 4
            radius: 5
            color: minusArea.containsMouse && stepper.can_decrease ? Theme.surface_alt : "transparent"
            activeFocusOnTab: stepper.can_decrease
            border.width: activeFocus ? 2 : 0
            border.color: Theme.accent
            Keys.onSpacePressed: if (stepper.can_decrease) stepper.step(-1)

            Text {
                objectName: "minus_glyph"
                anchors.centerIn: parent
                text: "\u2212"
                textFormat: Text.PlainText
                font.pixelSize: 16
                color: stepper.can_decrease ? Theme.text : Theme.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            MouseArea {
                id: minusArea
                objectName: "minus_area"
                anchors.fill: parent
                enabled: stepper.can_decrease
                hoverEnabled: true
                onClicked: stepper.step(-1)
            }
        }

        Text {
            objectName: "value_text"
            x: 38
            y: 2
            width: stepper.width - 76
            height: stepper.height - 4
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: String(stepper.value)
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.bold: true
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Rectangle {
            objectName: "plus_button"
            x: stepper.width - 34
            y: 2
            width: 32
            height: stepper.height - 4
            radius: 5
            color: plusArea.containsMouse && stepper.can_increase ? Theme.surface_alt : "transparent"
            activeFocusOnTab: stepper.can_increase
            border.width: activeFocus ? 2 : 0
            border.color: Theme.accent
            Keys.onSpacePressed: if (stepper.can_increase) stepper.step(1)

            Text {
                objectName: "plus_glyph"
                anchors.centerIn: parent
                text: "+"
                textFormat: Text.PlainText
                font.pixelSize: 16
                color: stepper.can_increase ? Theme.text : Theme.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            MouseArea {
                id: plusArea
                objectName: "plus_area"
                anchors.fill: parent
                enabled: stepper.can_increase
                hoverEnabled: true
                onClicked: stepper.step(1)
            }
        }
    }

    FieldLabel {
        objectName: "limit_label"
        Layout.fillWidth: true
        text: Strings.limit
    }

    // Return here does nothing: only the save button applies the settings.
    InputField {
        id: limitField
        objectName: "limit_field"
        Layout.fillWidth: true
        Layout.minimumWidth: 60
        Layout.minimumHeight: 32
        Layout.preferredHeight: 32
        decimal: true
        text: App.settings_limit
        onTextEdited: App.settings_limit = text
    }

    FieldLabel {
        objectName: "language_label"
        Layout.fillWidth: true
        text: Strings.language
    }

    // The two languages are named in their own language, whatever the interface shows.
    Dropdown {
        id: languageDropdown
        objectName: "language_dropdown"
        Layout.fillWidth: true
        Layout.minimumWidth: 80
        Layout.minimumHeight: 32
        model: ["Tiếng Việt", "English"]
        currentIndex: App.settings_language
        onActivated: index => {
            App.settings_language = index
        }
    }

    ErrorRow {
        line_name: "settings_error_line"
        text: App.settings_error
    }

    Text {
        objectName: "about_line"
        Layout.fillWidth: true
        text: App.about_text
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Theme.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    DialogButtons {
        Layout.topMargin: 8
        onCancelled: App.settings_open = false

        PillButton {
            objectName: "save_button"
            Layout.preferredHeight: 34
            primary: true
            text: Strings.save
            onClicked: App.apply_settings()
        }
    }
}

import QtQuick
import QtTest
import Lumaro
import Lumaro.Core

// The settings, delete-event and confirmation dialogs over a stand-in page: guards, focus, keys, the
// scrim, the stepper and the two-way links. TestCase itself is invisible, so the stages live in this host
// where they receive the pointer.
Item {
    id: host
    width: 800
    height: 600

    Component {
        id: settingsDialog
        SettingsDialog {}
    }
    Component {
        id: deleteDialog
        DeleteEventDialog {}
    }
    Component {
        id: confirmDialog
        ConfirmDialog {}
    }

    // A stand-in for the window: a focused text field and a touch area on the page, and the dialog over
    // them as a conditional child that exists while its flag is true.
    Component {
        id: stage
        Item {
            property alias behind_field: behindField
            property alias behind_area: behindArea
            property alias loader: loader
            property Component dialog
            property bool open: false
            // Keys that leak out of the dialog reach the page.
            property int keys_seen: 0
            width: 800
            height: 600
            Keys.onPressed: keys_seen++

            MouseArea {
                id: behindArea
                property int presses: 0
                property int wheels: 0
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                onPressed: presses++
                onWheel: wheels++
            }
            TextInput {
                id: behindField
                width: 200
                height: 30
            }
            Loader {
                id: loader
                anchors.fill: parent
                active: parent.open
                visible: active
                sourceComponent: parent.dialog
            }
        }
    }

    TestCase {
        name: "Dialogs"
        when: windowShown

        function reset() {
            App.settings_open = false
            App.settings_parallel = 3
            App.settings_limit = "0"
            App.settings_language = 0
            Backend.set(App, "settings_error", "")
            Backend.set(App, "about_text", "")
            EventsGlobal.delete_dialog_open = false
            Backend.set(EventsGlobal, "busy", false)
            Backend.set(EventsGlobal, "delete_hint", "")
            EventsGlobal.delete_confirm_text = ""
            Backend.set(EventsGlobal, "delete_error", "")
            EventsGlobal.confirm_open = false
            Backend.set(EventsGlobal, "confirm_kind", "")
            Backend.set(EventsGlobal, "confirm_title", "")
            Backend.set(EventsGlobal, "confirm_text", "")
            Backend.set(EventsGlobal, "confirm_button", "")
            Calls.reset()
        }
        function init() { reset() }
        function cleanup() { reset() }

        function is_open(kind) {
            if (kind === "settings")
                return App.settings_open
            if (kind === "delete")
                return EventsGlobal.delete_dialog_open
            return EventsGlobal.confirm_open
        }
        function set_open(kind, value) {
            if (kind === "settings")
                App.settings_open = value
            else if (kind === "delete")
                EventsGlobal.delete_dialog_open = value
            else
                EventsGlobal.confirm_open = value
        }
        function dialog_component(kind) {
            return kind === "settings" ? settingsDialog : kind === "delete" ? deleteDialog : confirmDialog
        }

        // The stage as the window builds it: the dialog exists while its flag is true.
        function make_stage(kind) {
            const s = createTemporaryObject(stage, host, {
                                                "dialog": dialog_component(kind),
                                                "open": Qt.binding(() => is_open(kind))
                                            })
            verify(s)
            return s
        }
        // The stage with the page's field focused, then the dialog opened.
        function open_stage(kind) {
            const s = make_stage(kind)
            s.behind_field.forceActiveFocus()
            verify(s.behind_field.activeFocus)
            set_open(kind, true)
            tryCompare(s.loader, "status", Loader.Ready)
            waitForRendering(s)
            return s
        }
        function part(s, name) {
            const item = findChild(s.loader.item, name)
            verify(item, name)
            return item
        }
        // A pill button carries its accessible action on its frame.
        function press_action(control) {
            const frame = findChild(control, "frame")
            verify(frame)
            frame.Accessible.pressAction()
        }

        function test_guards_data() {
            return [
                { tag: "delete button while idle", kind: "delete", control: "delete_button", how: "click",
                  busy: false, callback: "confirm_delete_event", expected: 1 },
                { tag: "delete button while busy", kind: "delete", control: "delete_button", how: "click",
                  busy: true, callback: "confirm_delete_event", expected: 0 },
                { tag: "delete button's press action while idle", kind: "delete", control: "delete_button",
                  how: "press_action", busy: false, callback: "confirm_delete_event",
                  expected: 1 },
                { tag: "delete button's press action while busy", kind: "delete", control: "delete_button",
                  how: "press_action", busy: true, callback: "confirm_delete_event",
                  expected: 0 },
                { tag: "Return in the name field while idle", kind: "delete", control: "name_field",
                  how: "return", busy: false, callback: "confirm_delete_event", expected: 1 },
                { tag: "Return in the name field while busy", kind: "delete", control: "name_field",
                  how: "return", busy: true, callback: "confirm_delete_event", expected: 0 },
                { tag: "save button", kind: "settings", control: "save_button", how: "click", busy: false,
                  callback: "apply_settings", expected: 1 },
                { tag: "save button's press action", kind: "settings", control: "save_button",
                  how: "press_action", busy: false, callback: "apply_settings", expected: 1 },
                { tag: "Return in the limit field", kind: "settings", control: "limit_field", how: "return",
                  busy: false, callback: "apply_settings", expected: 0 },
                { tag: "settings cancel", kind: "settings", control: "cancel_button", how: "click",
                  busy: false, callback: "apply_settings", expected: 0 },
                { tag: "confirm button", kind: "confirm", control: "confirm_action_button", how: "click",
                  busy: false, callback: "run_confirmed_action", expected: 1 },
                { tag: "confirm button ignores busy", kind: "confirm", control: "confirm_action_button",
                  how: "press_action", busy: true, callback: "run_confirmed_action",
                  expected: 1 },
                { tag: "confirm cancel", kind: "confirm", control: "cancel_button", how: "click", busy: false,
                  callback: "run_confirmed_action", expected: 0 }
            ]
        }
        function test_guards(data) {
            Backend.set(EventsGlobal, "busy", data.busy)
            const s = open_stage(data.kind)
            const control = part(s, data.control)
            if (data.how === "click") {
                mouseClick(control)
            } else if (data.how === "press_action") {
                press_action(control)
            } else {
                control.focusField()
                verify(control.fieldFocused)
                keyClick(Qt.Key_Return)
            }
            compare(Calls.count(data.callback), data.expected)
        }

        function test_buttons_close_the_dialog_data() {
            return [
                { tag: "settings cancel", kind: "settings", control: "cancel_button", busy: false },
                { tag: "delete cancel while a deletion runs", kind: "delete", control: "cancel_button",
                  busy: true },
                { tag: "confirm cancel", kind: "confirm", control: "cancel_button", busy: false },
                { tag: "confirm button", kind: "confirm", control: "confirm_action_button", busy: false }
            ]
        }
        function test_buttons_close_the_dialog(data) {
            Backend.set(EventsGlobal, "busy", data.busy)
            const s = open_stage(data.kind)
            mouseClick(part(s, data.control))
            compare(is_open(data.kind), false)
            compare(s.loader.item, null)
        }

        function test_confirm_hands_over_the_pending_kind() {
            Backend.set(EventsGlobal, "confirm_kind", "regen-passcode")
            const s = open_stage("confirm")
            press_action(part(s, "confirm_action_button"))
            compare(EventsGlobal.confirm_open, false)
            compare(Calls.count("run_confirmed_action"), 1)
            compare(EventsGlobal.confirm_kind, "regen-passcode", "closing keeps the kind")
        }

        function test_opening_moves_the_focus_into_the_dialog_data() {
            return [
                { tag: "settings: the limit field", kind: "settings", target: "limit_field", field: true },
                { tag: "delete: the name field", kind: "delete", target: "name_field", field: true },
                { tag: "confirm: the card", kind: "confirm", target: "dialog_card", field: false }
            ]
        }
        function test_opening_moves_the_focus_into_the_dialog(data) {
            const s = open_stage(data.kind)
            const target = part(s, data.target)
            if (data.field)
                tryVerify(() => target.fieldFocused)
            else
                tryVerify(() => target.activeFocus)
            verify(!s.behind_field.activeFocus)
            keyClick(Qt.Key_7)
            compare(s.behind_field.text, "", "typing does not reach the page")
        }

        // The one of these controls that has the keyboard focus.
        function focus_owner(s, names) {
            for (const name of names) {
                const item = part(s, name)
                if (item.fieldFocused !== undefined ? item.fieldFocused : item.activeFocus)
                    return name
            }
            return "none"
        }

        function test_tab_runs_through_the_controls_and_stays_in_the_dialog_data() {
            // Each chain starts at the control that has the focus once the dialog opened.
            return [
                { tag: "settings", kind: "settings",
                  chain: ["limit_field", "language_dropdown", "cancel_button", "save_button", "minus_button",
                          "plus_button"] },
                { tag: "delete", kind: "delete", chain: ["name_field", "cancel_button", "delete_button"] },
            ]
        }
        function test_tab_runs_through_the_controls_and_stays_in_the_dialog(data) {
            const s = open_stage(data.kind)
            // The page behind has a control that Tab would reach without the dialog.
            s.behind_field.activeFocusOnTab = true
            tryVerify(() => focus_owner(s, data.chain) === data.chain[0])
            const n = data.chain.length
            for (let i = 1; i <= n + 1; ++i) {
                keyClick(Qt.Key_Tab)
                compare(focus_owner(s, data.chain), data.chain[i % n], "Tab step " + i)
                verify(!s.behind_field.activeFocus)
            }
            // From chain[(n + 1) % n] = chain[1], Shift+Tab walks back round.
            for (let i = 0; i <= n + 1; ++i) {
                keyClick(Qt.Key_Tab, Qt.ShiftModifier)
                compare(focus_owner(s, data.chain), data.chain[((-i) % n + n) % n], "Shift+Tab step " + i)
                verify(!s.behind_field.activeFocus)
            }
            compare(s.keys_seen, 0, "Tab never reaches the page")
        }

        function test_tab_from_the_confirmation_card_enters_its_buttons() {
            const s = open_stage("confirm")
            const chain = ["cancel_button", "confirm_action_button"]
            tryVerify(() => part(s, "dialog_card").activeFocus)
            keyClick(Qt.Key_Tab)
            compare(focus_owner(s, chain), "cancel_button")
            keyClick(Qt.Key_Tab)
            compare(focus_owner(s, chain), "confirm_action_button")
            keyClick(Qt.Key_Tab)
            compare(focus_owner(s, chain), "cancel_button")
            keyClick(Qt.Key_Space)
            verify(!EventsGlobal.confirm_open, "Space presses the focused button")
        }

        function test_no_key_closes_or_confirms_data() {
            return [
                { tag: "Escape in settings", kind: "settings", key: Qt.Key_Escape },
                { tag: "Escape in delete", kind: "delete", key: Qt.Key_Escape },
                { tag: "Escape in confirm", kind: "confirm", key: Qt.Key_Escape },
                { tag: "Return in confirm", kind: "confirm", key: Qt.Key_Return },
                { tag: "Return in settings", kind: "settings", key: Qt.Key_Return }
            ]
        }
        function test_no_key_closes_or_confirms(data) {
            const s = open_stage(data.kind)
            tryVerify(() => !s.behind_field.activeFocus)
            keyClick(data.key)
            compare(s.keys_seen, 0, "the page does not see the key")
            verify(is_open(data.kind))
            verify(s.loader.item)
            compare(Calls.count("apply_settings"), 0)
            compare(Calls.count("confirm_delete_event"), 0)
            compare(Calls.count("run_confirmed_action"), 0)
        }

        function test_scrim_swallows_the_pointer_data() {
            return [
                { tag: "settings", kind: "settings" },
                { tag: "delete", kind: "delete" },
                { tag: "confirm", kind: "confirm" }
            ]
        }
        function test_scrim_swallows_the_pointer(data) {
            // A point of the page outside the card.
            const px = 20, py = 580
            const s = make_stage(data.kind)
            mouseMove(s, px, py)
            verify(s.behind_area.containsMouse)
            set_open(data.kind, true)
            tryCompare(s.loader, "status", Loader.Ready)
            waitForRendering(s)

            mouseMove(s, px + 10, py - 10)
            mouseMove(s, px + 20, py - 20)
            verify(!s.behind_area.containsMouse, "hover stops at the scrim")
            mouseClick(s, px, py)
            mouseClick(s, px, py, Qt.RightButton)
            const card = part(s, "dialog_card")
            mouseClick(card, card.width / 2, 8)
            mouseWheel(s, px, py, 0, -120)
            compare(s.behind_area.presses, 0)
            compare(s.behind_area.wheels, 0)
            verify(is_open(data.kind), "a press outside the card does not close the dialog")

            // Without the dialog the same gestures reach the page: the checks above are not vacuous.
            set_open(data.kind, false)
            mouseClick(s, px, py)
            mouseWheel(s, px, py, 0, -120)
            compare(s.behind_area.presses, 1)
            compare(s.behind_area.wheels, 1)
        }

        function test_card_is_centred_data() {
            return [
                { tag: "settings", kind: "settings", width: 380 },
                { tag: "delete", kind: "delete", width: 420 },
                { tag: "confirm", kind: "confirm", width: 420 }
            ]
        }
        function test_card_is_centred(data) {
            const s = open_stage(data.kind)
            const card = part(s, "dialog_card")
            compare(card.width, data.width)
            for (const size of [[800, 600], [1000, 900]]) {
                s.width = size[0]
                s.height = size[1]
                compare(card.x, (size[0] - data.width) / 2)
                compare(card.y, (size[1] - card.height) / 2)
            }
        }

        function test_stepper_stays_within_its_bounds_data() {
            return [
                { tag: "minus at 1 is inert", start: 1, button: "minus_button", expected: 1, muted: true },
                { tag: "plus at 1 steps up", start: 1, button: "plus_button", expected: 2, muted: false },
                { tag: "plus at 6 is inert", start: 6, button: "plus_button", expected: 6, muted: true },
                { tag: "minus at 6 steps down", start: 6, button: "minus_button", expected: 5, muted: false },
                { tag: "minus at 3", start: 3, button: "minus_button", expected: 2, muted: false },
                { tag: "plus at 3", start: 3, button: "plus_button", expected: 4, muted: false },
                { tag: "above the range plus is inert", start: 9, button: "plus_button", expected: 9,
                  muted: true },
                { tag: "above the range minus leads back", start: 9, button: "minus_button", expected: 8,
                  muted: false },
                { tag: "below the range minus is inert", start: 0, button: "minus_button", expected: 0,
                  muted: true }
            ]
        }
        function test_stepper_stays_within_its_bounds(data) {
            App.settings_parallel = data.start
            const s = open_stage("settings")
            const button = part(s, data.button)
            const glyph = part(s, data.button === "minus_button" ? "minus_glyph" : "plus_glyph")
            compare(glyph.color, data.muted ? Theme.text_muted : Theme.text)
            mouseClick(button)
            compare(App.settings_parallel, data.expected)
            compare(part(s, "value_text").text, String(data.expected))
        }

        function find_row(item, index) {
            if (item.objectName === "DropdownRow" && item.row_index === index)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find_row(item.children[i], index)
                if (found)
                    return found
            }
            return null
        }

        function test_settings_fields_are_linked_both_ways() {
            App.settings_limit = "2.5"
            App.settings_language = 1
            const s = open_stage("settings")
            const field = part(s, "limit_field")
            const dropdown = part(s, "language_dropdown")
            compare(field.text, "2.5")
            compare(dropdown.currentIndex, 1)

            tryVerify(() => field.fieldFocused)
            keyClick(Qt.Key_1)
            compare(App.settings_limit, "2.51", "each keystroke reaches the property")
            App.settings_limit = "7"
            compare(field.text, "7", "the property still reaches the field after an edit")

            mouseClick(dropdown)
            tryVerify(() => dropdown.popup.opened)
            // The rows are made when the list is laid out in the opened popup.
            tryVerify(() => find_row(dropdown.popup.contentItem, 0) !== null)
            const row = find_row(dropdown.popup.contentItem, 0)
            compare(row.entry, "Tiếng Việt")
            mouseClick(row)
            tryVerify(() => !dropdown.popup.visible)
            compare(App.settings_language, 0)
            App.settings_language = 1
            compare(dropdown.currentIndex, 1, "the property still reaches the drop-down after a choice")
        }

        function test_delete_field_is_linked_both_ways() {
            EventsGlobal.delete_confirm_text = "Run"
            const s = open_stage("delete")
            const field = part(s, "name_field")
            compare(field.text, "Run")
            tryVerify(() => field.fieldFocused)
            keyClick(Qt.Key_X)
            compare(EventsGlobal.delete_confirm_text, "Runx")
            EventsGlobal.delete_confirm_text = ""
            compare(field.text, "")
        }

        function test_error_line_shows_only_with_text_and_keeps_its_row_data() {
            return [
                { tag: "settings", kind: "settings", line: "settings_error_line" },
                { tag: "delete", kind: "delete", line: "error_line" }
            ]
        }
        function test_error_line_shows_only_with_text_and_keeps_its_row(data) {
            const set_error = text => {
                if (data.kind === "settings")
                    Backend.set(App, "settings_error", text)
                else
                    Backend.set(EventsGlobal, "delete_error", text)
            }
            const s = open_stage(data.kind)
            const line = part(s, data.line)
            const card = part(s, "dialog_card")
            verify(!line.visible)
            const hidden_height = card.height

            set_error("Bad")
            waitForRendering(s)
            verify(line.visible)
            compare(line.text, "Bad")
            compare(card.height, hidden_height, "the hidden line kept its row")

            set_error("A long message that does not fit on one line of the card wraps onto the next "
                      + "lines and makes the card taller while it stays centred")
            tryVerify(() => card.height > hidden_height + 10)
            compare(card.y, (s.height - card.height) / 2)
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtTest
import Lumaro
import Lumaro.Core

// The event form against EventsGlobal values set here: its children by mode and permission, the inputs'
// two-way links, the organisation picker and the description's scrolling.
Item {
    id: host
    width: 700
    height: 800

    Component {
        id: form_component
        EventForm {
            width: 640
            height: 780
        }
    }
    Component {
        id: short_form_component
        EventForm {
            width: 400
            height: 160
        }
    }
    Component {
        id: names_component
        ListModel {
            ListElement { display: "Run Club" }
            ListElement { display: "Swim Club" }
        }
    }

    TestCase {
        id: test_case
        name: "EventForm"
        when: windowShown

        function reset() {
            TestLanguage.use("en")
            Backend.set(EventsGlobal, "detail_mode", "none")
            Backend.set(EventsGlobal, "detail_tab", "details")
            Backend.set(EventsGlobal, "busy", false)
            Backend.set(EventsGlobal, "may_edit_event", false)
            Backend.set(EventsGlobal, "may_delete_event", false)
            EventsGlobal.form_name = ""
            EventsGlobal.form_date = ""
            EventsGlobal.form_description = ""
            EventsGlobal.form_visibility_index = 0
            EventsGlobal.form_org_index = 0
            Backend.set(EventsGlobal, "form_error", "")
            Calls.reset()
        }
        function init() { reset() }
        function cleanup() { reset() }

        function settle(item) {
            waitForItemPolished(item)
            wait(0)
        }
        function make_form(component) {
            const form = createTemporaryObject(component || form_component, host)
            verify(form)
            settle(form)
            return form
        }
        function part(form, name) {
            const item = findChild(form, name)
            verify(item, name)
            return item
        }
        function type_text(text) {
            for (const c of text)
                keyClick(c)
        }

        function test_conditions_data() {
            const rows = []
            for (const mode of ["new", "edit"])
                for (const may_edit of [false, true])
                    for (const may_delete of [false, true])
                        rows.push({ tag: mode + (may_edit ? ", editable" : ", read-only")
                                         + (may_delete ? ", deletable" : ""),
                                    mode: mode, may_edit: may_edit, may_delete: may_delete })
            return rows
        }
        function test_conditions(data) {
            Backend.set(EventsGlobal, "may_edit_event", data.may_edit)
            Backend.set(EventsGlobal, "may_delete_event", data.may_delete)
            Backend.set(EventsGlobal, "detail_mode", data.mode)
            const form = make_form()
            const is_new = data.mode === "new"
            const bar = is_new || data.may_edit
            const expected = {
                OrgFieldLabel: is_new,
                OrgPickerRow: is_new,
                PasscodeArea: !is_new,
                ImagesPanel: !is_new,
                EventActionBar: bar,
                ReadOnlyNotice: !is_new && !data.may_edit,
                DeleteEventButton: !is_new && data.may_edit && data.may_delete
            }
            for (const name in expected)
                compare(findChild(form, name) !== null, expected[name], name)
            if (bar)
                compare(findChild(part(form, "primary_button"), "label").text,
                        is_new ? Strings.ev_create : Strings.save)
            for (const name of ["name_input", "date_input", "visibility_dropdown", "DescriptionArea"])
                compare(part(form, name).enabled, data.may_edit, name)
        }

        // While an action runs the inputs take no input and keep what was typed.
        function test_busy_disables_the_inputs() {
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "detail_mode", "edit")
            EventsGlobal.form_name = "Spring Run"
            const form = make_form()
            Backend.set(EventsGlobal, "busy", true)
            for (const name of ["name_input", "date_input", "visibility_dropdown", "DescriptionArea"])
                verify(!part(form, name).enabled, name)
            const name = part(form, "name_input")
            mouseClick(name)
            type_text("x")
            compare(EventsGlobal.form_name, "Spring Run")
            Backend.set(EventsGlobal, "busy", false)
            compare(name.text, "Spring Run")
            verify(name.enabled)
        }

        // The error text keeps its place while empty, so a message does not push the buttons down.
        function test_error_text_keeps_its_room() {
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "detail_mode", "new")
            const form = make_form()
            const error = part(form, "error_text")
            const bar = part(form, "EventActionBar")
            const bar_y = bar.mapToItem(form, 0, 0).y
            verify(error.visible)
            verify(error.height > 0)
            Backend.set(EventsGlobal, "form_error", "<i>Enter a name</i>")
            settle(form)
            compare(error.text, "<i>Enter a name</i>")
            compare(error.textFormat, Text.PlainText)
            compare(bar.mapToItem(form, 0, 0).y, bar_y)
        }

        function test_two_way_links_data() {
            return [
                { tag: "name", field: "name_input", property: "form_name" },
                { tag: "date", field: "date_input", property: "form_date" },
                { tag: "description", field: "DescriptionArea", property: "form_description" }
            ]
        }
        function test_two_way_links(data) {
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "detail_mode", "edit")
            EventsGlobal[data.property] = "Spring"
            const form = make_form()
            const field = part(form, data.field)
            compare(field.text, "Spring")
            field.focusField()
            verify(field.fieldFocused)
            keyClick(Qt.Key_End)
            type_text(" Run")
            compare(EventsGlobal[data.property], "Spring Run", "a keystroke writes the property")
            EventsGlobal[data.property] = "City Marathon"
            compare(field.text, "City Marathon", "a write replaces the focused field's text")
            verify(field.fieldFocused)
            keyClick(Qt.Key_End, Qt.ControlModifier)
            type_text("!")
            compare(EventsGlobal[data.property], "City Marathon!", "the link survives the write")
        }

        // A value written by an assistive tool counts as typed, and later writes still reach the area.
        function test_description_value_from_assistive_tools() {
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "detail_mode", "edit")
            const form = make_form()
            const area = part(form, "DescriptionArea")
            const access = part(area, "DescriptionAccess")
            compare(access.Accessible.role, Accessible.EditableText)
            access.text = "Read aloud"
            compare(area.text, "Read aloud")
            compare(EventsGlobal.form_description, "Read aloud")
            EventsGlobal.form_description = "From the service"
            compare(area.text, "From the service")
            compare(access.text, "From the service")
        }

        function choose(form, dropdown_name, row) {
            const dropdown = part(form, dropdown_name)
            mouseClick(dropdown)
            tryVerify(() => dropdown.popup.opened, 10000, "the list opens")
            const list = findChild(dropdown.popup.contentItem, "DropdownList") || dropdown.popup.contentItem
            // The list lays its rows out on its first polish; a row found before it stands elsewhere.
            waitForItemPolished(list)
            let target = null
            tryVerify(() => {
                for (let i = 0; i < list.contentItem.children.length; ++i) {
                    const c = list.contentItem.children[i]
                    if (c.objectName === "DropdownRow" && c.row_index === row)
                        target = c
                }
                return target !== null
            }, 10000, "row " + row)
            mouseClick(target)
            tryVerify(() => !dropdown.popup.visible, 10000, "the list closes")
        }

        function test_visibility_choice_and_language_switch() {
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "detail_mode", "edit")
            const form = make_form()
            const dropdown = part(form, "visibility_dropdown")
            choose(form, "visibility_dropdown", 1)
            compare(EventsGlobal.form_visibility_index, 1)
            EventsGlobal.form_visibility_index = 2
            compare(dropdown.currentIndex, 2)
            compare(dropdown.currentText, Strings.vis_private)

            const name = part(form, "name_input")
            name.focusField()
            type_text("Hoi chay")
            const description = part(form, "DescriptionArea")
            description.focusField()
            type_text("Som")
            TestLanguage.use("vi")
            settle(form)
            compare(name.text, "Hoi chay")
            compare(description.text, "Som")
            compare(EventsGlobal.form_name, "Hoi chay")
            compare(dropdown.currentIndex, 2)
            compare(dropdown.currentText, Strings.vis_private)
            verify(dropdown.currentText !== "Private")
            compare(part(form, "name_label").text, Strings.ev_name)
            // The buttons follow their new labels' widths.
            const primary = part(form, "primary_button")
            const cancel = part(form, "cancel_button")
            compare(findChild(primary, "label").text, Strings.save)
            tryVerify(() => Math.abs(primary.width - (findChild(primary, "label").implicitWidth + 32)) <= 1
                      && Math.abs(cancel.x - (primary.x + primary.width + 8)) <= 1, 10000,
                      "the buttons are laid out for their new labels")
        }

        function test_org_picker() {
            Backend.set(EventsGlobal, "org_names", names_component.createObject(null))
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "detail_mode", "new")
            EventsGlobal.form_org_index = 1
            const form = make_form()
            const picker = part(form, "OrgPickerRow")
            compare(picker.currentText, "Swim Club")
            // Choosing the chosen one again still asks for its details.
            choose(form, "OrgPickerRow", 1)
            compare(Calls.count("org_changed"), 1)
            choose(form, "OrgPickerRow", 0)
            compare(EventsGlobal.form_org_index, 0)
            compare(Calls.count("org_changed"), 2)
            // While busy the picker opens nothing.
            Backend.set(EventsGlobal, "busy", true)
            mouseClick(picker)
            wait(50)
            verify(!picker.popup.visible)
            compare(Calls.count("org_changed"), 2)
            EventsGlobal.form_org_index = 5
            compare(picker.currentText, "")
        }

        // Typing below the visible lines scrolls the text so the cursor stays in sight; the frame stays 90.
        function test_description_follows_the_cursor() {
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "detail_mode", "new")
            const form = make_form()
            const area = part(form, "DescriptionArea")
            const input = part(area, "input")
            area.focusField()
            for (let line = 0; line < 12; ++line) {
                type_text("line " + line)
                keyClick(Qt.Key_Return)
            }
            type_text("end")
            settle(form)
            compare(area.height, 90)
            verify(area.scroll_y > 0, "the text scrolled")
            const top = input.y + input.cursorRectangle.y - area.scroll_y
            verify(top >= 0 && top + input.cursorRectangle.height <= 90,
                   "cursor at " + top + " is inside the frame")
            // The wheel still scrolls it back up.
            mouseWheel(area, area.width / 2, 45, 0, 120 * 10)
            tryVerify(() => area.scroll_y === 0, 10000, "the wheel scrolls to the top")
            compare(EventsGlobal.form_description.split("\n").length, 13)
        }

        // The wheel moves the description while its text can move, and the form otherwise.
        function test_wheel_data() {
            return [
                { tag: "over a label", over: "name_label", long_text: false, form_moves: true, area_moves: false },
                { tag: "over a short description", over: "DescriptionArea", long_text: false, form_moves: true,
                  area_moves: false },
                { tag: "over a long description", over: "DescriptionArea", long_text: true, form_moves: false,
                  area_moves: true }
            ]
        }
        function test_wheel(data) {
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "detail_mode", "new")
            EventsGlobal.form_description = data.long_text ? "line\n".repeat(20) : "one line"
            const form = make_form(short_form_component)
            const fields = part(form, "EventFormFields")
            const area = part(form, "DescriptionArea")
            // Bring the description fully into view first, then scroll down over the target.
            const target = part(form, data.over)
            fields.contentY = Math.max(0, Math.min(fields.contentHeight - fields.height,
                                                   target.mapToItem(fields.contentItem, 0, 0).y - 10))
            const form_y = fields.contentY
            mouseWheel(target, target.width / 2, Math.min(target.height / 2, 20), 0, -120)
            compare(fields.contentY > form_y, data.form_moves, "the form scrolled")
            compare(area.scroll_y > 0, data.area_moves, "the description scrolled")
        }

        // Tab and Shift+Tab leave the description for the next and the previous control; no tab is typed.
        function test_tab_leaves_the_description_data() {
            return [{ tag: "tab", key: Qt.Key_Tab, modifiers: Qt.NoModifier },
                    { tag: "shift+tab", key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier }]
        }
        function test_tab_leaves_the_description(data) {
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "detail_mode", "new")
            EventsGlobal.form_description = "one line"
            const form = make_form()
            const area = part(form, "DescriptionArea")
            area.focusField()
            verify(area.fieldFocused)
            keyClick(data.key, data.modifiers)
            settle(form)
            verify(!area.fieldFocused, "the description gave the focus away")
            compare(EventsGlobal.form_description, "one line")
            const focused = form.Window.activeFocusItem
            verify(focused, "some control has the focus")
            const expected = data.key === Qt.Key_Tab ? part(area, "input").nextItemInFocusChain(true)
                                                       : part(area, "input").nextItemInFocusChain(false)
            compare(focused, expected)
        }

        // Moving the focus to a control scrolled out of the short form scrolls the form to it.
        function test_focused_control_shows_data() {
            return [{ tag: "new", mode: "new" }, { tag: "open", mode: "edit" }]
        }
        function test_focused_control_shows(data) {
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "may_delete_event", true)
            Backend.set(EventsGlobal, "detail_mode", data.mode)
            const form = make_form(short_form_component)
            const fields = part(form, "EventFormFields")
            const name = part(part(form, "name_input"), "input")
            name.forceActiveFocus()
            settle(form)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            settle(form)
            const focused = form.Window.activeFocusItem
            verify(focused && focused !== name, "the focus moved")
            let inside_form = false
            for (let at = focused; at; at = at.parent)
                if (at === fields)
                    inside_form = true
            verify(inside_form, "the focus stays in the form: " + focused)
            const top = focused.mapToItem(fields, 0, 0).y
            verify(top >= 0 && top + focused.height <= fields.height,
                   "the focused control at " + top + ".." + (top + focused.height) + " shows in 0.." + fields.height)
        }

        // A short form scrolls its column; the description keeps its fixed height.
        function test_short_form_scrolls() {
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "detail_mode", "new")
            const form = make_form(short_form_component)
            const fields = part(form, "EventFormFields")
            verify(fields.contentHeight > fields.height)
            compare(part(form, "form_vertical_bar").policy, ScrollBar.AlwaysOn)
            compare(part(form, "DescriptionArea").height, 90)
            compare(part(form, "name_input").width, fields.contentWidth - 12)
        }
    }
}

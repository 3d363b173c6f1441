import QtQuick
import QtQuick.Layouts
import QtTest
import Lumaro
import Lumaro.Core

// The shared widgets: button guards, tab looks, the text field's two-way text and masking, the drop-down.
Item {
    id: host
    width: 480
    height: 320

    Component {
        id: pillComponent
        PillButton { x: 20; y: 20; width: 140; height: 36; text: "Retry" }
    }
    Component {
        id: flatComponent
        FlatButton { x: 20; y: 20; width: 140; height: 30; text: "Settings" }
    }
    Component {
        id: tabComponent
        MainTabButton { x: 20; y: 20; width: 120; height: 40; text: "Upload" }
    }
    Component {
        id: usernameComponent
        // The way a page links a field to a window property.
        InputField {
            x: 20; y: 20; width: 300; height: 32
            text: App.login_username
            onTextEdited: App.login_username = text
        }
    }
    Component {
        id: passwordComponent
        InputField {
            x: 20; y: 20; width: 300; height: 32
            password: true
            text: App.login_password
            onTextEdited: App.login_password = text
        }
    }
    Component {
        id: listDropdownComponent
        Dropdown { x: 20; y: 20; width: 200; height: 32 }
    }
    Component {
        id: outsideButtonComponent
        // A button beside the drop-down, as Refresh stands beside the event picker.
        PillButton { x: 300; y: 20; width: 120; height: 34; text: "Refresh" }
    }
    Component {
        id: pickerComponent
        // The upload tab's event picker: linked both ways to the window's index.
        Dropdown {
            x: 20; y: 20; width: 200; height: 32
            property var indexSeenOnActivated: []
            model: App.upload_event_rows
            currentIndex: App.upload_event_index
            onActivated: index => {
                indexSeenOnActivated.push(currentIndex)
                App.upload_event_index = index
            }
        }
    }

    TestCase {
        name: "CommonWidgets"
        when: windowShown

        SignalSpy { id: clickSpy; signalName: "clicked" }
        SignalSpy { id: editSpy; signalName: "textEdited" }
        SignalSpy { id: acceptSpy; signalName: "accepted" }
        SignalSpy { id: activatedSpy; signalName: "activated" }

        function init() {
            Backend.set(App, "theme_setting", "light")
        }

        function cleanup() {
            for (const spy of [clickSpy, editSpy, acceptSpy, activatedSpy]) {
                spy.target = null
                spy.clear()
            }
            App.login_username = ""
            App.login_password = ""
            App.upload_event_index = 0
            const rows = App.upload_event_rows
            rows.removeRows(0, rows.rowCount())
        }

        function fillEventRows(texts) {
            const rows = App.upload_event_rows
            rows.insertRows(0, texts.length)
            for (let i = 0; i < texts.length; ++i) rows.setData(rows.index(i, 0), texts[i])
        }

        function typeText(text) {
            for (const c of text) keyClick(c)
        }

        // Buttons: the guard holds back both ways of pressing.

        function test_guard_data() {
            const rows = []
            for (const widget of ["pill", "flat"])
                for (const active of [true, false])
                    for (const how of ["click", "accessible"])
                        rows.push({ tag: widget + " active=" + active + " " + how, widget: widget, active: active,
                                    how: how })
            return rows
        }

        function test_guard(data) {
            const button = createTemporaryObject(data.widget === "pill" ? pillComponent : flatComponent, host,
                                                 { active: data.active })
            clickSpy.target = button
            if (data.how === "click") {
                mouseClick(button)
            } else {
                const accessible = data.widget === "pill" ? findChild(button, "frame") : button
                accessible.Accessible.pressAction()
            }
            compare(clickSpy.count, data.active ? 1 : 0)
        }

        function test_inactive_button_is_dimmed_and_keeps_its_fill_data() {
            return [
                { tag: "pill secondary", component: pillComponent, props: {}, rest: "surface", hot: "surface_alt" },
                { tag: "pill primary", component: pillComponent, props: { primary: true }, rest: "lime",
                  hot: "lime_hover" },
                { tag: "flat", component: flatComponent, props: {}, rest: "transparent", hot: "surface_alt" },
            ]
        }

        function test_inactive_button_is_dimmed_and_keeps_its_fill(data) {
            const colourOf = name => name === "transparent" ? Qt.color("transparent") : Theme[name]
            for (const active of [true, false]) {
                const props = Object.assign({ active: active }, data.props)
                const button = createTemporaryObject(data.component, host, props)
                const fill = findChild(button, "frame") || button
                const touch = findChild(button, "touch")
                compare(button.opacity, active ? 1.0 : 0.5)
                compare(touch.cursorShape, active ? Qt.PointingHandCursor : Qt.ArrowCursor)
                mouseMove(button, 5, 5)
                tryVerify(() => touch.containsMouse)
                compare(fill.color, colourOf(active ? data.hot : data.rest), "fill under the pointer")
                mouseMove(host, 1, 1)
                button.destroy()
                wait(0)
            }
        }

        function test_pill_labels_by_variant() {
            for (const row of [[{}, "text"], [{ danger: true }, "error"], [{ primary: true }, "forest"]]) {
                const button = createTemporaryObject(pillComponent, host, row[0])
                compare(findChild(button, "label").color, Theme[row[1]], JSON.stringify(row[0]))
            }
        }

        function test_pill_is_32_wider_than_its_label_and_34_to_44_high() {
            const button = createTemporaryObject(pillComponent, host, { text: "A much longer label than usual" })
            const label = findChild(button, "label")
            compare(button.Layout.minimumWidth, label.implicitWidth + 32)
            compare(button.Layout.minimumHeight, 34)
            compare(button.Layout.maximumHeight, 44)
        }

        // Tabs.

        function test_tab_looks_follow_current_data() {
            return [
                { tag: "current", current: true, rest: "#ffffff26", hot: "#ffffff26" },
                { tag: "other", current: false, rest: "transparent", hot: "#ffffff14" },
            ]
        }

        function test_tab_looks_follow_current(data) {
            const colour = c => c === "transparent" ? Qt.color(c) : Qt.color(Theme.rgba(c))
            const tab = createTemporaryObject(tabComponent, host, { current: data.current })
            const label = findChild(tab, "label")
            compare(tab.color, colour(data.rest))
            mouseMove(tab, 5, 5)
            tryVerify(() => tab.hovered)
            compare(tab.color, colour(data.hot), "under the pointer")
            compare(label.color, Theme.cream)
            const indicator = findChild(tab, "TabIndicator")
            compare(indicator !== null, data.current)
            if (indicator) {
                compare(indicator.width, label.implicitWidth)
                compare(indicator.height, 3)
                const at = indicator.mapToItem(tab, 0, 0)
                compare(at.x, (tab.width - label.implicitWidth) / 2)
                compare(at.y, tab.height - 3)
            }
            mouseMove(host, 1, 1)
        }

        function test_tab_indicator_comes_and_goes_with_current() {
            const tab = createTemporaryObject(tabComponent, host)
            verify(!findChild(tab, "TabIndicator"))
            tab.current = true
            verify(findChild(tab, "TabIndicator"))
            tab.current = false
            tryVerify(() => !findChild(tab, "TabIndicator"))
        }

        function test_tab_click_and_accessible_press_both_click() {
            const tab = createTemporaryObject(tabComponent, host)
            clickSpy.target = tab
            mouseClick(tab)
            tab.Accessible.pressAction()
            compare(clickSpy.count, 2)
            compare(tab.Accessible.role, Accessible.PageTab)
        }

        // Text field.

        function test_typing_writes_the_linked_property_and_the_link_survives() {
            const field = createTemporaryObject(usernameComponent, host)
            editSpy.target = field
            field.focusField()
            verify(field.fieldFocused)
            typeText("ann")
            compare(App.login_username, "ann")
            compare(editSpy.count, 3)
            App.login_username = "bob"
            compare(field.text, "bob", "a change in code still reaches the field after typing")
            compare(editSpy.count, 3, "a change in code is not an edit")
            keyClick(Qt.Key_Backspace)
            compare(App.login_username, "bo")
        }

        function test_return_accepts() {
            const field = createTemporaryObject(usernameComponent, host)
            acceptSpy.target = field
            field.focusField()
            typeText("x")
            keyClick(Qt.Key_Return)
            compare(acceptSpy.count, 1)
        }

        function test_focus_thickens_the_border_in_the_accent_colour() {
            const field = createTemporaryObject(usernameComponent, host)
            compare(field.border.width, 1)
            compare(field.border.color, Theme.border)
            field.focusField()
            compare(field.border.width, 2)
            compare(field.border.color, Theme.accent)
            compare(findChild(field, "input").x, 10)
        }

        function test_placeholder_shows_only_while_empty() {
            const field = createTemporaryObject(usernameComponent, host, { placeholder: "2026-12-31" })
            verify(findChild(field, "InputPlaceholder"))
            field.focusField()
            verify(findChild(field, "InputPlaceholder"), "stays while focused")
            typeText("2")
            tryVerify(() => !findChild(field, "InputPlaceholder"))
            keyClick(Qt.Key_Backspace)
            verify(findChild(field, "InputPlaceholder"))
            field.placeholder = ""
            tryVerify(() => !findChild(field, "InputPlaceholder"), 10000, "an empty hint shows nothing")
        }

        function test_disabled_field_takes_no_focus_and_no_typing() {
            const field = createTemporaryObject(usernameComponent, host, { enabled: false })
            compare(field.color, Theme.surface_alt)
            compare(findChild(field, "input").color, Theme.text_muted)
            mouseClick(field)
            field.focusField()
            verify(!field.fieldFocused)
            typeText("z")
            compare(App.login_username, "")
        }

        function test_password_is_masked_and_never_given_to_accessibility() {
            const field = createTemporaryObject(passwordComponent, host, { placeholder: "Password" })
            field.focusField()
            typeText("hunter2")
            compare(App.login_password, "hunter2")
            const input = findChild(field, "input")
            verify(input.displayText.indexOf("hunter2") < 0, "shown masked")
            compare(input.displayText.length, 7)
            // Qt reads an editable text's `text` for assistive tools: the input hides behind a stand-in
            // whose text is the mask.
            verify(input.Accessible.ignored)
            verify(input.Accessible.role !== Accessible.EditableText)
            const access = findChild(field, "InputAccess")
            compare(access.Accessible.role, Accessible.EditableText)
            verify(access.Accessible.passwordEdit)
            compare(access.text, input.displayText)
            for (const item of [field, input, access]) {
                verify(String(item.Accessible.name).indexOf("hunter2") < 0)
                verify(String(item.Accessible.description).indexOf("hunter2") < 0)
            }
        }

        function test_assistive_write_is_an_edit_and_keeps_the_link_data() {
            return [
                { tag: "plain", component: usernameComponent, property: "login_username" },
                { tag: "password", component: passwordComponent, property: "login_password" },
            ]
        }

        function test_assistive_write_is_an_edit_and_keeps_the_link(data) {
            App[data.property] = "old"
            const field = createTemporaryObject(data.component, host)
            editSpy.target = field
            const access = findChild(field, "InputAccess")
            compare(access.Accessible.role, Accessible.EditableText)
            // What Qt does with an assistive tool's new value: writes the accessible item's `text`.
            access.text = "typed by a tool"
            compare(field.text, "typed by a tool")
            compare(App[data.property], "typed by a tool")
            compare(editSpy.count, 1)
            compare(access.text, findChild(field, "input").displayText, "back to showing the input")
            App[data.property] = "from code"
            compare(field.text, "from code", "the page's link survives")
            compare(access.text, findChild(field, "input").displayText, "still follows the input")
            compare(editSpy.count, 1, "a change in code is not an edit")
        }

        // Drop-down.

        function openPopup(dropdown) {
            mouseClick(dropdown)
            tryVerify(() => dropdown.popup.opened)
            const list = dropdown.popup.contentItem
            compare(list.objectName, "DropdownList")
            tryVerify(() => list.count === 0 || list.itemAtIndex(Math.max(0, list.currentIndex)) !== null)
            return list
        }

        function test_picking_a_row_sets_the_index_then_activates() {
            fillEventRows(["Marathon", "Trail run", "Swim"])
            const dropdown = createTemporaryObject(pickerComponent, host)
            activatedSpy.target = dropdown
            compare(findChild(dropdown, "current").text, "Marathon")
            const list = openPopup(dropdown)
            compare(dropdown.popup.height, 8 + 30 * 3)
            compare(dropdown.popup.width, dropdown.width)
            compare(dropdown.popup.y, dropdown.height + 3)
            tryVerify(() => list.itemAtIndex(2) !== null)
            const row = list.itemAtIndex(2)
            compare(findChild(row, "label").text, "    Swim")
            compare(findChild(list.itemAtIndex(0), "label").text, "✓  Marathon")
            mouseClick(row)
            compare(activatedSpy.count, 1)
            compare(activatedSpy.signalArguments[0][0], 2)
            compare(dropdown.indexSeenOnActivated, [2], "currentIndex was set before activated")
            compare(App.upload_event_index, 2)
            compare(findChild(dropdown, "current").text, "Swim")
            tryVerify(() => !dropdown.popup.visible, 10000, "a choice closes the list")
            App.upload_event_index = 0
            compare(dropdown.currentIndex, 0, "the link to the window's index survives a choice")
        }

        function test_unlinked_index_keeps_the_chosen_row_and_repicks_the_current_one() {
            const dropdown = createTemporaryObject(listDropdownComponent, host,
                                                   { model: ["Tiếng Việt", "English"], currentIndex: 1 })
            activatedSpy.target = dropdown
            mouseClick(openPopup(dropdown).itemAtIndex(0))
            compare(dropdown.currentIndex, 0)
            mouseClick(openPopup(dropdown).itemAtIndex(0))
            compare(activatedSpy.count, 2, "choosing the current row still activates")
            compare(dropdown.currentIndex, 0)
        }

        function test_current_text_data() {
            return [
                { tag: "negative", index: -1, shown: "" },
                { tag: "past the end", index: 2, shown: "" },
                { tag: "second", index: 1, shown: "b" },
            ]
        }

        function test_current_text(data) {
            const dropdown = createTemporaryObject(listDropdownComponent, host, { model: ["a", "b"],
                                                                                 currentIndex: data.index })
            compare(findChild(dropdown, "current").text, data.shown)
        }

        function test_rows_follow_model_changes() {
            fillEventRows(["one", "two"])
            const dropdown = createTemporaryObject(pickerComponent, host, { currentIndex: 1 })
            compare(findChild(dropdown, "current").text, "two")
            App.upload_event_rows.setData(App.upload_event_rows.index(1, 0), "deux")
            compare(findChild(dropdown, "current").text, "deux")
            App.upload_event_rows.removeRows(0, 2)
            compare(findChild(dropdown, "current").text, "")
        }

        function test_disabled_dropdown_opens_nothing() {
            const dropdown = createTemporaryObject(listDropdownComponent, host, { model: ["a"], enabled: false })
            compare(dropdown.color, Theme.surface_alt)
            compare(findChild(dropdown, "current").color, Theme.text_muted)
            mouseClick(dropdown)
            wait(0)
            verify(!dropdown.popup.visible)
        }

        function test_long_list_is_capped_to_the_window_and_scrolls() {
            const entries = []
            for (let i = 0; i < 60; ++i) entries.push("Event " + i)
            const dropdown = createTemporaryObject(listDropdownComponent, host, { model: entries })
            activatedSpy.target = dropdown
            const list = openPopup(dropdown)
            const windowHeight = dropdown.Window.window.height
            verify(dropdown.popup.height <= windowHeight, "popup fits the window")
            const top = dropdown.popup.contentItem.mapToItem(null, 0, 0).y
            verify(top >= 0 && top + dropdown.popup.height <= windowHeight + 0.5, "popup lies inside the window")
            verify(list.contentHeight > list.height, "rows overflow the popup")
            list.positionViewAtEnd()
            tryVerify(() => list.itemAtIndex(59) !== null)
            verify(list.contentY > 0)
            mouseClick(list.itemAtIndex(59))
            compare(activatedSpy.count, 1)
            compare(activatedSpy.signalArguments[0][0], 59)
            compare(dropdown.currentIndex, 59)
        }

        function test_press_outside_only_closes_the_list() {
            const dropdown = createTemporaryObject(listDropdownComponent, host, { model: ["a", "b"] })
            const button = createTemporaryObject(outsideButtonComponent, host)
            clickSpy.target = button
            openPopup(dropdown)
            mouseClick(button)
            tryVerify(() => !dropdown.popup.visible, 10000, "the press closed the list")
            compare(clickSpy.count, 0, "the button under the pointer was not pressed")
            mouseClick(button)
            compare(clickSpy.count, 1, "with the list closed the button answers")
        }

        function test_escape_closes_the_list_and_returns_the_focus() {
            const dropdown = createTemporaryObject(listDropdownComponent, host, { model: ["a", "b"] })
            const field = createTemporaryObject(usernameComponent, host, { y: 200 })
            field.focusField()
            tryVerify(() => field.fieldFocused)
            openPopup(dropdown)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !dropdown.popup.visible, 10000)
            compare(dropdown.currentIndex, 0)
            tryVerify(() => field.fieldFocused, 10000, "the field typed into before has the focus again")
        }

        function test_long_list_opens_beside_its_field_within_the_window_data() {
            return [
                { tag: "room below", y: 20, current: 40, below: true },
                { tag: "room only above", y: 260, current: 3, below: false },
            ]
        }
        function test_long_list_opens_beside_its_field_within_the_window(data) {
            const entries = []
            for (let i = 0; i < 60; ++i) entries.push("Event " + i)
            const dropdown = createTemporaryObject(listDropdownComponent, host,
                                                   { model: entries, y: data.y, currentIndex: data.current })
            const list = openPopup(dropdown)
            const windowHeight = dropdown.Window.window.height
            const field = dropdown.mapToItem(null, 0, 0)
            const popupTop = list.mapToItem(null, 0, 0).y
            const popupBottom = popupTop + dropdown.popup.height
            if (data.below) {
                fuzzyCompare(popupTop, field.y + dropdown.height + 3, 0.5)
                fuzzyCompare(popupBottom, windowHeight - 8, 0.5)
            } else {
                fuzzyCompare(popupBottom, field.y - 3, 0.5)
                fuzzyCompare(popupTop, 8, 0.5)
            }
            tryVerify(() => list.itemAtIndex(data.current) !== null)
            const row = list.itemAtIndex(data.current)
            const rowTop = row.mapToItem(list, 0, 0).y
            verify(rowTop >= 0 && rowTop + row.height <= list.height, "the current entry is in view")
        }

        function test_keys_open_the_list_and_choose() {
            const dropdown = createTemporaryObject(listDropdownComponent, host,
                                                   { model: ["a", "b", "c"], currentIndex: 0 })
            activatedSpy.target = dropdown
            dropdown.forceActiveFocus()
            keyClick(Qt.Key_Space)
            tryVerify(() => dropdown.popup.opened)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(activatedSpy.count, 1)
            compare(dropdown.currentIndex, 1)
            tryVerify(() => !dropdown.popup.visible)
        }

        function test_empty_model_opens_an_empty_frame() {
            const dropdown = createTemporaryObject(listDropdownComponent, host)
            openPopup(dropdown)
            compare(dropdown.popup.height, 8)
        }
    }
}

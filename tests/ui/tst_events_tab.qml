import QtQuick
import QtQuick.Controls
import QtTest
import Lumaro
import Lumaro.Core

// The events tab against EventsGlobal values set here: which children exist for each mode and sub-tab,
// the rows of the list, and which controls a running action or a loading list holds back.
Item {
    id: host
    width: 1000
    height: 700

    Component {
        id: tab_component
        EventsTab {
            width: 1000
            height: 700
        }
    }
    // A stand-in for the controller's row model, with the same roles.
    Component {
        id: rows_component
        ListModel {}
    }

    TestCase {
        id: test_case
        name: "EventsTab"
        when: windowShown

        property var rows_model: null

        function reset() {
            Backend.set(EventsGlobal, "main_tab", "events")
            Backend.set(EventsGlobal, "detail_mode", "none")
            Backend.set(EventsGlobal, "detail_tab", "details")
            Backend.set(EventsGlobal, "events_list_loading", false)
            Backend.set(EventsGlobal, "events_status", "")
            Backend.set(EventsGlobal, "selected_row", -1)
            Backend.set(EventsGlobal, "may_create_events", false)
            Backend.set(EventsGlobal, "busy", false)
            Backend.set(EventsGlobal, "open_event_title", "")
            Backend.set(EventsGlobal, "may_edit_event", false)
            Backend.set(EventsGlobal, "may_delete_event", false)
            Backend.set(EventsGlobal, "form_error", "")
            Backend.set(EventsGlobal, "event_rows", null)
            Backend.set(EventsGlobal, "event_badges", [])
            rows_model = null
            Calls.reset()
            CallArgs.reset()
        }
        function init() { reset() }
        function cleanup() { reset() }

        // Layouts place their items at the next polish.
        function settle(item) {
            waitForItemPolished(item)
            wait(0)
        }
        function make_tab() {
            const tab = createTemporaryObject(tab_component, host)
            verify(tab)
            settle(tab)
            // The list creates its rows when it is laid out.
            settle(findChild(tab, "event_list_viewport"))
            return tab
        }
        // Rows as the controller writes them, with the badge texts it writes beside them; `badge` gives
        // row i's visibility text.
        function set_rows(count, badge) {
            const badge_of = badge || (i => i % 2 ? "Private" : "")
            const model = rows_component.createObject(null)
            const badges = []
            for (let i = 0; i < count; ++i) {
                const visibility = badge_of(i)
                model.append({ slug: "event-" + i, name: "Event " + i, date: "", subtitle: "Run Club · 2026-05-0" + i,
                               counts: (i + 1) * 10 + " photos", visibility: visibility, can_manage: true })
                if (visibility !== "" && badges.indexOf(visibility) < 0)
                    badges.push(visibility)
            }
            rows_model = model
            Backend.set(EventsGlobal, "event_rows", model)
            Backend.set(EventsGlobal, "event_badges", badges)
        }
        // The row items the list holds now.
        function rows_of(tab) {
            const content = findChild(tab, "event_list_viewport").contentItem
            const found = []
            for (let i = 0; i < content.children.length; ++i)
                if (content.children[i].objectName === "EventListRow")
                    found.push(content.children[i])
            return found
        }
        // Every row item under the item, however deep.
        function count_rows(item) {
            let n = item.objectName === "EventListRow" ? 1 : 0
            for (let i = 0; i < item.children.length; ++i)
                n += count_rows(item.children[i])
            return n
        }
        // Whether row i is created and wholly inside the list's visible area.
        function row_shown(tab, i) {
            const view = findChild(tab, "event_list_viewport")
            const row = rows_of(tab).find(r => r.index === i)
            if (!row || !row.visible)
                return false
            const top = row.mapToItem(view, 0, 0).y
            return top >= 0 && top + row.height <= view.height
        }
        function present(tab, name) {
            return findChild(tab, name) !== null
        }
        // Scrolls the event form until the control stands inside it: the open event's panels push the
        // form's buttons below its fold.
        function bring_into_view(tab, control) {
            const fields = findChild(tab, "EventFormFields")
            if (!fields)
                return
            let ancestor = control.parent
            while (ancestor && ancestor !== fields)
                ancestor = ancestor.parent
            if (!ancestor)
                return
            const top = control.mapToItem(fields.contentItem, 0, 0).y
            fields.contentY = Math.max(0, Math.min(fields.contentHeight - fields.height,
                                                   top + control.height - fields.height + 8))
            waitForItemPolished(tab)
        }
        // A pill button carries its accessible action on its frame; the tabs and rows on themselves.
        function press_action(control) {
            const frame = findChild(control, "frame")
            ;(frame || control).Accessible.pressAction()
        }

        // The screens of the detail card, one per combination of mode and sub-tab that leads elsewhere.
        function test_detail_host_data() {
            return [
                { tag: "none", mode: "none", tab: "details", hint: true, title: "", bar: false, active: "",
                  body: "" },
                { tag: "new keeps an old sub-tab out", mode: "new", tab: "photos", hint: false, title: "new",
                  bar: false, active: "", body: "EventForm" },
                { tag: "edit, details", mode: "edit", tab: "details", hint: false, title: "open", bar: true,
                  active: "details_tab", body: "EventForm" },
                { tag: "edit, photos", mode: "edit", tab: "photos", hint: false, title: "open", bar: true,
                  active: "photos_tab", body: "PhotosPanel" },
                { tag: "edit, share", mode: "edit", tab: "share", hint: false, title: "open", bar: true,
                  active: "share_tab", body: "SharePanel" },
                { tag: "edit, unknown sub-tab", mode: "edit", tab: "", hint: false, title: "open", bar: true,
                  active: "", body: "" },
                { tag: "other mode, details", mode: "view", tab: "details", hint: false, title: "open",
                  bar: false, active: "", body: "EventForm" },
                { tag: "other mode, photos", mode: "view", tab: "photos", hint: false, title: "open",
                  bar: false, active: "", body: "" },
                { tag: "empty mode", mode: "", tab: "share", hint: false, title: "open", bar: false, active: "",
                  body: "" }
            ]
        }
        function test_detail_host(data) {
            Backend.set(EventsGlobal, "open_event_title", "Spring Run 2026")
            Backend.set(EventsGlobal, "detail_tab", data.tab)
            Backend.set(EventsGlobal, "detail_mode", data.mode)
            const tab = make_tab()
            compare(present(tab, "PickEventHint"), data.hint, "hint")
            compare(present(tab, "EventDetailHost"), !data.hint, "host")
            if (!data.hint) {
                const title = findChild(tab, "title")
                compare(title.text, data.title === "new" ? Strings.ev_new : "Spring Run 2026")
            }
            compare(present(tab, "DetailTabBar"), data.bar, "tab bar")
            for (const name of ["details_tab", "photos_tab", "share_tab"]) {
                const button = findChild(tab, name)
                if (button)
                    compare(button.active, name === data.active, name)
            }
            for (const body of ["EventForm", "PhotosPanel", "SharePanel"])
                compare(present(tab, body), body === data.body, body)
        }

        // A sub-tab change drops the old body and creates the new one; the bar stays.
        function test_sub_tab_change_replaces_the_body() {
            Backend.set(EventsGlobal, "detail_mode", "edit")
            const tab = make_tab()
            const bar = findChild(tab, "DetailTabBar")
            const form = findChild(tab, "EventForm")
            verify(form)
            Backend.set(EventsGlobal, "detail_tab", "share")
            tryVerify(() => findChild(tab, "EventForm") === null, 10000, "the form is dropped")
            verify(findChild(tab, "SharePanel"))
            compare(findChild(tab, "DetailTabBar"), bar)
            Backend.set(EventsGlobal, "detail_mode", "none")
            tryVerify(() => findChild(tab, "EventDetailHost") === null, 10000, "the host is dropped")
            verify(findChild(tab, "PickEventHint"))
        }

        function test_guards_data() {
            return [
                { tag: "refresh", control: "refresh_button", gate: {}, callback: "refresh_managed_events",
                  expected: 1, opacity: 1 },
                { tag: "refresh while the list loads", control: "refresh_button",
                  gate: { events_list_loading: true }, callback: "refresh_managed_events", expected: 0,
                  opacity: 0.5 },
                { tag: "refresh while busy", control: "refresh_button", gate: { busy: true },
                  callback: "refresh_managed_events", expected: 1, opacity: 1 },
                { tag: "new event while busy", control: "NewEventButton", gate: { busy: true },
                  callback: "start_new_event", expected: 1, opacity: 1 },
                { tag: "new event while the list loads", control: "NewEventButton",
                  gate: { events_list_loading: true }, callback: "start_new_event", expected: 1, opacity: 1 },
                { tag: "row while busy", control: "EventListRow", gate: { busy: true },
                  callback: "select_event_row", expected: 1, opacity: 1 },
                { tag: "details tab while busy", control: "details_tab", gate: { busy: true },
                  callback: "switch_detail_tab", expected: 1, opacity: 1 },
                { tag: "share tab while busy", control: "share_tab", gate: { busy: true },
                  callback: "switch_detail_tab", expected: 1, opacity: 1 },
                { tag: "save", control: "primary_button", gate: {}, callback: "save_event_form", expected: 1,
                  opacity: 1 },
                { tag: "save while busy", control: "primary_button", gate: { busy: true },
                  callback: "save_event_form", expected: 0, opacity: 0.5 },
                { tag: "cancel", control: "cancel_button", gate: {}, callback: "cancel_event_edit", expected: 1,
                  opacity: 1 },
                { tag: "cancel while busy", control: "cancel_button", gate: { busy: true },
                  callback: "cancel_event_edit", expected: 0, opacity: 0.5 },
                { tag: "delete", control: "DeleteEventButton", gate: {}, callback: "open_delete_dialog",
                  expected: 1, opacity: 1 },
                { tag: "delete while busy", control: "DeleteEventButton", gate: { busy: true },
                  callback: "open_delete_dialog", expected: 0, opacity: 0.5 },
                { tag: "save while the list loads", control: "primary_button",
                  gate: { events_list_loading: true }, callback: "save_event_form", expected: 1, opacity: 1 }
            ]
        }
        function test_guards(data) {
            set_rows(2)
            Backend.set(EventsGlobal, "may_create_events", true)
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "may_delete_event", true)
            Backend.set(EventsGlobal, "detail_mode", "edit")
            Backend.set(EventsGlobal, "detail_tab", "details")
            for (const key in data.gate)
                Backend.set(EventsGlobal, key, data.gate[key])
            const tab = make_tab()
            const control = findChild(tab, data.control)
            verify(control, data.control)
            compare(control.opacity, data.opacity)
            bring_into_view(tab, control)
            mouseClick(control)
            compare(Calls.count(data.callback), data.expected, "click")
            press_action(control)
            compare(Calls.count(data.callback), 2 * data.expected, "accessible action")
        }

        // A click on the active tab asks for it again; the bar writes nothing itself.
        function test_active_tab_is_asked_for_again() {
            Backend.set(EventsGlobal, "detail_mode", "edit")
            Backend.set(EventsGlobal, "detail_tab", "photos")
            const tab = make_tab()
            mouseClick(findChild(tab, "photos_tab"))
            compare(Calls.count("switch_detail_tab"), 1)
            compare(EventsGlobal.detail_tab, "photos")
            compare(findChild(tab, "photos_tab").Accessible.role, Accessible.PageTab)
        }

        function test_header_and_notices_data() {
            return [
                { tag: "empty list", create: true, status: "", loading: false, rows: 0,
                  empty_text: "ev_list_empty" },
                { tag: "empty list loading", create: true, status: "", loading: true, rows: 0, empty_text: "…" },
                { tag: "status without rows", create: false, status: "Events are not available.",
                  loading: false, rows: 0, empty_text: null },
                { tag: "status with rows", create: false, status: "network problem: timeout", loading: false,
                  rows: 3, empty_text: null },
                { tag: "rows", create: true, status: "", loading: true, rows: 2, empty_text: null }
            ]
        }
        function test_header_and_notices(data) {
            Backend.set(EventsGlobal, "may_create_events", data.create)
            Backend.set(EventsGlobal, "events_status", data.status)
            Backend.set(EventsGlobal, "events_list_loading", data.loading)
            if (data.rows > 0)
                set_rows(data.rows)
            const tab = make_tab()
            compare(present(tab, "NewEventButton"), data.create)
            compare(present(tab, "NewEventPlaceholder"), !data.create)
            // The refresh button keeps its place at the right end of the 290-wide header row.
            const refresh = findChild(tab, "refresh_button")
            fuzzyCompare(refresh.x + refresh.width, 290, 1)
            fuzzyCompare(refresh.width, findChild(refresh, "label").implicitWidth + 32, 1)
            const status = findChild(tab, "EventsStatusText")
            compare(status !== null, data.status !== "")
            if (status) {
                compare(status.text, data.status)
                compare(status.textFormat, Text.PlainText)
            }
            const empty = findChild(tab, "EventListEmptyText")
            compare(empty !== null, data.empty_text !== null)
            if (empty)
                compare(empty.text, data.empty_text === "ev_list_empty" ? Strings.ev_list_empty : data.empty_text)
            // Absent cells take no room: the list starts right below what is shown.
            const list = findChild(tab, "event_list")
            let expected_y = 34 + 8
            if (status) expected_y += Math.ceil(status.height) + 8
            if (empty) expected_y += Math.ceil(empty.height) + 8
            compare(findChild(tab, "header_row").height, 34)
            fuzzyCompare(list.y, expected_y, 1)
        }

        // A language switch relabels the header and the sub-tabs, whose widths follow the new labels.
        function test_language_switch_relabels() {
            Backend.set(EventsGlobal, "may_create_events", true)
            Backend.set(EventsGlobal, "detail_mode", "edit")
            const tab = make_tab()
            TestLanguage.use("vi")
            try {
                const refresh = findChild(tab, "refresh_button")
                compare(findChild(refresh, "label").text, Strings.refresh)
                tryVerify(() => Math.abs(refresh.x + refresh.width - 290) <= 1
                          && Math.abs(refresh.width - (findChild(refresh, "label").implicitWidth + 32)) <= 1,
                          10000, "the refresh button is laid out for its new label")
                const photos = findChild(tab, "photos_tab")
                compare(photos.label, Strings.ev_photos)
                const details = findChild(tab, "details_tab")
                tryVerify(() => Math.abs(photos.x - (details.width + 6)) <= 1, 10000, "the tabs are repacked")
                compare(details.width, findChild(details, "label").implicitWidth + 24)
            } finally {
                TestLanguage.use("en")
            }
        }

        // A markup-looking status stays plain text.
        function test_status_is_plain_text() {
            Backend.set(EventsGlobal, "events_status", "<b>bad</b>")
            const tab = make_tab()
            const status = findChild(tab, "EventsStatusText")
            compare(status.text, "<b>bad</b>")
            compare(status.textFormat, Text.PlainText)
        }

        function test_rows_data() {
            return [
                { tag: "none", mode: "none", highlighted: -1 },
                { tag: "new", mode: "new", highlighted: -1 },
                { tag: "edit", mode: "edit", highlighted: 1 }
            ]
        }
        function test_rows(data) {
            set_rows(4)
            Backend.set(EventsGlobal, "selected_row", 1)
            Backend.set(EventsGlobal, "detail_mode", data.mode)
            const tab = make_tab()
            const rows = rows_of(tab)
            compare(rows.length, 4)
            for (let i = 0; i < rows.length; ++i) {
                const row = rows.find(r => r.index === i)
                tryCompare(row, "y", 68 * i, 10000, "row " + i)
                compare(row.height, 66)
                compare(row.width, 286)
                compare(row.highlighted, i === data.highlighted, "row " + i)
                compare(row.border.width, i === data.highlighted ? 1 : 0)
                verify(Qt.colorEqual(row.color, i === data.highlighted ? Theme.surface_alt : "transparent"))
                compare(row.Accessible.role, Accessible.ListItem)
                compare(row.Accessible.name, "Event " + i)
            }
            mouseClick(rows.find(r => r.index === 2))
            compare(Calls.count("select_event_row"), 1)
        }

        function test_list_scroll_bars_data() {
            return [
                { tag: "three rows fit", rows: 3, vertical: false },
                { tag: "twelve rows overflow", rows: 12, vertical: true }
            ]
        }
        function test_list_scroll_bars(data) {
            set_rows(data.rows)
            const tab = make_tab()
            const view = findChild(tab, "event_list_viewport")
            compare(Math.max(view.height, view.contentHeight),
                    Math.max(view.height, 66 * data.rows + 2 * (data.rows - 1)))
            compare(findChild(tab, "event_list_vertical_bar").policy,
                    data.vertical ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff)
            compare(findChild(tab, "event_list_horizontal_bar").policy, ScrollBar.AlwaysOff)
            compare(view.contentWidth, 286)
            // The wheel over a row scrolls the list when it overflows.
            mouseWheel(rows_of(tab)[0], 100, 30, 0, -120)
            compare(view.contentY > 0, data.vertical)
        }

        // While the vertical bar shows, the rows end before it: no badge lies under the bar.
        function test_rows_clear_of_the_scroll_bar_data() {
            return [
                { tag: "three rows fit", rows: 3 },
                { tag: "twelve rows overflow", rows: 12 }
            ]
        }
        function test_rows_clear_of_the_scroll_bar(data) {
            set_rows(data.rows)
            const tab = make_tab()
            const view = findChild(tab, "event_list_viewport")
            const bar = findChild(tab, "event_list_vertical_bar")
            const bar_left = bar.visible ? bar.mapToItem(view, 0, 0).x : view.width
            for (const row of rows_of(tab)) {
                compare(row.mapToItem(view, 0, 0).x + row.width <= bar_left, true,
                        "row " + row.index + " ends at " + (row.mapToItem(view, 0, 0).x + row.width)
                        + ", the bar starts at " + bar_left)
                const badge = findChild(row, "badge_cell")
                verify(badge.mapToItem(view, 0, 0).x + badge.width <= bar_left, "badge of row " + row.index)
            }
            // Nothing scrolls sideways for the bar's sake.
            compare(findChild(tab, "event_list_horizontal_bar").policy, ScrollBar.AlwaysOff)
        }

        // The list follows its model row by row: a changed row is updated in place, not rebuilt.
        function test_rows_follow_their_model() {
            set_rows(3)
            const tab = make_tab()
            tryVerify(() => rows_of(tab).some(r => r.index === 1), 10000, "the second row is created")
            const second = rows_of(tab).find(r => r.index === 1)
            rows_model.setProperty(1, "name", "Renamed")
            rows_model.setProperty(1, "subtitle", "")
            rows_model.setProperty(1, "visibility", "")
            compare(rows_of(tab).find(r => r.index === 1), second)
            compare(findChild(second, "name_text").text, "Renamed")
            compare(findChild(second, "subtitle_text").text, "\u2013")
            verify(!findChild(second, "visibility_badge").visible)
            // The hidden badge keeps its 16-wide cell: the name still ends 22 before the line's end.
            const name = findChild(second, "name_text")
            tryVerify(() => Math.abs(name.x + name.width - (second.width - 20 - 22)) <= 1, 10000,
                      "the name ends at " + (name.x + name.width) + ", not before the empty badge cell")
            rows_model.remove(0)
            tryCompare(second, "index", 0)
            tryCompare(second, "y", 0)
        }
        // With thousands of events the list holds only the rows near its view, wherever it is scrolled, and
        // is as wide as the widest row needs, though that row was never created.
        function test_many_rows_hold_only_those_in_view() {
            const wide = "Visible to members of the organisation only"
            set_rows(5000, i => i === 4321 ? wide : i % 2 ? "Private" : "")
            const tab = make_tab()
            const view = findChild(tab, "event_list_viewport")
            // The rows in view and the view's cache of 320 either side.
            const bound = Math.ceil((view.height + 2 * 320) / 68) + 2
            verify(count_rows(tab) <= bound, count_rows(tab) + " rows held at the top, at most " + bound)
            compare(view.count, 5000)
            const width_at_top = view.contentWidth
            verify(width_at_top > view.width, "the wide badge widens the content before its row exists")
            compare(findChild(tab, "event_list_horizontal_bar").policy, ScrollBar.AlwaysOn)
            view.positionViewAtIndex(4321, ListView.Center)
            tryVerify(() => row_shown(tab, 4321), 10000, "the wide row shows")
            verify(count_rows(tab) <= bound, count_rows(tab) + " rows held further down, at most " + bound)
            const row = rows_of(tab).find(r => r.index === 4321)
            compare(view.contentWidth, width_at_top)
            compare(row.width, view.contentWidth - view.bar_room)
            fuzzyCompare(row.width, row.implicitWidth, 1)
            verify(row.width >= row.implicitWidth, "the row " + row.width + " holds its minimum " + row.implicitWidth)
            // Its badge stays whole and clear of the vertical bar.
            const badge = findChild(row, "badge_cell")
            const bar = findChild(tab, "event_list_vertical_bar")
            verify(badge.mapToItem(view.contentItem, 0, 0).x + badge.width <= view.contentWidth - bar.width)
        }

        // The rows take no keyboard focus: Tab passes the list by, and the arrow keys and Return open nothing.
        function test_list_takes_no_keyboard_focus() {
            set_rows(50)
            Backend.set(EventsGlobal, "selected_row", 20)
            const tab = make_tab()
            const view = findChild(tab, "event_list_viewport")
            for (const key of [Qt.Key_Tab, Qt.Key_Tab, Qt.Key_Down, Qt.Key_Return, Qt.Key_Enter, Qt.Key_Space]) {
                keyClick(key)
                verify(!view.activeFocus, "the list took the focus at key " + key)
            }
            compare(Calls.count("select_event_row"), 0)
            verify(rows_of(tab).every(r => r.border.width <= 1), "no row is framed for the keyboard")
        }
    }
}

import QtQuick
import QtTest
import Lumaro
import Lumaro.Core

// The window's conditional children, the toast's geometry and the signed-in page's header.
TestCase {
    id: testCase
    name: "Shell"
    when: windowShown
    width: 900
    height: 700

    Component {
        id: windowComponent
        MainWindow {}
    }
    Component {
        id: measureComponent
        Text { textFormat: Text.PlainText }
    }

    function resetWindowObjects() {
        Backend.set(App, "screen", "login")
        App.settings_open = false
        Backend.set(App, "toast_text", "")
        Backend.set(App, "account_text", "")
        App.upload_event_index = 0
        Backend.set(App, "plan_visible", false)
        Backend.set(App, "plan_usage", "")
        Backend.set(App, "plan_level_text", "")
        EventsGlobal.delete_dialog_open = false
        EventsGlobal.confirm_open = false
        Backend.set(EventsGlobal, "main_tab", "upload")
        const eventRows = App.upload_event_rows
        eventRows.removeRows(0, eventRows.rowCount())
        Calls.reset()
    }

    function init() { resetWindowObjects() }
    function cleanup() { resetWindowObjects() }

    // A child that leaves is deleted at the next turn of the event loop.
    function expectPresence(root, name, present) {
        if (present)
            verify(findChild(root, name) !== null, name + " present")
        else
            tryVerify(function () { return findChild(root, name) === null }, 10000, name + " absent")
    }

    function makeWindow() {
        const window = createTemporaryObject(windowComponent, testCase, { width: 800, height: 600, visible: true })
        verify(window !== null, "the window is created")
        // A shown window's content follows its size once the platform has resized it.
        tryCompare(window.contentItem, "width", 800)
        tryCompare(window.contentItem, "height", 600)
        return window
    }

    function test_screen_value_picks_the_page_data() {
        return [
            { tag: "login", screen: "login", signIn: true, signedIn: false },
            { tag: "app", screen: "app", signIn: false, signedIn: true },
            { tag: "capitalised Login", screen: "Login", signIn: false, signedIn: false },
            { tag: "empty", screen: "", signIn: false, signedIn: false },
            { tag: "other word", screen: "settings", signIn: false, signedIn: false },
        ]
    }
    function test_screen_value_picks_the_page(data) {
        const window = makeWindow()
        Backend.set(App, "screen", data.screen)
        expectPresence(window, "SignInPage", data.signIn)
        expectPresence(window, "SignedInPage", data.signedIn)
    }

    function test_overlay_exists_exactly_while_its_condition_holds_data() {
        return [
            { tag: "settings dialog", child: "SettingsDialog",
              set: function (on) { App.settings_open = on } },
            { tag: "delete dialog", child: "DeleteEventDialog",
              set: function (on) { EventsGlobal.delete_dialog_open = on } },
            { tag: "confirm dialog", child: "ConfirmDialog",
              set: function (on) { EventsGlobal.confirm_open = on } },
            { tag: "toast", child: "Toast",
              set: function (on) { Backend.set(App, "toast_text", on ? "Saved" : "") } },
        ]
    }
    function test_overlay_exists_exactly_while_its_condition_holds(data) {
        const window = makeWindow()
        expectPresence(window, data.child, false)
        data.set(true)
        expectPresence(window, data.child, true)
        data.set(false)
        expectPresence(window, data.child, false)
    }

    function test_sign_in_page_starts_afresh_after_each_return() {
        const window = makeWindow()
        const first = findChild(window, "SignInPage")
        first.advanced_open = true
        Backend.set(App, "screen", "app")
        expectPresence(window, "SignInPage", false)
        Backend.set(App, "screen", "login")
        const second = findChild(window, "SignInPage")
        verify(second !== null)
        compare(second.advanced_open, false, "the recreated page has its own state again")
    }

    // Later children are drawn above earlier ones: the toast above every dialog, the confirmation
    // above the settings dialog.
    function test_stacking_follows_the_child_order() {
        const window = makeWindow()
        Backend.set(App, "screen", "app")
        App.settings_open = true
        EventsGlobal.delete_dialog_open = true
        EventsGlobal.confirm_open = true
        Backend.set(App, "toast_text", "Copied")
        const order = ["SignedInPage", "SettingsDialog", "DeleteEventDialog", "ConfirmDialog", "Toast"]
        const layers = window.contentItem.children
        let last = -1
        for (const name of order) {
            const holder = findChild(window, name).parent
            let index = -1
            for (let i = 0; i < layers.length; ++i)
                if (layers[i] === holder) index = i
            verify(index > last, name + " lies above the children before it")
            last = index
        }
    }

    function test_toast_geometry_data() {
        return [
            { tag: "one short word", text: "Saved" },
            { tag: "wider than the cap",
              text: "The upload could not reach the service because the network went away; "
                    + "it will be tried again in a minute, and the queue keeps every file until then." },
        ]
    }
    function test_toast_geometry(data) {
        const window = makeWindow()
        Backend.set(App, "toast_text", data.text)
        const frame = findChild(window, "toast_frame")
        const label = findChild(window, "toast_label")
        verify(frame !== null && label !== null)
        const measure = createTemporaryObject(measureComponent, testCase,
                                              { text: data.text, font: label.font })
        for (const size of [[800, 600], [1000, 700]]) {
            window.width = size[0]
            window.height = size[1]
            tryCompare(window.contentItem, "width", size[0])
            tryCompare(window.contentItem, "height", size[1])
            const W = window.contentItem.width
            const H = window.contentItem.height
            const w = Math.min(measure.implicitWidth + 32, 0.8 * W)
            fuzzyCompare(frame.width, w, 0.5, "width at " + W)
            fuzzyCompare(frame.x, (W - w) / 2, 0.5, "centred at " + W)
            fuzzyCompare(frame.y + frame.height, H - 18, 0.5, "18 above the bottom at " + H)
            fuzzyCompare(frame.height, label.implicitHeight + 20, 0.5)
            compare(label.x, 16)
            fuzzyCompare(label.width, w - 32, 0.5)
            fuzzyCompare(label.y, 10, 0.5)
        }
        if (measure.implicitWidth + 32 > 0.8 * window.contentItem.width)
            verify(label.lineCount > 1, "a long text wraps")
        else
            compare(label.lineCount, 1)
    }

    function test_new_toast_text_changes_the_shown_toast_in_place() {
        const window = makeWindow()
        Backend.set(App, "toast_text", "Saved")
        const toast = findChild(window, "Toast")
        const frame = findChild(window, "toast_frame")
        const shortWidth = frame.width
        Backend.set(App, "toast_text", "Copied to the clipboard")
        verify(findChild(window, "Toast") === toast, "the same toast")
        verify(frame.width > shortWidth, "resized to the new text")
        compare(findChild(window, "toast_label").text, "Copied to the clipboard")
    }

    function signedInPage() {
        const window = makeWindow()
        Backend.set(App, "screen", "app")
        const page = findChild(window, "SignedInPage")
        verify(page !== null)
        return page
    }

    function test_header_buttons_invoke_their_callbacks_data() {
        return [
            { tag: "upload tab", button: "tab_upload_button", global: true,
              callback: "switch_main_tab", mainTab: "events" },
            { tag: "events tab", button: "tab_events_button", global: true,
              callback: "switch_main_tab", mainTab: "events" },
            { tag: "active tab clicked again", button: "tab_upload_button", global: true,
              callback: "switch_main_tab", mainTab: "upload" },
            { tag: "settings", button: "settings_button", global: false,
              callback: "open_settings", mainTab: "upload" },
            { tag: "sign out", button: "signout_button", global: false,
              callback: "sign_out", mainTab: "upload" },
        ]
    }
    function test_header_buttons_invoke_their_callbacks(data) {
        const page = signedInPage()
        Backend.set(EventsGlobal, "main_tab", data.mainTab)
        const button = findChild(page, data.button)
        verify(button !== null)
        mouseClick(button)
        compare(Calls.count(data.callback), 1)
        compare(Calls.count("sign_in") + Calls.count("toggle_language"), 0)
        if (data.global)
            compare(Calls.count("open_settings") + Calls.count("sign_out"), 0,
                    "a tab invokes nothing of App")
    }

    // No handler runs here, so main_tab only changes because the test sets it: the tab buttons ask,
    // the page follows main_tab alone.
    function test_tab_click_leaves_the_tab_to_the_handler() {
        const page = signedInPage()
        mouseClick(findChild(page, "tab_events_button"))
        compare(EventsGlobal.main_tab, "upload")
        verify(findChild(page, "UploadTab") !== null)
    }

    function test_main_tab_picks_the_body_data() {
        return [
            { tag: "upload", mainTab: "upload", upload: true, events: false },
            { tag: "events", mainTab: "events", upload: false, events: true },
            { tag: "other value", mainTab: "photos", upload: false, events: false },
        ]
    }
    function test_main_tab_picks_the_body(data) {
        const page = signedInPage()
        Backend.set(EventsGlobal, "main_tab", data.mainTab)
        expectPresence(page, "UploadTab", data.upload)
        expectPresence(page, "EventsTab", data.events)
        compare(findChild(page, "tab_upload_button").current, data.mainTab === "upload")
        compare(findChild(page, "tab_events_button").current, data.mainTab === "events")
    }

    function test_page_shows_the_window_state() {
        const page = signedInPage()
        Backend.set(App, "account_text", "ana@example.org")
        compare(findChild(page, "account_line").text, "ana@example.org")
        Backend.set(App, "queue_status", "3 queued")
        compare(findChild(page, "queue_status_text").text, "3 queued")
        Backend.set(App, "queue_status", "")
    }

    // No test here replaces App's own queue model.
    function test_the_real_empty_queue_model_shows_the_empty_text() {
        const page = signedInPage()
        verify(findChild(page, "empty_text") !== null)
        expectPresence(page, "QueueList", false)
    }

    // Opens the drop-down's list and clicks its row at `index`.
    function pickRow(dropdown, index) {
        mouseClick(dropdown)
        tryVerify(function () { return dropdown.popup.opened }, 10000)
        const list = dropdown.popup.contentItem
        let row = null
        tryVerify(function () {
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                const c = list.contentItem.children[i]
                if (c.objectName === "DropdownRow" && c.row_index === index) row = c
            }
            return row !== null
        }, 10000)
        mouseClick(row)
    }

    function test_upload_event_index_is_linked_both_ways() {
        // Shown: the picker's list lays out its rows only in a window on the screen.
        const window = createTemporaryObject(windowComponent, testCase, { width: 800, height: 600, visible: true })
        Backend.set(App, "screen", "app")
        const page = findChild(window, "SignedInPage")
        verify(page !== null)
        const rows = App.upload_event_rows
        rows.insertRows(0, 4)
        for (let i = 0; i < 4; ++i) rows.setData(rows.index(i, 0), "Event " + i)
        const picker = findChild(page, "event_picker")
        tryVerify(function () { return picker.enabled }, 10000, "the picker counts the rows")
        App.upload_event_index = 2
        compare(picker.currentIndex, 2)
        pickRow(picker, 1)
        compare(App.upload_event_index, 1, "the picker's choice reaches the window")
        compare(Calls.count("select_upload_event"), 1)
        App.upload_event_index = 3
        compare(picker.currentIndex, 3, "later window changes still reach the picker")
    }

    function test_upload_tab_layout_data() {
        return [
            { tag: "minimum window 760x560", width: 760, height: 560, event_width: (760 - 40 - 16) / 2 },
            { tag: "wide window 1400x900", width: 1400, height: 900, event_width: 460 },
        ]
    }
    function test_upload_tab_layout(data) {
        Backend.set(App, "plan_visible", true)
        Backend.set(App, "plan_usage", "2,450 of 5,000 photos used")
        Backend.set(App, "plan_level_text", "Almost full")
        const window = createTemporaryObject(windowComponent, testCase, { width: data.width, height: data.height, visible: true })
        Backend.set(App, "screen", "app")
        tryVerify(function () { return findChild(window, "UploadTab") !== null }, 10000)
        const tab = findChild(window, "UploadTab")
        const scroll = findChild(window, "body_scroll")
        waitForItemPolished(tab)
        wait(0)

        tryCompare(findChild(tab, "event_column"), "width", data.event_width)
        verify(!findChild(tab, "plan_line_text").truncated, "the plan line is shown whole")

        const picker = findChild(tab, "event_picker")
        const refresh = findChild(tab, "refresh_button")
        compare(picker.mapToItem(null, 0, 0).y, refresh.mapToItem(null, 0, 0).y, "picker and Refresh share a top")
        compare(picker.height, refresh.height, "and a height")

        // Every control lies inside the body's scrollable content, in order and unsqueezed.
        let below = 0
        for (const name of ["refresh_button", "drop_zone", "pause_button", "queue_frame"]) {
            const item = findChild(tab, name)
            const top = item.mapToItem(scroll.contentItem, 0, 0).y
            verify(top >= below, name + " starts below the control above it")
            verify(top + item.height <= scroll.contentHeight + 0.5, name + " can be scrolled to")
            below = top + item.height
        }
        verify(findChild(tab, "queue_frame").height >= 160, "the queue keeps its least height")
        scroll.contentY = scroll.contentHeight - scroll.height
        const frame = findChild(tab, "queue_frame")
        verify(frame.mapToItem(window.contentItem, 0, frame.height).y <= window.height + 0.5,
               "scrolled down, the queue's bottom is in the window")
    }
}

import QtQuick
import QtTest
import Lumaro
import Lumaro.Core

// The upload tab against App's properties as set here: guards, conditional children, row looks, the
// picker's order of writes and the queue list's scroll position.
Item {
    id: host
    width: 900
    height: 760

TestCase {
    id: test_case
    name: "UploadTab"
    when: windowShown

    Component {
        id: tab_component
        UploadTab {
            width: 900
            height: 760
        }
    }

    Component {
        id: rows_component
        ListModel {}
    }

    Component {
        id: spy_component
        SignalSpy {}
    }

    // App's upload properties as a window starts with, with no models.
    readonly property var app_start: ({
        adding_files: false, queue_active: false, drop_hover: false, upload_event_index: 0,
        upload_event_rows: null, events_loading: false, queue_more: "", plan_notice: "", queue_paused: false,
        plan_level_text: "", plan_fraction: 0, plan_usage: "", plan_level: "ok", plan_visible: false,
        queue_progress: 0, queue_rows: null, queue_has_failed: false, queue_status: "", queue_detail: ""
    })

    function set_app(state) {
        for (const name in state) Backend.set(App, name, state[name])
    }

    // The tab after App's properties took `state`; `geometry` sets the tab's own size.
    function make_tab(state, geometry) {
        set_app(state || {})
        const tab = createTemporaryObject(tab_component, host, geometry || {})
        verify(tab)
        settle(tab)
        return tab
    }

    // Layouts place their items at the next polish; conditional children are deleted later.
    function settle(item) {
        waitForItemPolished(item)
        wait(0)
    }

    function gone(item, name) {
        tryVerify(() => findChild(item, name) === null, 10000, name + " is destroyed")
    }

    function make_spy(target, signal_name) {
        return createTemporaryObject(spy_component, test_case, { target: target, signalName: signal_name })
    }

    // A stand-in for the C++ queue model: the same role names, filled from plain records.
    function make_rows(records) {
        const model = createTemporaryObject(rows_component, test_case)
        for (const r of records) {
            model.append({ name: r.name || "photo.jpg", path: "/photos/" + (r.name || "photo.jpg"),
                           size: r.size || "1.0 MB", status_id: r.status_id || "queued",
                           status: r.status !== undefined ? r.status : "Queued", id: r.id || 0,
                           progress: r.progress || 0 })
        }
        return model
    }

    function queued_rows(count) {
        const records = []
        for (let i = 0; i < count; ++i) records.push({ name: "img_" + i + ".jpg", id: 100 + i })
        return make_rows(records)
    }

    function rows_of(tab) {
        const content = findChild(tab, "list_content")
        if (!content) return []
        const found = []
        for (let i = 0; i < content.children.length; ++i)
            if (content.children[i].objectName === "row_root") found.push(content.children[i])
        return found.sort((a, b) => a.row_index - b.row_index)
    }

    function init() {
        set_app(app_start)
        Calls.reset()
        Theme.animations = true
    }

    // Before the test's models go, so App never points at one.
    function cleanup() {
        set_app(app_start)
    }

    function test_buttons_honour_their_guards_data() {
        return [
            { tag: "folder while adding", button: "choose_folder_button", flag: "adding_files", value: true,
              callback: "open_folder_dialog", fired: 0 },
            { tag: "folder when idle", button: "choose_folder_button", flag: "adding_files", value: false,
              callback: "open_folder_dialog", fired: 1 },
            { tag: "files while adding", button: "choose_files_button", flag: "adding_files", value: true,
              callback: "open_files_dialog", fired: 0 },
            { tag: "files when idle", button: "choose_files_button", flag: "adding_files", value: false,
              callback: "open_files_dialog", fired: 1 },
            { tag: "pause while inactive", button: "pause_button", flag: "queue_active", value: false,
              callback: "toggle_pause", fired: 0 },
            { tag: "pause while active", button: "pause_button", flag: "queue_active", value: true,
              callback: "toggle_pause", fired: 1 },
            { tag: "refresh while loading", button: "refresh_button", flag: "events_loading", value: true,
              callback: "refresh_events", fired: 0 },
            { tag: "refresh when idle", button: "refresh_button", flag: "events_loading", value: false,
              callback: "refresh_events", fired: 1 },
            { tag: "clear always", button: "clear_button", flag: "queue_active", value: false,
              callback: "clear_uploads", fired: 1 },
        ]
    }

    function test_buttons_honour_their_guards(data) {
        const props = {}
        props[data.flag] = data.value
        const tab = make_tab(props)
        const button = findChild(tab, data.button)
        verify(button, data.button)
        mouseClick(button)
        compare(Calls.count(data.callback), data.fired)
        compare(button.opacity, data.fired === 0 ? 0.5 : 1.0)
    }

    function test_pause_label_follows_queue_paused_data() {
        return [
            { tag: "paused", paused: true, active: true, label: Strings.resume },
            { tag: "paused, inert", paused: true, active: false, label: Strings.resume },
            { tag: "running", paused: false, active: true, label: Strings.pause },
            { tag: "idle", paused: false, active: false, label: Strings.pause },
        ]
    }

    function test_pause_label_follows_queue_paused(data) {
        const tab = make_tab({ queue_paused: data.paused, queue_active: data.active })
        const label = findChild(findChild(tab, "pause_button"), "label")
        compare(label.text, data.label)
        verify(Strings.resume !== Strings.pause)
    }

    function test_retry_button_exists_only_while_some_failed() {
        const tab = make_tab({ queue_has_failed: false })
        gone(tab, "RetryUploadsButton")
        Backend.set(App, "queue_has_failed", true)
        settle(tab)
        const retry = findChild(tab, "RetryUploadsButton")
        verify(retry)
        compare(findChild(retry, "label").text, Strings.retry)
        // It sits between the pause and the clear button.
        const pause = findChild(tab, "pause_button")
        const clear = findChild(tab, "clear_button")
        tryVerify(() => retry.parent.x > pause.x && retry.parent.x < clear.x, 10000, "retry between pause and clear")
        mouseClick(retry)
        compare(Calls.count("retry_uploads"), 1)
        Backend.set(App, "queue_has_failed", false)
        gone(tab, "RetryUploadsButton")
        settle(tab)
        tryCompare(clear, "x", pause.x + pause.width + 8)
    }

    function test_empty_text_and_list_follow_the_row_count() {
        const rows = queued_rows(1)
        const tab = make_tab({ queue_rows: rows })
        verify(findChild(tab, "QueueList"))
        gone(tab, "empty_text")
        rows.remove(0)
        gone(tab, "QueueList")
        // The count follows the model one event-loop turn after its signal.
        tryVerify(() => findChild(tab, "empty_text") !== null, 10000)
        compare(findChild(tab, "empty_text").text, Strings.empty)
        rows.append({ name: "again.jpg", path: "/again.jpg", size: "1 KB", status_id: "queued",
                      status: "Queued", id: 9, progress: 0 })
        tryVerify(() => findChild(tab, "QueueList") !== null, 10000)
        gone(tab, "empty_text")
    }

    function test_the_first_rows_to_arrive_are_shown_once() {
        // The list is created because rows arrived; it must not also add the insertion it was built
        // with.
        const rows = queued_rows(1)
        rows.remove(0)
        const tab = make_tab({ queue_rows: rows })
        rows.append({ name: "a.jpg", path: "/a.jpg", size: "1 KB", status_id: "queued",
                      status: "Queued", id: 1, progress: 0 })
        rows.append({ name: "b.jpg", path: "/b.jpg", size: "1 KB", status_id: "queued",
                      status: "Queued", id: 2, progress: 0 })
        tryVerify(() => findChild(tab, "list_content") !== null, 10000)
        wait(50)
        const content = findChild(tab, "list_content")
        let shown = 0
        for (let i = 0; i < content.children.length; ++i) if (content.children[i].objectName === "row_root") ++shown
        compare(shown, 2)
    }

    function test_footer_exists_only_while_queue_more_is_set() {
        const tab = make_tab({ queue_rows: queued_rows(2), queue_more: "" })
        gone(tab, "footer_text")
        Backend.set(App, "queue_more", "+ 1 more")
        settle(tab)
        const footer = findChild(tab, "footer_text")
        verify(footer)
        compare(footer.text, "+ 1 more")
        // It follows the last row.
        const strip = findChild(tab, "footer_strip")
        tryCompare(strip.parent, "y", 2 * 38)
        Backend.set(App, "queue_more", "")
        gone(tab, "footer_text")
    }

    function test_plan_notice_exists_only_while_its_text_is_set() {
        const tab = make_tab({ plan_notice: "" })
        gone(tab, "notice_frame")
        const buttons = findChild(tab, "queue_buttons")
        const controls = findChild(tab, "queue_controls")
        const height_without = controls.implicitHeight
        Backend.set(App, "plan_notice", "Waiting for approval")
        settle(tab)
        const notice = findChild(tab, "notice_frame")
        verify(notice)
        compare(findChild(notice, "notice_text").text, "Waiting for approval")
        tryVerify(() => notice.parent.y > buttons.y, 10000, "notice below the buttons")
        verify(notice.height >= findChild(notice, "notice_text").implicitHeight + 18)
        Backend.set(App, "plan_notice", "")
        gone(tab, "notice_frame")
        settle(tab)
        tryCompare(controls, "implicitHeight", height_without)
    }

    function test_plan_area_is_hidden_but_keeps_its_cell() {
        const tab = make_tab({ plan_visible: false, plan_usage: "12 of 100", plan_level_text: "" })
        const area = findChild(tab, "plan_area")
        compare(area.visible, false)
        verify(area.width > 0)
        Backend.set(App, "plan_visible", true)
        compare(area.visible, true)
        compare(findChild(tab, "level_badge").visible, false)
        Backend.set(App, "plan_level_text", "OK")
        compare(findChild(tab, "level_badge").visible, true)
    }

    function test_badge_colour_follows_plan_level_data() {
        return [
            { tag: "ok", level: "ok", colour: Theme.accent },
            { tag: "warn", level: "warn", colour: Theme.warning },
            { tag: "bad", level: "bad", colour: Theme.error },
            { tag: "other word", level: "OK", colour: Theme.error },
        ]
    }

    function test_badge_colour_follows_plan_level(data) {
        const tab = make_tab({ plan_visible: true, plan_level_text: "Level", plan_level: data.level })
        compare(findChild(tab, "badge_text").color, data.colour)
    }

    function test_row_colour_and_bar_follow_the_status_word_data() {
        // The status texts are chosen to mislead: only status_id may decide.
        return [
            { tag: "done", status_id: "done", status: "failed", colour: Theme.accent, bar: false },
            { tag: "failed", status_id: "failed", status: "done", colour: Theme.error, bar: false },
            { tag: "queued", status_id: "queued", status: "done", colour: Theme.text, bar: false },
            { tag: "uploading", status_id: "uploading", status: "42%", colour: Theme.text, bar: true },
            { tag: "other word", status_id: "Done", status: "x", colour: Theme.text, bar: false },
        ]
    }

    function test_row_colour_and_bar_follow_the_status_word(data) {
        const tab = make_tab({ queue_rows: make_rows([{ status_id: data.status_id, status: data.status,
                                                        progress: 0.42 }]) })
        const row = rows_of(tab)[0]
        verify(row)
        const label = findChild(row, "status_label")
        compare(label.text, data.status)
        compare(label.color, data.colour)
        const bar = findChild(row, "QueueRowProgress")
        compare(bar !== null, data.bar)
        if (data.bar) {
            tryCompare(bar, "shown_fill", bar.width * 0.42)
            verify(label.width >= 38)
            compare(label.x + label.width, findChild(row, "status_cell").width)
        }
    }

    function test_progress_bar_appears_and_goes_with_uploading() {
        const rows = make_rows([{ status_id: "queued", status: "Queued" }])
        const tab = make_tab({ queue_rows: rows })
        const row = rows_of(tab)[0]
        gone(row, "QueueRowProgress")
        rows.setProperty(0, "status_id", "uploading")
        verify(findChild(row, "QueueRowProgress"))
        rows.setProperty(0, "status_id", "done")
        gone(row, "QueueRowProgress")
    }

    function test_progress_fill_is_clamped_data() {
        return [
            { tag: "empty", progress: 0, share: 0 },
            { tag: "half", progress: 0.5, share: 0.5 },
            { tag: "full", progress: 1, share: 1 },
            { tag: "above one", progress: 1.5, share: 1 },
            { tag: "negative", progress: -0.2, share: 0 },
        ]
    }

    function test_progress_fill_is_clamped(data) {
        const tab = make_tab({ queue_progress: data.progress })
        const bar = findChild(tab, "queue_bar")
        compare(bar.fill_width, bar.width * data.share)
        tryCompare(bar, "shown_fill", bar.width * data.share)
        const fill = findChild(bar, "progress_fill")
        // The fill stays inside the track's border.
        verify(fill.width <= bar.width - 2)
    }

    function test_remove_control_sends_the_rows_id() {
        const tab = make_tab({ queue_rows: make_rows([{ name: "a.jpg", id: 7 }, { name: "b.jpg", id: 42 }]) })
        const spy = make_spy(findChild(tab, "QueueList"), "remove_upload")
        const row = rows_of(tab)[1]
        const cell = findChild(row, "remove_cell")
        compare(cell.Accessible.name, Strings.remove + " b.jpg")
        mouseClick(findChild(row, "remove_touch"))
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], 42)
        compare(Calls.count("remove_upload"), 1)
    }

    function test_dividers_separate_rows_and_the_footer_data() {
        return [
            { tag: "no footer", more: "", dividers: [true, true, false] },
            { tag: "footer", more: "+1", dividers: [true, true, true] },
        ]
    }

    function test_dividers_separate_rows_and_the_footer(data) {
        const tab = make_tab({ queue_rows: queued_rows(3), queue_more: data.more })
        const rows = rows_of(tab)
        compare(rows.length, 3)
        for (let i = 0; i < 3; ++i)
            compare(findChild(rows[i], "QueueRowDivider") !== null, data.dividers[i], "row " + i)
    }

    function test_event_picker_rows_and_state() {
        const tab = make_tab({ upload_event_rows: createTemporaryObject(rows_component, test_case) })
        const picker = findChild(tab, "event_picker")
        compare(picker.enabled, false)
        compare(picker.model.length, 1)
        compare(picker.model[0], Strings.none_event)
        const events = createTemporaryObject(rows_component, test_case)
        events.append({ display: "Wedding" })
        events.append({ display: "Marathon" })
        events.append({ display: "Gala" })
        Backend.set(App, "upload_event_rows", events)
        compare(picker.enabled, true)
        compare(picker.model, events)
        App.upload_event_index = 1
        compare(picker.currentIndex, 1)
    }

    function test_picking_an_event_sets_the_index_before_selecting() {
        const events = createTemporaryObject(rows_component, test_case)
        for (const name of ["Wedding", "Marathon", "Gala"]) events.append({ display: name })
        const tab = make_tab({ upload_event_rows: events, upload_event_index: 0 })
        const picker = findChild(tab, "event_picker")
        const picked = make_spy(picker, "activated")
        const seen = []
        const note_index = () => seen.push("index " + App.upload_event_index + " after "
                                           + Calls.count("select_upload_event") + " selections")
        App.upload_event_index_changed.connect(note_index)
        mouseClick(picker)
        tryVerify(() => picker.popup.opened)
        const list = picker.popup.contentItem
        let row = null
        tryVerify(() => {
            for (let i = 0; i < list.contentItem.children.length; ++i) {
                const c = list.contentItem.children[i]
                if (c.objectName === "DropdownRow" && c.row_index === 2) row = c
            }
            return row !== null
        })
        mouseClick(row)
        App.upload_event_index_changed.disconnect(note_index)
        compare(seen, ["index 2 after 0 selections"])
        compare(Calls.count("select_upload_event"), 1)
        compare(picked.signalArguments[0][0], 2)
        // The picker keeps following App's index afterwards.
        App.upload_event_index = 0
        compare(picker.currentIndex, 0)
    }

    function test_scroll_position_is_clamped_when_rows_go_away() {
        const rows = queued_rows(60)
        const tab = make_tab({ queue_rows: rows })
        const view = findChild(tab, "list_viewport")
        verify(findChild(tab, "vertical_bar"))
        view.contentY = view.contentHeight - view.height
        verify(view.contentY > 0)
        rows.remove(10, 45)
        compare(rows.count, 15)
        tryCompare(view, "contentY", Math.max(0, 15 * 38 - view.height))
        verify(view.contentY <= Math.max(0, view.contentHeight - view.height))
        rows.remove(1, 14)
        tryCompare(view, "contentY", 0)
        gone(tab, "vertical_bar")
    }

    function test_dragging_the_rows_does_not_move_the_list_data() {
        return [
            { tag: "up from the top", start: 0, dy: -200 },
            { tag: "down from the middle", start: 400, dy: 200 },
            { tag: "up from the middle", start: 400, dy: -200 },
        ]
    }

    function test_dragging_the_rows_does_not_move_the_list(data) {
        const tab = make_tab({ queue_rows: queued_rows(60) })
        const view = findChild(tab, "list_viewport")
        view.contentY = data.start
        const row = rows_of(tab).find(r => r.y >= data.start + 300)
        mouseDrag(row, 100, 19, 0, data.dy)
        // A flick would keep moving after the release.
        wait(50)
        compare(view.contentY, data.start)
    }

    function test_wheel_moves_the_list_by_its_delta_within_bounds_data() {
        // 60 rows are 2280 high; overflow is that less the visible height.
        return [
            { tag: "notch down from the top", start: 0, notches: -1, end: 60 },
            { tag: "three notches down", start: 100, notches: -3, end: 280 },
            { tag: "notch up", start: 100, notches: 1, end: 40 },
            { tag: "up past the top", start: 30, notches: 2, end: 0 },
            { tag: "up at the top", start: 0, notches: 1, end: 0 },
            { tag: "down past the end", start: -30, notches: -1, end: -0 },
            { tag: "down at the end", start: -0, notches: -5, end: -0 },
        ]
    }

    // Starts and ends given as negative numbers (or -0) count from the end of the overflow.
    function from_end(value, overflow) {
        return value < 0 || Object.is(value, -0) ? overflow + value : value
    }

    function test_wheel_moves_the_list_by_its_delta_within_bounds(data) {
        const tab = make_tab({ queue_rows: queued_rows(60) })
        const view = findChild(tab, "list_viewport")
        const overflow = view.contentHeight - view.height
        verify(overflow > 500)
        view.contentY = from_end(data.start, overflow)
        const row = rows_of(tab).find(r => r.y >= view.contentY + 100)
        mouseWheel(row, 100, 19, 0, 120 * data.notches)
        compare(view.contentY, from_end(data.end, overflow))
        wait(50)
        compare(view.contentY, from_end(data.end, overflow))
    }

    function test_each_axis_takes_its_delta_clamped_to_its_overflow() {
        // Too narrow for a row: the content overflows sideways too.
        const tab = make_tab({ queue_rows: queued_rows(60) }, { width: 300 })
        settle(tab)
        const view = findChild(tab, "list_viewport")
        const overflow_x = view.contentWidth - view.width
        verify(overflow_x > 0)
        verify(findChild(tab, "horizontal_bar"))
        const wheel = findChild(tab, "list_wheel")
        wheel.scroll_by(-25, -70)
        compare(view.contentX, Math.min(25, overflow_x))
        compare(view.contentY, 70)
        wheel.scroll_by(-10000, 30)
        compare(view.contentX, overflow_x)
        compare(view.contentY, 40)
        wheel.scroll_by(10000, 10000)
        compare(view.contentX, 0)
        compare(view.contentY, 0)
    }

    function test_remove_control_clicks_through_a_wobbly_press_on_a_scrolled_list() {
        const tab = make_tab({ queue_rows: queued_rows(60) })
        const spy = make_spy(findChild(tab, "QueueList"), "remove_upload")
        const view = findChild(tab, "list_viewport")
        view.contentY = 240
        const row = rows_of(tab).find(r => r.row_index === 10)
        const touch = findChild(row, "remove_touch")
        // The pointer strays well past the drag threshold before coming back for the release.
        mousePress(touch)
        mouseMove(touch, touch.width / 2, touch.height / 2 + 30)
        mouseMove(touch, touch.width / 2, touch.height / 2 - 30)
        mouseMove(touch, touch.width / 2, touch.height / 2)
        mouseRelease(touch)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], 110)
        compare(view.contentY, 240)
    }

    function test_hovered_scroll_bars_end_before_the_rounded_corners_data() {
        return [
            { tag: "vertical", bar: "vertical_bar", width: 900 },
            { tag: "horizontal", bar: "horizontal_bar", width: 420 },
        ]
    }
    function test_hovered_scroll_bars_end_before_the_rounded_corners(data) {
        // The bar takes its hovered size at once.
        Theme.animations = false
        const tab = make_tab({ queue_rows: queued_rows(60) }, { width: data.width })
        const frame = findChild(tab, "queue_frame")
        const bar = findChild(tab, data.bar)
        verify(bar)
        mouseMove(findChild(bar, "bar_touch"), bar.width / 2, bar.height / 2)
        verify(bar.hovered)
        compare(bar.thickness, 20)
        // The rounded outline bends in within `radius` of each corner.
        const start = bar.mapToItem(frame, 0, 0)
        const end = bar.mapToItem(frame, bar.width, bar.height)
        if (data.bar === "vertical_bar") {
            verify(end.y <= frame.height - frame.radius + 0.5, "clear of the lower right corner")
        } else {
            verify(start.x >= frame.radius - 0.5, "clear of the lower left corner")
            verify(end.x <= frame.width - frame.radius + 0.5, "clear of the lower right corner")
        }
    }

    function test_bar_edge_takes_the_track_fill_at_once() {
        const tab = make_tab({ queue_rows: queued_rows(60) })
        const bar = findChild(tab, "vertical_bar")
        const edge = findChild(bar, "bar_edge")
        const track = findChild(bar, "bar_track")
        compare(edge.color, Qt.rgba(0, 0, 0, 0))
        // The bar grows to the list's height, short of the frame's corner, after the layout placed it.
        const list = findChild(tab, "QueueList")
        tryCompare(bar, "height", list.height - list.corner)
        mouseMove(findChild(bar, "bar_touch"), bar.width / 2, bar.height / 2)
        verify(bar.hovered)
        const ink = Theme.widget_dark ? Qt.color("#f2f2f7") : Qt.color("#1c1c1e")
        compare(edge.color, Qt.rgba(ink.r, ink.g, ink.b, 51 / 255))
        tryCompare(track, "color", edge.color)
        mouseMove(tab, 100, 100)
        verify(!bar.hovered)
        compare(edge.color, Qt.rgba(0, 0, 0, 0))
    }

    function test_rows_follow_model_order_and_changes() {
        const rows = make_rows([{ name: "a.jpg", id: 1 }, { name: "b.jpg", id: 2 }, { name: "c.jpg", id: 3 }])
        const tab = make_tab({ queue_rows: rows })
        rows.remove(0)
        tryVerify(() => rows_of(tab).length === 2)
        const shown = rows_of(tab)
        compare(shown[0].name, "b.jpg")
        tryCompare(shown[0], "y", 0)
        tryCompare(shown[1], "y", 38)
        rows.setProperty(1, "status", "Done")
        compare(findChild(shown[1], "status_label").text, "Done")
    }
}
}

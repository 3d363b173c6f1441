import QtQuick
import QtTest
import Lumaro
import Lumaro.Core

// The photos panel against EventsGlobal values and rows set here: the grid's columns and tile places,
// the load-more strip, the tiles' look, which controls each gating property holds back, and what applies
// a filter.
Item {
    id: host
    width: 900
    height: 1400

    Component {
        id: panel_component
        PhotosPanel {
            height: 1400
        }
    }
    Component {
        id: tile_component
        PhotoTile {}
    }

    // The status index each filter_photos call saw, in order.
    property var filter_saw: []
    Connections {
        target: EventsGlobal
        function onInvoked(name) {
            if (name === "filter_photos")
                host.filter_saw = host.filter_saw.concat([EventsGlobal.photo_status_index])
        }
    }

    TestCase {
        id: test_case
        name: "Photos"
        when: windowShown

        function reset() {
            TestPhotos.detach()
            Backend.set(EventsGlobal, "busy", false)
            Backend.set(EventsGlobal, "may_edit_event", false)
            Backend.set(EventsGlobal, "photos_loading", false)
            Backend.set(EventsGlobal, "photos_has_more", false)
            Backend.set(EventsGlobal, "selected_photo_count", 0)
            EventsGlobal.photo_status_index = 0
            EventsGlobal.photo_bib_filter = ""
            Backend.set(EventsGlobal, "photo_summary", "")
            TestLanguage.use("en")
            Theme.mode = 1
            host.filter_saw = []
            Calls.reset()
            CallArgs.reset()
        }
        function init() { reset() }
        function cleanup() { reset() }

        function settle(item) {
            waitForItemPolished(item)
            wait(0)
        }
        function make_panel(width) {
            const panel = createTemporaryObject(panel_component, host, { width: width })
            verify(panel)
            for (const name of ["panel_column", "filter_row", "action_row", "photo_grid"])
                settle(part(panel, name))
            return panel
        }
        function part(item, name) {
            const found = findChild(item, name)
            verify(found, name)
            return found
        }
        function grid_of(panel) { return part(panel, "photo_grid") }
        function tile(panel, index) {
            const item = grid_of(panel).itemAtIndex(index)
            verify(item, "tile " + index)
            return item
        }
        function columns_shown(panel) {
            let columns = 0
            while (columns < grid_of(panel).count && tile(panel, columns).y === 0)
                ++columns
            return columns
        }

        function test_columns_follow_the_width_data() {
            return [
                { tag: "0", width: 0, columns: 1 },
                { tag: "149", width: 149, columns: 1 },
                { tag: "309", width: 309, columns: 1 },
                { tag: "310", width: 310, columns: 2 },
                { tag: "629", width: 629, columns: 3 },
                { tag: "630", width: 630, columns: 4 },
                { tag: "800", width: 800, columns: 5 }
            ]
        }
        function test_columns_follow_the_width(data) {
            TestPhotos.fill(12)
            const panel = make_panel(data.width)
            compare(columns_shown(panel), data.columns)
            const later = tile(panel, 7)
            compare(later.x, (7 % data.columns) * 160)
            compare(later.y, Math.floor(7 / data.columns) * 186)
            // The last column ends inside the panel.
            verify(data.columns === 1 || (data.columns - 1) * 160 + 150 <= data.width)
        }

        function test_tile_places_at_three_columns() {
            TestPhotos.fill(9)
            const panel = make_panel(470)
            compare(tile(panel, 0).x, 0)
            compare(tile(panel, 0).y, 0)
            compare(tile(panel, 7).x, 160)
            compare(tile(panel, 7).y, 372)
            compare(tile(panel, 7).width, 150)
            compare(tile(panel, 7).height, 176)
        }

        // The content is ⌈n / C⌉ rows of 186, plus a 48-px strip whose top holds the button.
        function test_load_more_strip_data() {
            return [
                { tag: "12 rows, 5 columns", rows: 12, width: 800, more: false, content: 558 },
                { tag: "12 rows, 5 columns, more", rows: 12, width: 800, more: true, content: 606 },
                { tag: "7 rows, 3 columns, more", rows: 7, width: 470, more: true, content: 606 },
                { tag: "no rows, more", rows: 0, width: 800, more: true, content: 48 }
            ]
        }
        function test_load_more_strip(data) {
            TestPhotos.fill(data.rows)
            Backend.set(EventsGlobal, "photos_has_more", data.more)
            const panel = make_panel(data.width)
            const grid = grid_of(panel)
            tryCompare(grid, "contentHeight", data.content)
            const button = findChild(panel, "LoadMoreButton")
            compare(button !== null, data.more)
            if (!data.more)
                return
            const rows_height = data.content - 48
            const at = button.mapToItem(grid.contentItem, 0, 0)
            compare(at.x, 0)
            compare(at.y, rows_height)
            compare(button.width, data.width)
            verify(button.height >= 34 && button.height <= 44)
            compare(findChild(button, "label").text, "Load more")
        }

        function test_caption_colour_data() {
            return [
                { tag: "error", status: "error", danger: true },
                { tag: "Error", status: "Error", danger: false },
                { tag: "errors", status: "errors", danger: false },
                { tag: "pending", status: "pending", danger: false },
                { tag: "empty", status: "", danger: false }
            ]
        }
        function test_caption_colour(data) {
            TestPhotos.fill(2)
            TestPhotos.set(1, { status: data.status })
            const panel = make_panel(470)
            for (const mode of [1, 2]) {
                Theme.mode = mode
                const caption = part(tile(panel, 1), "caption_text")
                compare(caption.text, "Photo 1")
                compare(caption.color, data.danger ? Theme.error : Theme.text, "mode " + mode)
                verify(Theme.error !== Theme.text)
            }
        }

        function test_badges_and_border_data() {
            return [
                { tag: "plain", cover: false, selected: false },
                { tag: "cover", cover: true, selected: false },
                { tag: "selected", cover: false, selected: true },
                { tag: "both", cover: true, selected: true }
            ]
        }
        function test_badges_and_border(data) {
            TestPhotos.fill(1)
            TestPhotos.set(0, { is_cover: data.cover, selected: data.selected })
            const panel = make_panel(470)
            const t = tile(panel, 0)
            const cover = findChild(t, "CoverBadge")
            const check = findChild(t, "SelectedBadge")
            compare(cover !== null, data.cover)
            compare(check !== null, data.selected)
            compare(t.border.width, data.selected ? 3 : 1)
            compare(t.border.color, data.selected ? Theme.accent : Theme.border)
            const thumbnail = part(t, "PhotoThumbnail")
            compare(thumbnail.fit, ImageView.Cover)
            const inset = data.selected ? 3 : 1
            compare(thumbnail.clipRect, Qt.rect(inset, inset, 150 - 2 * inset, 176 - 2 * inset))
            compare(thumbnail.mapToItem(t, 0, 0), Qt.point(0, 0))
            compare(thumbnail.width, 150)
            compare(thumbnail.height, 150)
            if (data.cover) {
                compare(cover.mapToItem(t, 0, 0), Qt.point(6, 6))
                const text = part(cover, "cover_badge_text")
                compare(cover.width, text.implicitWidth + 12)
                compare(cover.height, 20)
                Theme.mode = 2
                compare(cover.color, "#c9f65b")
                compare(text.color, "#123f37")
            }
            if (data.selected) {
                compare(check.mapToItem(t, 0, 0), Qt.point(124, 6))
                compare(check.color, Theme.accent)
                compare(part(check, "selected_badge_text").text, "✓")
            }
            // Taking the row's flags away takes the badges away.
            TestPhotos.set(0, { is_cover: false, selected: false })
            tryVerify(() => findChild(t, "CoverBadge") === null && findChild(t, "SelectedBadge") === null)
            compare(t.border.width, 1)
        }

        function test_row_without_thumbnail_shows_no_image() {
            TestPhotos.fill(2)
            const panel = make_panel(470)
            verify(findChild(tile(panel, 0), "PhotoThumbnail") !== null)
            compare(findChild(tile(panel, 1), "PhotoThumbnail"), null)
            TestPhotos.set(0, { has_thumb: false })
            tryVerify(() => findChild(tile(panel, 0), "PhotoThumbnail") === null)
        }

        // A click anywhere on a tile, the badges and the caption included, asks to toggle its own row.
        function test_tile_click_toggles_its_row() {
            TestPhotos.fill(6)
            TestPhotos.set(4, { is_cover: true, selected: true })
            const panel = make_panel(470)
            const t = tile(panel, 4)
            mouseClick(t, 75, 75)
            mouseClick(t, 20, 16)
            mouseClick(t, 134, 16)
            mouseClick(t, 40, 163)
            compare(TestPhotos.toggled(), [4, 4, 4, 4])
            compare(t.selected, true, "the tile leaves its row to the model")
        }

        function test_deleted_rows_leave_without_a_reload() {
            TestPhotos.fill(6)
            const panel = make_panel(470)
            const first = tile(panel, 0)
            const third = tile(panel, 2)
            TestPhotos.remove(["p1"])
            settle(grid_of(panel))
            compare(grid_of(panel).count, 5)
            verify(tile(panel, 0) === first, "the tiles before stay")
            verify(tile(panel, 1) === third, "the tiles after move up")
            compare(third.index, 1)
            compare(third.x, 160)
        }

        // Every button of the panel against the property that gates it; a click and the accessible
        // default action alike.
        function test_guards_data() {
            return [
                { tag: "filter while busy", control: "filter_button", set: { busy: true, photos_loading: true },
                  call: "filter_photos", expected: 1 },
                { tag: "load more", control: "LoadMoreButton", set: {}, call: "more_photos", expected: 1 },
                { tag: "load more while loading", control: "LoadMoreButton", set: { photos_loading: true },
                  call: "more_photos", expected: 0 },
                { tag: "load more while busy", control: "LoadMoreButton", set: { busy: true },
                  call: "more_photos", expected: 1 },
                { tag: "set cover, none", control: "SetCoverButton", set: { selected_photo_count: 0 },
                  call: "set_cover_photo", expected: 0 },
                { tag: "set cover, one", control: "SetCoverButton", set: { selected_photo_count: 1 },
                  call: "set_cover_photo", expected: 1 },
                { tag: "set cover, two", control: "SetCoverButton", set: { selected_photo_count: 2 },
                  call: "set_cover_photo", expected: 0 },
                { tag: "set cover, one, busy", control: "SetCoverButton",
                  set: { selected_photo_count: 1, busy: true }, call: "set_cover_photo", expected: 0 },
                { tag: "delete, none", control: "DeleteSelectedButton", set: { selected_photo_count: 0 },
                  call: "ask_confirm", expected: 0 },
                { tag: "delete, two", control: "DeleteSelectedButton", set: { selected_photo_count: 2 },
                  call: "ask_confirm", expected: 1 },
                { tag: "delete, two, busy", control: "DeleteSelectedButton",
                  set: { selected_photo_count: 2, busy: true }, call: "ask_confirm", expected: 0 }
            ]
        }
        function test_guards(data) {
            TestPhotos.fill(3)
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "photos_has_more", true)
            for (const key in data.set)
                Backend.set(EventsGlobal, key, data.set[key])
            const panel = make_panel(800)
            const control = part(panel, data.control)
            compare(control.opacity, data.expected ? 1.0 : 0.5)
            mouseClick(control)
            compare(Calls.count(data.call), data.expected, "click")
            Calls.reset()
            part(control, "frame").Accessible.pressAction()
            compare(Calls.count(data.call), data.expected, "accessible action")
        }

        function test_delete_only_asks() {
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "selected_photo_count", 2)
            const panel = make_panel(800)
            mouseClick(part(panel, "DeleteSelectedButton"))
            compare(CallArgs.list(), ["ask_confirm(delete-photos)"])
            compare(Calls.count("run_confirmed_action"), 0)
        }

        function test_selection_buttons_only_for_editors() {
            Backend.set(EventsGlobal, "selected_photo_count", 1)
            Backend.set(EventsGlobal, "photo_summary", "12 of 40 photos shown · 1 selected")
            const panel = make_panel(800)
            compare(findChild(panel, "SetCoverButton"), null)
            compare(findChild(panel, "DeleteSelectedButton"), null)
            const summary = part(panel, "summary_text")
            tryCompare(summary, "width", 800)
            Backend.set(EventsGlobal, "may_edit_event", true)
            settle(part(panel, "action_row"))
            const row = part(panel, "action_row")
            const set_cover = part(panel, "SetCoverButton")
            const remove = part(panel, "DeleteSelectedButton")
            tryVerify(() => remove.mapToItem(row, 0, 0).x + remove.width === 800, 10000, "at the right end")
            const set_cover_x = set_cover.mapToItem(row, 0, 0).x
            const remove_x = remove.mapToItem(row, 0, 0).x
            compare(set_cover_x + set_cover.width + 8, remove_x)
            compare(summary.width + 8, set_cover_x)
            verify(Math.abs(set_cover.width - (part(set_cover, "label").implicitWidth + 32)) <= 1, "label + 32")
            verify(set_cover.height >= 34 && set_cover.height <= 44)
            compare(part(remove, "label").color, Theme.error)
        }

        function test_empty_text_data() {
            return [
                { tag: "no rows", rows: 0, loading: false, shown: true },
                { tag: "no rows, loading", rows: 0, loading: true, shown: false },
                { tag: "rows", rows: 2, loading: false, shown: false }
            ]
        }
        function test_empty_text(data) {
            TestPhotos.fill(data.rows)
            Backend.set(EventsGlobal, "photos_loading", data.loading)
            const panel = make_panel(800)
            const text = findChild(panel, "PhotosEmptyText")
            compare(text !== null, data.shown)
            if (data.shown) {
                compare(text.text, "No photos match.")
                const at = text.mapToItem(panel, 0, 0)
                compare(at.y + text.height, panel.height, "at the bottom of the panel")
            }
        }

        function choose_status(panel, row) {
            const dropdown = part(panel, "status_dropdown")
            mouseClick(dropdown)
            tryVerify(() => dropdown.popup.opened, 10000, "the list opens")
            const list = findChild(dropdown.popup.contentItem, "DropdownList") || dropdown.popup.contentItem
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

        function test_filter_triggers() {
            Backend.set(EventsGlobal, "busy", true)
            Backend.set(EventsGlobal, "photos_loading", true)
            const panel = make_panel(800)
            const dropdown = part(panel, "status_dropdown")
            compare(dropdown.count, 5)
            compare(dropdown.currentText, "All photos")

            choose_status(panel, 3)
            compare(EventsGlobal.photo_status_index, 3)
            compare(host.filter_saw, [3], "applied once, with the picked status")
            choose_status(panel, 3)
            compare(host.filter_saw, [3, 3], "the entry already shown applies it again")

            const bib = part(panel, "bib_input")
            compare(part(bib, "InputPlaceholder").text, "Bib number")
            bib.focusField()
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_2)
            compare(EventsGlobal.photo_bib_filter, "12")
            compare(Calls.count("filter_photos"), 2, "typing applies nothing")
            keyClick(Qt.Key_Return)
            compare(Calls.count("filter_photos"), 3)
            mouseClick(part(panel, "filter_button"))
            compare(Calls.count("filter_photos"), 4)

            // Values set elsewhere show at once.
            EventsGlobal.photo_status_index = 4
            EventsGlobal.photo_bib_filter = "77"
            compare(dropdown.currentText, "Over quota")
            compare(bib.text, "77")
            compare(Calls.count("filter_photos"), 4)
        }
    }
}

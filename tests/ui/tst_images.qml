import QtQuick
import QtTest
import Lumaro
import Lumaro.Core

// The images panel against EventsGlobal values set here: which of its children exist under the user's
// right and the event's images and where each stands in its card, the opacity slider under the pointer,
// the position drop-down, and the buttons' guards. Nothing reaches a callback before Apply.
Item {
    id: host
    width: 700
    height: 900

    Component {
        id: panel_component
        ImagesPanel {
            width: 588
            height: implicitHeight
        }
    }
    Component {
        id: row_component
        WatermarkOpacityRow {
            height: 24
        }
    }

    TestCase {
        id: test_case
        name: "ImagesPanel"
        when: windowShown

        // Every conditional child of the panel, by card, in the order its card stacks them.
        readonly property var cover_children: ["CoverNoteText", "CoverUploadButton"]
        readonly property var watermark_children: ["WatermarkNoteText", "WatermarkOpacityRow",
            "WatermarkPositionRow", "WatermarkStyleHelp", "WatermarkSaveButton", "WatermarkGroup"]

        function reset() {
            TestLanguage.use("en")
            Backend.set(EventsGlobal, "busy", false)
            Backend.set(EventsGlobal, "may_edit_event", false)
            Backend.set(EventsGlobal, "has_cover", false)
            Backend.set(EventsGlobal, "has_watermark", false)
            EventsGlobal.watermark_opacity = 100
            EventsGlobal.watermark_position_index = 0
            Calls.reset()
        }
        function init() { reset() }
        function cleanup() { reset() }

        // Lets the panel's layouts (its card row and both columns) place their children.
        function settle(item) {
            waitForItemPolished(item)
            for (const name of ["cards_row", "cover_column", "watermark_column"]) {
                const layout = findChild(item, name)
                if (layout)
                    waitForItemPolished(layout)
            }
            wait(0)
        }
        function make_panel() {
            const panel = createTemporaryObject(panel_component, host)
            verify(panel)
            settle(panel)
            return panel
        }
        function part(from, name) {
            const item = findChild(from, name)
            verify(item, name)
            return item
        }
        function no_callback_yet() {
            for (const name of ["pick_event_image", "remove_watermark", "save_watermark_settings"])
                compare(Calls.count(name), 0, name)
        }

        function test_children_data() {
            const rows = []
            for (const may_edit of [false, true])
                for (const has_cover of [false, true])
                    for (const has_watermark of [false, true])
                        rows.push({ tag: (may_edit ? "editor" : "viewer") + (has_cover ? ", cover" : "")
                                         + (has_watermark ? ", watermark" : ""),
                                    may_edit: may_edit, has_cover: has_cover, has_watermark: has_watermark })
            return rows
        }
        function test_children(data) {
            Backend.set(EventsGlobal, "may_edit_event", data.may_edit)
            Backend.set(EventsGlobal, "has_cover", data.has_cover)
            Backend.set(EventsGlobal, "has_watermark", data.has_watermark)
            const panel = make_panel()
            const expected = {
                CoverPreview: data.has_cover,
                CoverEmptyText: !data.has_cover,
                CoverNoteText: data.may_edit,
                CoverUploadButton: data.may_edit,
                WatermarkPreview: data.has_watermark,
                WatermarkEmptyText: !data.has_watermark,
                WatermarkNoteText: data.may_edit,
                WatermarkOpacityRow: data.may_edit || data.has_watermark,
                WatermarkPositionRow: data.may_edit || data.has_watermark,
                WatermarkStyleHelp: data.may_edit,
                WatermarkSaveButton: data.may_edit && data.has_watermark,
                WatermarkGroup: data.may_edit
            }
            for (const name in expected)
                compare(findChild(panel, name) !== null, expected[name], name)
            compare(findChild(panel, "WatermarkRemoveButton") !== null, data.may_edit && data.has_watermark,
                    "WatermarkRemoveButton")

            // Two cards of at least 200, 10 apart, as high as the panel.
            const cover = part(panel, "cover_card")
            const watermark = part(panel, "watermark_card")
            compare(cover.x, 0)
            verify(cover.width >= 200)
            compare(watermark.x, cover.width + 10)
            compare(watermark.x + watermark.width, panel.width)
            compare(cover.height, panel.height)
            compare(watermark.height, panel.height)

            // Each card: title at 10, the 110-high box, then its children in order, 6 apart, 10 inside.
            for (const card of [{ item: cover, part: "cover", names: cover_children },
                                { item: watermark, part: "watermark", names: watermark_children }]) {
                const cells = [part(card.item, card.part + "_title"), part(card.item, card.part + "_box")]
                for (const name of card.names)
                    if (expected[name])
                        cells.push(part(panel, name))
                let y = 10
                for (const cell of cells) {
                    const at = cell.mapToItem(card.item, 0, 0)
                    compare(at.x, 10, cell.objectName + " x")
                    compare(at.y, y, cell.objectName + " y")
                    compare(cell.width, card.item.width - 20, cell.objectName + " width")
                    verify(cell.height > 0, cell.objectName + " height")
                    y += cell.height + 6
                }
                compare(part(card.item, card.part + "_box").height, 110)
                verify(y - 6 + 10 <= card.item.height, card.part + " card holds its column")
            }
            // The watermark's buttons stand inside their card, whose width yields to them.
            const group = findChild(panel, "WatermarkGroup")
            if (group) {
                const row = part(group, "button_row")
                verify(group.mapToItem(watermark, 0, 0).x + row.width <= watermark.width - 10,
                       "the buttons end at " + (group.mapToItem(watermark, 0, 0).x + row.width))
            }
            // The taller card decides the panel's height: it ends 10 below its last child.
            const tallest = Math.max(part(cover, "cover_column").height, part(watermark, "watermark_column").height)
            compare(panel.implicitHeight, tallest + 20)

            // The preview fills its clip; the empty text is centred in it.
            for (const p of [{ clip: "cover_clip", preview: "CoverPreview", picture: "cover_picture",
                               empty: "CoverEmptyText" },
                             { clip: "watermark_clip", preview: "WatermarkPreview", picture: "watermark_picture",
                               empty: "WatermarkEmptyText" }]) {
                const clip = part(panel, p.clip)
                verify(clip.clip)
                compare(clip.height, 110)
                const preview = findChild(panel, p.preview)
                if (preview) {
                    const at = preview.mapToItem(clip, 0, 0)
                    compare([at.x, at.y, preview.width, preview.height], [0, 0, clip.width, 110])
                    const picture = part(preview, p.picture)
                    compare([picture.width, picture.height], [clip.width, 110])
                    compare(picture.fit, ImageView.Contain)
                    compare(picture.radius, 8)
                    compare(picture.Accessible.role, Accessible.Graphic)
                }
                const empty = findChild(panel, p.empty)
                if (empty) {
                    const at = empty.mapToItem(clip, 0, 0)
                    fuzzyCompare(at.x, (clip.width - empty.width) / 2, 0.5, p.empty + " x")
                    fuzzyCompare(at.y, (110 - empty.height) / 2, 0.5, p.empty + " y")
                    compare(empty.text, Strings.ev_no_image)
                }
            }
            no_callback_yet()
        }

        // A change of the flags swaps the children in place, without a new panel.
        function test_children_follow_the_flags() {
            Backend.set(EventsGlobal, "may_edit_event", true)
            const panel = make_panel()
            verify(findChild(panel, "WatermarkEmptyText"))
            verify(!findChild(panel, "WatermarkSaveButton"))
            const group = part(panel, "WatermarkGroup")
            const help = part(panel, "WatermarkStyleHelp")
            Backend.set(EventsGlobal, "has_watermark", true)
            settle(panel)
            verify(!findChild(panel, "WatermarkEmptyText"))
            verify(findChild(panel, "WatermarkPreview"))
            const save = part(panel, "WatermarkSaveButton")
            const card = part(panel, "watermark_card")
            const top = item => item.mapToItem(card, 0, 0).y
            compare(top(save), top(help) + help.height + 6)
            compare(top(group), top(save) + save.height + 6)
            const portrait = part(group, "portrait_button")
            const remove = part(group, "WatermarkRemoveButton")
            tryVerify(() => remove.mapToItem(group, 0, 0).x === portrait.x + portrait.width + 6, 10000,
                      "the remove button stands 6 right of the portrait button")
            Backend.set(EventsGlobal, "may_edit_event", false)
            settle(panel)
            for (const name of ["CoverNoteText", "CoverUploadButton", "WatermarkNoteText", "WatermarkStyleHelp",
                                "WatermarkSaveButton", "WatermarkGroup"])
                verify(!findChild(panel, name), name)
            verify(findChild(panel, "WatermarkOpacityRow"), "a viewer still sees the watermark's values")
            verify(!part(panel, "OpacitySlider").enabled)
            verify(!part(panel, "position_dropdown").enabled)
        }

        function make_row(slider_width) {
            const row = createTemporaryObject(row_component, host, { width: 300 })
            verify(row)
            settle(row)
            const slider = part(row, "OpacitySlider")
            row.width = 300 + slider_width - slider.width
            settle(row)
            compare(slider.width, slider_width)
            return row
        }

        function test_slider_press_data() {
            return [
                { tag: "at 107", x: 107, button: Qt.LeftButton, value: 49 },
                { tag: "at 108, a half rounds up", x: 108, button: Qt.LeftButton, value: 50 },
                { tag: "at 109", x: 109, button: Qt.LeftButton, value: 50 },
                { tag: "at the left end", x: 9, button: Qt.LeftButton, value: 0 },
                { tag: "left of the track", x: 2, button: Qt.LeftButton, value: 0 },
                { tag: "at the right end", x: 209, button: Qt.LeftButton, value: 100 },
                { tag: "right button at 108", x: 108, button: Qt.RightButton, value: 50 },
                { tag: "middle button at 30", x: 30, button: Qt.MiddleButton, value: 11 }
            ]
        }
        function test_slider_press(data) {
            Backend.set(EventsGlobal, "may_edit_event", true)
            EventsGlobal.watermark_opacity = 77
            const row = make_row(218)
            const slider = part(row, "OpacitySlider")
            mousePress(slider, data.x, 12, data.button)
            compare(EventsGlobal.watermark_opacity, data.value)
            mouseRelease(slider, data.x, 12, data.button)
            compare(EventsGlobal.watermark_opacity, data.value)
            compare(part(row, "value_text").text, data.value + " %")
            // The handle's centre and the fill's end follow the stored value.
            const handle = part(slider, "handle")
            compare(handle.x + 9, 9 + data.value / 100 * 200)
            compare(part(slider, "fill").width, handle.x + 9)
            no_callback_yet()
        }

        // A left drag follows the pointer past both ends until release; a right drag moves nothing.
        function test_slider_drag() {
            Backend.set(EventsGlobal, "may_edit_event", true)
            const row = make_row(218)
            const slider = part(row, "OpacitySlider")
            mousePress(slider, 60, 12, Qt.LeftButton)
            compare(EventsGlobal.watermark_opacity, 26)
            mouseMove(slider, 400, 40, -1, Qt.LeftButton)
            compare(EventsGlobal.watermark_opacity, 100, "past the right end, below the slider")
            mouseMove(slider, -50, -30, -1, Qt.LeftButton)
            compare(EventsGlobal.watermark_opacity, 0, "past the left end, above it")
            mouseMove(slider, 159, 12, -1, Qt.LeftButton)
            compare(EventsGlobal.watermark_opacity, 75)
            mouseRelease(slider, 159, 12, Qt.LeftButton)
            mouseMove(slider, 30, 12)
            compare(EventsGlobal.watermark_opacity, 75, "a move after release changes nothing")

            mousePress(slider, 109, 12, Qt.RightButton)
            compare(EventsGlobal.watermark_opacity, 50)
            mouseMove(slider, 180, 12, -1, Qt.RightButton)
            mouseMove(slider, 20, 12, -1, Qt.RightButton)
            compare(EventsGlobal.watermark_opacity, 50, "a right drag changes nothing")
            mouseRelease(slider, 20, 12, Qt.RightButton)
            no_callback_yet()
        }

        // The slider follows the pointer only while it may; no wheel, key or focus reaches it.
        function test_slider_ignores_data() {
            return [
                { tag: "busy", may_edit: true, busy: true, act: "press" },
                { tag: "viewer", may_edit: false, busy: false, act: "press" },
                { tag: "wheel", may_edit: true, busy: false, act: "wheel" },
                { tag: "keys", may_edit: true, busy: false, act: "keys" }
            ]
        }
        function test_slider_ignores(data) {
            Backend.set(EventsGlobal, "may_edit_event", data.may_edit)
            Backend.set(EventsGlobal, "busy", data.busy)
            EventsGlobal.watermark_opacity = 40
            const row = make_row(218)
            const slider = part(row, "OpacitySlider")
            if (data.act === "press") {
                mousePress(slider, 200, 12, Qt.LeftButton)
                mouseMove(slider, 150, 12, -1, Qt.LeftButton)
                mouseRelease(slider, 150, 12, Qt.LeftButton)
            } else if (data.act === "wheel") {
                mouseWheel(slider, 100, 12, 0, -120)
                mouseWheel(slider, 100, 12, 0, 120)
            } else {
                slider.forceActiveFocus()
                for (const key of [Qt.Key_Right, Qt.Key_Left, Qt.Key_End, Qt.Key_Home, Qt.Key_PageUp])
                    keyClick(key)
            }
            compare(EventsGlobal.watermark_opacity, 40)
            verify(!slider.activeFocusOnTab)
            const colour = data.may_edit && !data.busy ? Theme.accent : Theme.text_muted
            compare(part(slider, "handle").color, colour)
            compare(part(slider, "fill").color, colour)
        }

        function choose_position(panel, row) {
            const dropdown = part(panel, "position_dropdown")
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

        // The drop-down shows the index, sets it on a pick, keeps it over a language change, sends nothing.
        function test_position() {
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "has_watermark", true)
            EventsGlobal.watermark_position_index = 2
            const panel = make_panel()
            const dropdown = part(panel, "position_dropdown")
            compare(dropdown.currentText, "Top right")
            choose_position(panel, 3)
            compare(EventsGlobal.watermark_position_index, 3)
            compare(dropdown.currentText, "Top left")
            EventsGlobal.watermark_position_index = 4
            compare(dropdown.currentText, "Center")
            TestLanguage.use("vi")
            settle(panel)
            compare(dropdown.currentIndex, 4)
            compare(dropdown.currentText, Strings.wm_pos_c)
            verify(dropdown.currentText !== "Center")
            compare(part(panel, "save_button").text, Strings.ev_wm_save)
            no_callback_yet()
            // Apply sends what stands, once.
            mouseClick(part(panel, "save_button"))
            compare(Calls.count("save_watermark_settings"), 1)
        }

        function test_guards_data() {
            const buttons = [
                { name: "upload_button", callback: "pick_event_image" },
                { name: "landscape_button", callback: "pick_event_image" },
                { name: "portrait_button", callback: "pick_event_image" },
                { name: "WatermarkRemoveButton", callback: "remove_watermark" },
                { name: "save_button", callback: "save_watermark_settings" }
            ]
            const rows = []
            for (const b of buttons)
                for (const busy of [false, true])
                    rows.push({ tag: b.name + (busy ? " while busy" : ""), name: b.name, callback: b.callback,
                                busy: busy })
            return rows
        }
        // A click and the accessible action each call once while idle, and nothing while busy.
        function test_guards(data) {
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "has_watermark", true)
            Backend.set(EventsGlobal, "busy", data.busy)
            const panel = make_panel()
            const button = part(panel, data.name)
            compare(button.opacity, data.busy ? 0.5 : 1)
            const expected = data.busy ? 0 : 1
            mouseClick(button)
            compare(Calls.count(data.callback), expected, "click")
            part(button, "frame").Accessible.pressAction()
            compare(Calls.count(data.callback), 2 * expected, "accessible action")
            compare(part(button, "frame").Accessible.role, Accessible.Button)
            // Turning idle again needs no new button.
            Backend.set(EventsGlobal, "busy", false)
            Calls.reset()
            mouseClick(button)
            compare(Calls.count(data.callback), 1, "after busy")
        }

        // Each button asks for its own kind.
        function test_kinds_data() {
            return [
                { tag: "cover", name: "upload_button", callback: "pick_event_image", kind: "banner" },
                { tag: "landscape", name: "landscape_button", callback: "pick_event_image", kind: "wm-landscape" },
                { tag: "portrait", name: "portrait_button", callback: "pick_event_image", kind: "wm-portrait" },
                { tag: "remove", name: "WatermarkRemoveButton", callback: "remove_watermark", kind: "watermark" }
            ]
        }
        function test_kinds(data) {
            Backend.set(EventsGlobal, "may_edit_event", true)
            Backend.set(EventsGlobal, "has_watermark", true)
            const panel = make_panel()
            mouseClick(part(panel, data.name))
            compare(Calls.count(data.callback), 1)
            compare(CallArgs.last(data.callback), data.kind)
        }
    }
}

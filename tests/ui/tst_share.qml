import QtQuick
import QtQuick.Controls
import QtTest
import Lumaro
import Lumaro.Core

// The share panel, its link rows and QR controls, and the passcode area of the form, against
// EventsGlobal values set here: geometry and height at a width, the dash for empty values, what each
// button is gated by and what it passes.
Item {
    id: host
    width: 1100
    height: 1000

    Component {
        id: panel_component
        SharePanel {
            width: 700
        }
    }
    Component {
        id: area_component
        PasscodeArea {
            width: 588
        }
    }
    Component {
        id: detail_component
        // Its content is 700 wide: the panel's width.
        EventDetailHost {
            width: 732
            height: 980
        }
    }
    Component {
        id: form_component
        EventForm {
            width: 604
            height: 980
        }
    }

    TestCase {
        id: test_case
        name: "Share"
        when: windowShown

        function reset() {
            TestLanguage.use("en")
            Theme.mode = 1
            Backend.set(EventsGlobal, "detail_mode", "none")
            Backend.set(EventsGlobal, "detail_tab", "details")
            Backend.set(EventsGlobal, "busy", false)
            Backend.set(EventsGlobal, "may_edit_event", false)
            Backend.set(EventsGlobal, "share_code", "")
            Backend.set(EventsGlobal, "share_passcode", "")
            Backend.set(EventsGlobal, "share_short_link", "")
            Backend.set(EventsGlobal, "share_event_link", "")
            Backend.set(EventsGlobal, "qr_ready", false)
            Calls.reset()
            CallArgs.reset()
        }
        function init() { reset() }
        function cleanup() { reset() }

        function fill_values() {
            Backend.set(EventsGlobal, "share_code", "K7Q2MX")
            Backend.set(EventsGlobal, "share_passcode", "river-42")
            Backend.set(EventsGlobal, "share_short_link", "https://lumaro.example/c/K7Q2MX")
            Backend.set(EventsGlobal, "share_event_link", "https://lumaro.example/event/spring-run")
        }
        function settle(item) {
            waitForItemPolished(item)
            wait(0)
        }
        function make(component) {
            const item = createTemporaryObject(component, host)
            verify(item)
            settle(item)
            return item
        }
        function part(root, path) {
            let item = root
            for (const name of path.split("/")) {
                item = findChild(item, name)
                verify(item, path)
            }
            return item
        }
        function right_of(item) { return item.x + item.width }
        function same_colour(a, b, message) { verify(Qt.colorEqual(a, b), message + ": " + a + " is not " + b) }
        function bottom_of(item) { return item.y + item.height }
        function at_host(item) { return item.mapToItem(host, 0, 0) }

        // W 700: left column 442, code row 418, QR card from 460 to 700 (476 to 716 in the host).
        function test_geometry_at_700_data() {
            return [{ tag: "viewer", edit: false }, { tag: "editor", edit: true }]
        }
        function test_geometry_at_700(data) {
            fill_values()
            Backend.set(EventsGlobal, "may_edit_event", data.edit)
            const detail = make(detail_component)
            Backend.set(EventsGlobal, "detail_mode", "edit")
            Backend.set(EventsGlobal, "detail_tab", "share")
            const panel = part(detail, "SharePanel")
            settle(part(detail, "share_slot").parent)
            compare(panel.width, 700)
            compare(at_host(panel).x - at_host(detail).x, 16)

            const left = part(panel, "left_column")
            const card = part(panel, "qr_card")
            const row = part(panel, "code_row")
            compare(left.width, 442)
            compare(row.width, 418)
            compare(row.x, 12)
            compare(card.x, 460)
            compare(card.width, 240)
            compare(right_of(card), 700)
            compare(at_host(card).x - at_host(detail).x, 476)
            for (const name of ["code_card", "short_link_row", "event_link_row", "share_help"])
                compare(part(panel, name).width, 442, name)

            // The copy button keeps its own width; the code takes what is left of the row.
            const copy = part(panel, "copy_code_button")
            const value = part(panel, "code_value")
            compare(copy.x, value.width + 8)
            compare(copy.y, 0)
            verify(copy.height >= 34 && copy.height <= 44)
            const regen = findChild(panel, "RegenCodeButton")
            compare(!!regen, data.edit, "the regenerate button exists only for editors")
            if (data.edit) {
                compare(regen.x + part(panel, "regen_code_slot").x - right_of(copy), 8)
                compare(part(panel, "regen_code_slot").x + regen.width, 418)
                compare(value.width, 418 - copy.width - 8 - regen.width - 8)
            } else {
                compare(right_of(copy), 418)
                compare(value.width, 418 - copy.width - 8)
            }

            // The QR card: title, the white 216 frame, help and the two save buttons, 8 apart.
            const title = part(card, "qr_title")
            const frame = part(card, "qr_frame")
            const help = part(card, "qr_help")
            const png = part(card, "save_png_button")
            const svg = part(card, "save_svg_button")
            compare(title.y, 12)
            compare(frame.x, 12)
            compare(frame.y, bottom_of(title) + 8)
            compare(frame.width, 216)
            compare(frame.height, 216)
            compare(help.y, bottom_of(frame) + 8)
            compare(png.y, bottom_of(help) + 8)
            compare(svg.y, bottom_of(png) + 8)
            compare(card.height, bottom_of(svg) + 12)
            for (const b of [png, svg]) {
                compare(b.x, 12)
                compare(b.width, Math.max(b.implicitWidth, 216))
            }
        }

        // The panel's height at a width is that of its taller column, or of both while the QR card stands
        // below the left column for want of room beside it; the slot's extra height stays empty and a
        // narrower panel wraps its help texts onto more lines.
        function test_height_at_a_width_data() {
            return [
                { tag: "wide, en", width: 1400, lang: "en" },
                { tag: "700, en", width: 700, lang: "en" },
                { tag: "narrow, en", width: 560, lang: "en" },
                { tag: "700, vi", width: 700, lang: "vi" },
                { tag: "narrow, vi", width: 500, lang: "vi" },
                { tag: "smallest window, en", width: 340, lang: "en" },
                { tag: "smallest window, vi", width: 340, lang: "vi" },
            ]
        }
        function test_height_at_a_width(data) {
            fill_values()
            TestLanguage.use(data.lang)
            const panel = make(panel_component)
            panel.width = data.width
            settle(panel)
            const left = part(panel, "left_column")
            const card = part(panel, "qr_card")
            const help = part(panel, "share_help")
            const beside = data.width >= panel.beside_minimum_width
            compare(panel.stacked, !beside)
            compare(part(panel, "short_link_row").y, part(panel, "code_card").height + 14)
            compare(help.y, bottom_of(part(panel, "event_link_row")) + 14)
            if (beside) {
                compare(left.width, data.width - 258)
                compare(card.x, left.width + 18)
                compare(card.y, 0)
                compare(panel.implicitHeight, Math.max(bottom_of(help), card.height))
                compare(left.height, panel.implicitHeight)
            } else {
                compare(left.width, data.width)
                compare(card.x, 0)
                compare(card.y, bottom_of(help) + 14)
                compare(panel.implicitHeight, bottom_of(card))
            }
            compare(part(panel, "content_row").height, panel.implicitHeight)
            // Every button stands inside the panel.
            for (const name of ["copy_code_button", "regen_code_slot", "save_png_button", "save_svg_button"]) {
                const button = findChild(panel, name)
                if (button && button.visible)
                    verify(button.mapToItem(panel, 0, 0).x + button.width <= data.width, name + " inside")
            }

            // The same panel made wider never grows taller: text wraps less, the QR card is fixed.
            const height_here = panel.implicitHeight
            const card_height = card.height
            panel.width = data.width + 400
            settle(panel)
            verify(panel.implicitHeight <= height_here)
            compare(card.height, card_height)
        }

        // Wide, the QR card is the taller column: the row takes its height and the space below the
        // share help stays empty.
        function test_qr_card_sets_the_height_of_a_wide_panel() {
            fill_values()
            const panel = make(panel_component)
            const card = part(panel, "qr_card")
            const help = part(panel, "share_help")
            panel.width = 1600
            settle(panel)
            verify(card.height > bottom_of(help))
            compare(panel.implicitHeight, card.height)
            compare(part(panel, "left_column").height, card.height)
            compare(card.y, 0)
            compare(part(panel, "code_card").y, 0)
        }

        function test_host_slot_is_at_least_the_panel_height() {
            fill_values()
            const detail = make(detail_component)
            Backend.set(EventsGlobal, "detail_mode", "edit")
            Backend.set(EventsGlobal, "detail_tab", "share")
            const slot = part(detail, "share_slot")
            const panel = part(detail, "SharePanel")
            settle(slot.parent)
            verify(slot.height > panel.implicitHeight, "the host gives the panel its spare height")
            compare(panel.height, slot.height)
            compare(part(panel, "content_row").height, panel.implicitHeight)
            detail.height = 200
            settle(slot.parent)
            compare(part(panel, "content_row").height, panel.implicitHeight, "a short host does not shrink the content")
            // It scrolls the panel instead, within the slot.
            verify(slot.height < panel.implicitHeight)
            const view = part(slot, "body_view")
            compare(view.height, slot.height)
            compare(view.contentHeight, panel.implicitHeight)
            tryCompare(part(slot, "body_vertical_bar"), "policy", ScrollBar.AlwaysOn)
            Backend.set(EventsGlobal, "detail_tab", "photos")
            tryVerify(() => !findChild(detail, "SharePanel"), 10000, "the panel goes with its tab")
        }

        // Empty values show the dash, as text and as accessible label; blanks are shown as they are.
        function test_empty_values_show_a_dash_data() {
            return [
                { tag: "code", make: "panel", path: "code_value", property: "share_code" },
                { tag: "short link", make: "panel", path: "short_link_row/link_text", property: "share_short_link" },
                { tag: "event link", make: "panel", path: "event_link_row/link_text", property: "share_event_link" },
                { tag: "area code", make: "area", path: "code_value", property: "share_code" },
                { tag: "area passcode", make: "area", path: "passcode_value", property: "share_passcode" },
            ]
        }
        function test_empty_values_show_a_dash(data) {
            const root = make(data.make === "panel" ? panel_component : area_component)
            const text = part(root, data.path)
            compare(text.text, "\u2013")
            compare(text.Accessible.name, "\u2013")
            Backend.set(EventsGlobal, data.property, "  ")
            compare(text.text, "  ")
            Backend.set(EventsGlobal, data.property, "AB12")
            compare(text.text, "AB12")
            compare(text.Accessible.name, "AB12")
            Backend.set(EventsGlobal, data.property, "")
            compare(text.text, "\u2013")
        }

        // Exactly one of the QR image and the dash is in the white frame, which stays white in both themes.
        function test_qr_frame_holds_image_or_dash() {
            const panel = make(panel_component)
            const frame = part(panel, "qr_frame")
            for (const mode of [1, 2]) {
                Theme.mode = mode
                same_colour(frame.color, "#ffffff", "frame in mode " + mode)
                const dash = findChild(frame, "QrPlaceholder")
                verify(dash)
                verify(!findChild(frame, "QrImage"))
                compare(dash.text, "\u2013")
                same_colour(dash.color, "#4d6a63", "dash")
                compare(dash.x, (216 - dash.width) / 2)
                compare(dash.y, (216 - dash.height) / 2)
            }
            Backend.set(EventsGlobal, "qr_ready", true)
            const image = findChild(frame, "QrImage")
            verify(image)
            tryVerify(() => !findChild(frame, "QrPlaceholder"), 10000, "the dash is gone")
            compare(image.mapToItem(frame, 0, 0).x, 6)
            compare(image.mapToItem(frame, 0, 0).y, 6)
            compare(image.width, 204)
            compare(image.height, 204)
            compare(image.fit, ImageView.Contain)
            compare(image.Accessible.role, Accessible.Graphic)
            Backend.set(EventsGlobal, "qr_ready", false)
            verify(findChild(frame, "QrPlaceholder"))
            tryVerify(() => !findChild(frame, "QrImage"), 10000, "the image is gone")
        }

        // Every button of the panel, the rows and the area: dimmed and inert (click and accessible press)
        // while its gate is closed; when open, one press passes only its kind. Copy, open and save ignore
        // `busy`; the regenerate buttons follow it alone.
        function test_button_guards_data() {
            return [
                { tag: "copy code", make: "panel", path: "copy_code_button", gate: "share_code", closed: "",
                  call: "copy_to_clipboard(code)", ignores_busy: true },
                { tag: "regenerate code", make: "panel", path: "RegenCodeButton", gate: "busy", closed: true,
                  call: "ask_confirm(regen-code)", ignores_busy: false },
                { tag: "copy short link", make: "panel", path: "short_link_row/copy_button", gate: "share_short_link",
                  closed: "", call: "copy_to_clipboard(short)", ignores_busy: true },
                { tag: "open short link", make: "panel", path: "short_link_row/OpenLinkButton",
                  gate: "share_short_link", closed: "", call: "open_event_link(short)", ignores_busy: true },
                { tag: "copy event link", make: "panel", path: "event_link_row/copy_button", gate: "share_event_link",
                  closed: "", call: "copy_to_clipboard(event)", ignores_busy: true },
                { tag: "open event link", make: "panel", path: "event_link_row/OpenLinkButton",
                  gate: "share_event_link", closed: "", call: "open_event_link(event)", ignores_busy: true },
                { tag: "save png", make: "panel", path: "save_png_button", gate: "share_short_link", closed: "",
                  call: "save_qr_image(png)", ignores_busy: true },
                { tag: "save svg", make: "panel", path: "save_svg_button", gate: "share_short_link", closed: "",
                  call: "save_qr_image(svg)", ignores_busy: true },
                { tag: "area copy code", make: "area", path: "copy_code_button", gate: "share_code", closed: "",
                  call: "copy_to_clipboard(code)", ignores_busy: true },
                { tag: "area copy passcode", make: "area", path: "copy_passcode_button", gate: "share_passcode",
                  closed: "", call: "copy_to_clipboard(passcode)", ignores_busy: true },
                { tag: "regenerate passcode", make: "area", path: "RegenPasscodeButton", gate: "busy", closed: true,
                  call: "ask_confirm(regen-passcode)", ignores_busy: false },
            ]
        }
        function test_button_guards(data) {
            fill_values()
            Backend.set(EventsGlobal, "may_edit_event", true)
            const root = make(data.make === "panel" ? panel_component : area_component)
            const button = part(root, data.path)
            const frame = part(button, "frame")
            const open_value = EventsGlobal[data.gate]

            Backend.set(EventsGlobal, data.gate, data.closed)
            compare(button.opacity, 0.5)
            compare(part(button, "touch").cursorShape, Qt.ArrowCursor)
            mouseMove(button, button.width / 2, button.height / 2)
            same_colour(frame.color, Theme.surface, "no hover look while dimmed")
            mouseClick(button)
            frame.Accessible.pressAction()
            compare(CallArgs.list(), [], "a closed gate drops the click and the accessible press")
            compare(Calls.count("ask_confirm") + Calls.count("copy_to_clipboard") + Calls.count("open_event_link")
                    + Calls.count("save_qr_image") + Calls.count("run_confirmed_action"), 0)

            Backend.set(EventsGlobal, data.gate, open_value)
            compare(button.opacity, 1.0)
            compare(part(button, "touch").cursorShape, Qt.PointingHandCursor)
            mouseMove(button, button.width / 2 + 1, button.height / 2)
            same_colour(frame.color, Theme.surface_alt, "hover")
            mouseClick(button)
            compare(CallArgs.list(), [data.call])
            frame.Accessible.pressAction()
            compare(CallArgs.list(), [data.call, data.call])
            compare(Calls.count("run_confirmed_action"), 0, "regenerating only asks")

            if (data.ignores_busy) {
                CallArgs.reset()
                Backend.set(EventsGlobal, "busy", true)
                compare(button.opacity, 1.0)
                mouseClick(button)
                compare(CallArgs.list(), [data.call], "busy does not hold it back")
            }
        }

        // The passcode area: two cards 10 apart, the regenerate button only for editors, placed after the
        // copy button; the last button ends 10 in from the card's edge (588 wide: at 578).
        function test_passcode_area_conditions_data() {
            return [{ tag: "viewer", edit: false }, { tag: "editor", edit: true }]
        }
        function test_passcode_area_conditions(data) {
            fill_values()
            Backend.set(EventsGlobal, "may_edit_event", data.edit)
            const area = make(area_component)
            const code = part(area, "code_card")
            const pass = part(area, "passcode_card")
            compare(code.width, 588)
            compare(pass.width, 588)
            compare(pass.y, code.height + 10)
            compare(area.implicitHeight, code.height + 10 + pass.height)

            const copy_code = part(area, "copy_code_button")
            compare(code_at(copy_code, code).x + copy_code.width, 578)
            compare(part(area, "code_column").width, 588 - 20 - copy_code.width - 8)

            const copy_pass = part(area, "copy_passcode_button")
            const column = part(area, "passcode_column")
            const regen = findChild(area, "RegenPasscodeButton")
            compare(!!regen, data.edit)
            compare(code_at(copy_pass, pass).x, 10 + column.width + 8)
            if (data.edit) {
                compare(code_at(regen, pass).x, code_at(copy_pass, pass).x + copy_pass.width + 8)
                compare(code_at(regen, pass).x + regen.width, 578)
                compare(column.width, 588 - 20 - copy_pass.width - 8 - regen.width - 8)
                compare(regen.height, copy_pass.height)
            } else {
                compare(code_at(copy_pass, pass).x + copy_pass.width, 578)
            }
            // The cards are as tall as their columns need, plus 10 above and below; buttons at the top.
            for (const [card, name] of [[code, "code"], [pass, "passcode"]]) {
                const col = part(card, name + "_column")
                const help = part(card, name + "_help")
                compare(col.y, 10)
                compare(card.height, Math.max(bottom_of(help), 34) + 20, name)
                const button = part(card, "copy_" + name + "_button")
                compare(code_at(button, card).y, 10)
                compare(button.height, Math.max(34, Math.min(card.height - 20, 44)))
            }
            // The permission can change while the area is shown.
            Backend.set(EventsGlobal, "may_edit_event", !data.edit)
            tryVerify(() => !!findChild(area, "RegenPasscodeButton") === !data.edit, 10000)
            settle(area)
            compare(code_at(copy_pass, pass).x + copy_pass.width + (data.edit ? 0 : 8
                    + findChild(area, "RegenPasscodeButton").width), 578)
        }
        function code_at(item, card) { return item.mapToItem(card, 0, 0) }

        // A narrower form wraps the help texts and so makes the cards taller.
        function test_passcode_area_in_the_form() {
            fill_values()
            const form = make(form_component)
            Backend.set(EventsGlobal, "detail_mode", "edit")
            const area = part(form, "PasscodeArea")
            settle(part(form, "form_column"))
            compare(area.width, part(form, "form_column").width)
            compare(area.height, area.implicitHeight)
            const height_wide = area.implicitHeight
            form.width = 360
            settle(part(form, "form_column"))
            verify(area.implicitHeight > height_wide, "help texts wrap onto more lines")
            compare(area.height, area.implicitHeight)
            Backend.set(EventsGlobal, "detail_mode", "new")
            tryVerify(() => !findChild(form, "PasscodeArea"), 10000, "the area goes with the mode")
        }
    }
}

import QtQuick
import QtTest
import Lumaro
import Lumaro.Core

// The open event's screens in the whole window, from its minimum size up and in both languages: every
// control of every sub-tab lies inside the detail card and the window once its body is scrolled to it.
TestCase {
    id: test_case
    name: "EventsSizes"
    when: windowShown
    width: 400
    height: 300

    Component {
        id: window_component
        MainWindow {}
    }

    function reset() {
        TestLanguage.use("en")
        Backend.set(App, "screen", "login")
        Backend.set(EventsGlobal, "main_tab", "upload")
        Backend.set(EventsGlobal, "detail_mode", "none")
        Backend.set(EventsGlobal, "detail_tab", "details")
        Backend.set(EventsGlobal, "busy", false)
        Backend.set(EventsGlobal, "may_edit_event", false)
        Backend.set(EventsGlobal, "may_delete_event", false)
        Backend.set(EventsGlobal, "open_event_title", "")
        Backend.set(EventsGlobal, "share_code", "")
        Backend.set(EventsGlobal, "share_passcode", "")
        Backend.set(EventsGlobal, "share_short_link", "")
        Backend.set(EventsGlobal, "share_event_link", "")
        Backend.set(EventsGlobal, "has_cover", false)
        Backend.set(EventsGlobal, "has_watermark", false)
        Backend.set(EventsGlobal, "photos_has_more", false)
        Backend.set(EventsGlobal, "photo_summary", "")
        EventsGlobal.form_description = ""
        TestPhotos.fill(0)
        Calls.reset()
    }
    function init() { reset() }
    function cleanup() { reset() }

    function open_event(mode, tab) {
        Backend.set(App, "screen", "app")
        Backend.set(EventsGlobal, "main_tab", "events")
        Backend.set(EventsGlobal, "may_edit_event", true)
        Backend.set(EventsGlobal, "may_delete_event", true)
        Backend.set(EventsGlobal, "open_event_title", "Spring Run 2026")
        Backend.set(EventsGlobal, "share_code", "K7Q2MX")
        Backend.set(EventsGlobal, "share_passcode", "river-42")
        Backend.set(EventsGlobal, "share_short_link", "https://lumaro.example/c/K7Q2MX")
        Backend.set(EventsGlobal, "share_event_link", "https://lumaro.example/event/spring-run-2026")
        Backend.set(EventsGlobal, "has_watermark", true)
        Backend.set(EventsGlobal, "photos_has_more", true)
        Backend.set(EventsGlobal, "photo_summary",
                    Strings.ph_summary.replace("{0}", "24").replace("{1}", "120").replace("{2}", "3"))
        TestPhotos.fill(4)
        Backend.set(EventsGlobal, "detail_mode", mode)
        Backend.set(EventsGlobal, "detail_tab", tab)
    }
    function make_window(size) {
        const window = createTemporaryObject(window_component, test_case,
                                             { width: size[0], height: size[1], visible: true })
        verify(window)
        tryCompare(window.contentItem, "width", size[0])
        tryCompare(window.contentItem, "height", size[1])
        return window
    }
    function settle(item) {
        waitForItemPolished(item)
        wait(0)
    }

    function is_scroller(item) {
        return item.contentItem !== undefined && item.contentY !== undefined && item.visibleArea !== undefined
    }
    // Buttons, fields, drop-downs, sliders and tabs, by what they take or what they are called.
    function is_control(item) {
        if (item.activeFocusOnTab)
            return true
        return /(_button|Button|_input|_dropdown|_tab|Slider)$/.test(item.objectName)
    }
    function shown(item) {
        for (let at = item; at; at = at.parent)
            if (!at.visible || at.opacity === 0)
                return false
        return true
    }
    function collect(item, found) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            if (is_control(child) && child.width > 0 && child.height > 0)
                found.push(child)
            collect(child, found)
        }
        return found
    }
    function scrollers_of(item, top) {
        const found = []
        for (let at = item.parent; at && at !== top; at = at.parent)
            if (is_scroller(at))
                found.push(at)
        return found
    }
    // Scrolls each body around the control, innermost first, as far as its content allows.
    function bring_into_view(control, scrollers) {
        for (const view of scrollers) {
            const r = control.mapToItem(view.contentItem, 0, 0)
            let y = view.contentY
            if (r.y + control.height > y + view.height)
                y = r.y + control.height - view.height
            if (r.y < y)
                y = r.y
            view.contentY = Math.max(0, Math.min(y, view.contentHeight - view.height))
            let x = view.contentX
            if (r.x + control.width > x + view.width)
                x = r.x + control.width - view.width
            if (r.x < x)
                x = r.x
            view.contentX = Math.max(0, Math.min(x, view.contentWidth - view.width))
        }
    }
    function rect_in(item, root) {
        const p = item.mapToItem(root, 0, 0)
        return { x: p.x, y: p.y, right: p.x + item.width, bottom: p.y + item.height }
    }
    function inside(inner, outer) {
        const slack = 0.5
        return inner.x >= outer.x - slack && inner.y >= outer.y - slack && inner.right <= outer.right + slack
               && inner.bottom <= outer.bottom + slack
    }
    function describe(r) {
        return "(" + Math.round(r.x) + "," + Math.round(r.y) + ")-(" + Math.round(r.right) + ","
               + Math.round(r.bottom) + ")"
    }
    function name_of(item) {
        let path = []
        for (let at = item; at && path.length < 4; at = at.parent)
            path.unshift(at.objectName || "?")
        return path.join("/")
    }

    function test_controls_inside_card_data() {
        const rows = []
        for (const size of [[760, 560], [900, 700], [1400, 900]])
            for (const lang of ["en", "vi"])
                for (const body of [["edit", "details"], ["new", "details"], ["edit", "photos"], ["edit", "share"]])
                    rows.push({ tag: size[0] + "x" + size[1] + " " + lang + " " + body[0] + " " + body[1],
                                size: size, lang: lang, mode: body[0], tab: body[1] })
        return rows
    }
    function test_controls_inside_card(data) {
        TestLanguage.use(data.lang)
        const window = make_window(data.size)
        open_event(data.mode, data.tab)
        const root = window.contentItem
        settle(root)
        const card = findChild(root, "detail_card")
        verify(card)
        settle(card)
        tryVerify(() => findChild(card, data.tab === "share" ? "SharePanel"
                                        : data.tab === "photos" ? "PhotosPanel" : "EventForm") !== null)
        settle(card)
        const window_rect = { x: 0, y: 0, right: data.size[0], bottom: data.size[1] }
        // The card's border is part of the card: controls stay within it.
        const card_outer = rect_in(card, root)
        const card_rect = { x: card_outer.x + 1, y: card_outer.y + 1, right: card_outer.right - 1,
                            bottom: card_outer.bottom - 1 }
        const controls = collect(card, [])
        verify(controls.length > 5, "controls found: " + controls.length)
        for (const control of controls) {
            const scrollers = scrollers_of(control, card)
            bring_into_view(control, scrollers)
            settle(card)
            const r = rect_in(control, root)
            const where = name_of(control) + " at " + describe(r)
            verify(inside(r, window_rect), where + " lies inside the window")
            verify(inside(r, card_rect), where + " lies inside the card " + describe(card_rect))
            for (const view of scrollers)
                verify(inside(r, rect_in(view, root)), where + " shows in " + name_of(view) + " "
                       + describe(rect_in(view, root)))
        }
        if (data.tab === "photos") {
            const summary = findChild(card, "summary_text")
            verify(!summary.truncated, "the summary shows whole: " + summary.text)
        }
    }
}

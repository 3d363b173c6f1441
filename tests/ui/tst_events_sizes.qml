import QtQuick
import QtQuick.Controls
import QtTest
import Lumaro
import Lumaro.Core

// The window from its minimum size up and in both languages: every control of every sub-tab of an open
// event lies inside the detail card and the window, clear of every scroll bar, once its body is scrolled
// to it; a long user name leaves the header's buttons inside the window; the sign-in page scrolls to
// its last control when it does not fit.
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
        Backend.set(App, "account_text", "")
        Backend.set(App, "login_message", "")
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
    function is_scroll_bar(item) {
        return item.orientation !== undefined && item.policy !== undefined && item.position !== undefined
               && item.size !== undefined
    }
    // The scroll bars drawn in the window: those always on (the ones this window shows).
    function scroll_bars(item, found) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible)
                continue
            if (is_scroll_bar(child)) {
                if (child.policy === ScrollBar.AlwaysOn && child.width > 0 && child.height > 0)
                    found.push(child)
            } else {
                scroll_bars(child, found)
            }
        }
        return found
    }
    // What a body shows clear of the bars drawn over it: its width less a vertical bar over its right
    // edge, its height less a horizontal bar over its bottom edge.
    function clear_size(view, bars) {
        let width = view.width
        let height = view.height
        const area = rect_in(view, view)
        for (const bar of bars) {
            const b = rect_in(bar, view)
            if (!overlap(b, area))
                continue
            if (bar.orientation === Qt.Vertical)
                width = Math.min(width, b.x)
            else
                height = Math.min(height, b.y)
        }
        return { width: width, height: height }
    }
    // Scrolls each body around the control, innermost first, as far as its content allows, so that no
    // bar of the body covers it where it can be scrolled clear.
    function bring_into_view(control, scrollers, bars) {
        for (const view of scrollers) {
            const room = clear_size(view, bars || [])
            const r = control.mapToItem(view.contentItem, 0, 0)
            let y = view.contentY
            if (r.y + control.height > y + room.height)
                y = r.y + control.height - room.height
            if (r.y < y)
                y = r.y
            view.contentY = Math.max(0, Math.min(y, view.contentHeight - view.height))
            let x = view.contentX
            if (r.x + control.width > x + room.width)
                x = r.x + control.width - room.width
            if (r.x < x)
                x = r.x
            view.contentX = Math.max(0, Math.min(x, view.contentWidth - view.width))
        }
    }
    function rect_in(item, root) {
        const p = item.mapToItem(root, 0, 0)
        return { x: p.x, y: p.y, right: p.x + item.width, bottom: p.y + item.height }
    }
    // Whether two rectangles share more than a hair's width.
    function overlap(a, b) {
        const slack = 0.5
        return a.x < b.right - slack && b.x < a.right - slack && a.y < b.bottom - slack && b.y < a.bottom - slack
    }
    // The part of a control that shows: its rectangle cut by every clipping body it lies in.
    function visible_rect(control, root) {
        let r = rect_in(control, root)
        for (let at = control.parent; at && at !== root; at = at.parent) {
            if (!at.clip)
                continue
            const c = rect_in(at, root)
            r = { x: Math.max(r.x, c.x), y: Math.max(r.y, c.y), right: Math.min(r.right, c.right),
                  bottom: Math.min(r.bottom, c.bottom) }
        }
        return r
    }
    // Every control clear of every scroll bar in the window.
    function verify_clear_of_bars(control, root, bars) {
        const r = visible_rect(control, root)
        if (r.right <= r.x || r.bottom <= r.y)
            return
        for (const bar of bars)
            verify(!overlap(r, rect_in(bar, root)), name_of(control) + " at " + describe(r) + " lies under "
                   + name_of(bar) + " at " + describe(rect_in(bar, root)))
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
            bring_into_view(control, scrollers, scroll_bars(root, []))
            settle(card)
            verify_clear_of_bars(control, root, scroll_bars(root, []))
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

    // A user name as long as the field takes in: the account line gives way, the buttons stay whole.
    function test_long_user_name_keeps_header_buttons_inside_data() {
        const rows = []
        for (const size of [[760, 560], [900, 700], [1400, 900]])
            for (const lang of ["en", "vi"])
                rows.push({ tag: size[0] + "x" + size[1] + " " + lang, size: size, lang: lang })
        return rows
    }
    function test_long_user_name_keeps_header_buttons_inside(data) {
        TestLanguage.use(data.lang)
        const name = "marathon.photographer.of.the.riverside.club@example.org"
        compare(name.length, 55)
        Backend.set(App, "account_text", name)
        Backend.set(App, "screen", "app")
        const window = make_window(data.size)
        const root = window.contentItem
        tryVerify(() => findChild(root, "signout_button") !== null)
        const header = findChild(root, "header_bar")
        settle(header)
        const window_rect = { x: 0, y: 0, right: data.size[0], bottom: data.size[1] }
        const line = findChild(header, "account_line")
        for (const name of ["tab_upload_button", "tab_events_button", "settings_button", "signout_button"]) {
            const button = findChild(header, name)
            const r = rect_in(button, root)
            verify(inside(r, window_rect), name + " at " + describe(r) + " lies inside the window")
            verify(button.width >= button.implicitWidth - 0.5, name + " shows its whole label")
            verify(!overlap(r, rect_in(line, root)), name + " is clear of the account line")
        }
        verify(inside(rect_in(line, root), window_rect), "the account line lies inside the window")
        if (data.size[0] < 1400)
            verify(line.truncated, "the account line is cut with an ellipsis")
    }

    // The sign-in page with the server field open and an error, in a window too low for it: the page
    // scrolls, and each control can be brought whole into the window.
    function test_sign_in_page_scrolls_when_low_data() {
        const rows = []
        for (const size of [[760, 560], [900, 700]])
            for (const lang of ["en", "vi"])
                rows.push({ tag: size[0] + "x" + size[1] + " " + lang, size: size, lang: lang })
        return rows
    }
    function test_sign_in_page_scrolls_when_low(data) {
        TestLanguage.use(data.lang)
        // An error as long as the service's own: two lines in the card.
        Backend.set(App, "login_message", "Could not reach the server: connection refused. Check the server "
                                          + "address and your connection, then try again.")
        const window = make_window(data.size)
        const root = window.contentItem
        tryVerify(() => findChild(root, "SignInPage") !== null)
        const page = findChild(root, "SignInPage")
        page.advanced_open = true
        tryVerify(() => findChild(page, "server_input") !== null)
        settle(page)
        const window_rect = { x: 0, y: 0, right: data.size[0], bottom: data.size[1] }
        const controls = collect(page, [])
        verify(controls.length >= 6, "controls found: " + controls.length)
        for (const name of ["language_link", "signin_button", "server_input"])
            verify(controls.indexOf(findChild(page, name)) >= 0, name + " is among the controls")
        for (const control of controls) {
            // The page's height follows the layout of its texts: the control is brought again until the
            // page has grown to hold it.
            tryVerify(() => {
                bring_into_view(control, scrollers_of(control, root), scroll_bars(root, []))
                return inside(rect_in(control, root), window_rect)
            }, 5000, name_of(control) + " can be brought into the window")
            settle(page)
            const r = rect_in(control, root)
            verify(inside(r, window_rect), name_of(control) + " at " + describe(r) + " lies inside the window")
            verify_clear_of_bars(control, root, scroll_bars(root, []))
        }
        // Tab brings the last control into view from the top of the page.
        const view = findChild(page, "body_view")
        view.contentY = 0
        const link = findChild(page, "language_link")
        link.forceActiveFocus(Qt.TabFocusReason)
        tryVerify(() => inside(rect_in(link, root), window_rect), 5000, "the focused language switch is in view")
    }
}

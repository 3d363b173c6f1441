import QtQuick
import QtTest
import Lumaro
import Lumaro.Core

// Every control that Tab reaches shows its focus, in both themes: the focused border stands out at 3:1
// or more from the control's own fill, and what the focus shows outermost from what lies around it.
TestCase {
    id: test_case
    name: "FocusVisible"
    when: windowShown
    width: 400
    height: 300

    Component {
        id: window_component
        MainWindow {}
    }

    function reset() {
        TestLanguage.use("en")
        App.settings_open = false
        EventsGlobal.delete_dialog_open = false
        EventsGlobal.confirm_open = false
        Backend.set(App, "screen", "login")
        Backend.set(App, "account_text", "")
        Backend.set(App, "login_message", "")
        Backend.set(App, "queue_has_failed", false)
        Backend.set(EventsGlobal, "main_tab", "upload")
        Backend.set(EventsGlobal, "detail_mode", "none")
        Backend.set(EventsGlobal, "detail_tab", "details")
        Backend.set(EventsGlobal, "may_create_events", false)
        Backend.set(EventsGlobal, "may_edit_event", false)
        Backend.set(EventsGlobal, "may_delete_event", false)
        Backend.set(EventsGlobal, "share_code", "")
        Backend.set(EventsGlobal, "share_passcode", "")
        Backend.set(EventsGlobal, "share_short_link", "")
        Backend.set(EventsGlobal, "share_event_link", "")
        Backend.set(EventsGlobal, "has_watermark", false)
        Backend.set(EventsGlobal, "photos_has_more", false)
        Backend.set(EventsGlobal, "selected_photo_count", 0)
        TestPhotos.fill(0)
        Calls.reset()
        CallArgs.reset()
    }
    function init() { reset() }
    function cleanup() { reset() }

    // sRGB relative luminance and the contrast ratio of two opaque colours.
    function luminance(c) {
        const lin = v => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b)
    }
    function contrast(a, b) {
        const la = luminance(a)
        const lb = luminance(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }
    // `top` drawn over the opaque `under`.
    function over(top, under) {
        const a = top.a
        return Qt.rgba(top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a), top.b * a + under.b * (1 - a), 1)
    }
    function is_rectangle(item) {
        return item.border !== undefined && item.radius !== undefined && item.color !== undefined
    }
    // The colour behind an item: the window's, then every filled rectangle it lies in, outermost first.
    function behind(item, window) {
        const layers = []
        for (let at = item.parent; at; at = at.parent)
            if (is_rectangle(at))
                layers.unshift(at.color)
        let colour = Qt.rgba(window.color.r, window.color.g, window.color.b, 1)
        for (const layer of layers)
            colour = over(layer, colour)
        return colour
    }
    // The framed part of a control: its "frame" child, itself when framed, else the frame it lies in
    // (a field's text input).
    function frame_of(control) {
        if (is_rectangle(control))
            return control
        const named = findChild(control, "frame")
        if (named)
            return named
        for (let at = control.parent; at; at = at.parent)
            if (is_rectangle(at))
                return at
        return null
    }
    function name_of(item) {
        let path = []
        for (let at = item; at && path.length < 3; at = at.parent)
            path.unshift(at.objectName || "?")
        return path.join("/")
    }
    function shown(item) {
        for (let at = item; at; at = at.parent)
            if (!at.visible || at.opacity === 0)
                return false
        return true
    }
    function focusable(item, found) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible || !child.enabled)
                continue
            if (child.activeFocusOnTab && child.width > 0 && child.height > 0)
                found.push(child)
            focusable(child, found)
        }
        return found
    }

    function open_event(mode, tab) {
        Backend.set(App, "screen", "app")
        Backend.set(EventsGlobal, "main_tab", "events")
        Backend.set(EventsGlobal, "may_create_events", true)
        Backend.set(EventsGlobal, "may_edit_event", true)
        Backend.set(EventsGlobal, "may_delete_event", true)
        Backend.set(EventsGlobal, "share_code", "K7Q2MX")
        Backend.set(EventsGlobal, "share_passcode", "river-42")
        Backend.set(EventsGlobal, "share_short_link", "https://lumaro.example/c/K7Q2MX")
        Backend.set(EventsGlobal, "share_event_link", "https://lumaro.example/event/spring-run")
        Backend.set(EventsGlobal, "has_watermark", true)
        Backend.set(EventsGlobal, "photos_has_more", true)
        Backend.set(EventsGlobal, "selected_photo_count", 1)
        TestPhotos.fill(4)
        Backend.set(EventsGlobal, "detail_mode", mode)
        Backend.set(EventsGlobal, "detail_tab", tab)
    }

    // Each screen, and the part of the window whose controls it shows.
    readonly property var screens: [
        { tag: "sign-in", within: "SignInPage", show: window => {
            findChild(window.contentItem, "SignInPage").advanced_open = true
        } },
        { tag: "upload tab", within: "SignedInPage", show: () => {
            Backend.set(App, "screen", "app")
            Backend.set(App, "account_text", "ana@runclub")
            Backend.set(App, "queue_has_failed", true)
        } },
        { tag: "events new", within: "SignedInPage", show: () => open_event("new", "details") },
        { tag: "events details", within: "SignedInPage", show: () => open_event("edit", "details") },
        { tag: "events photos", within: "SignedInPage", show: () => open_event("edit", "photos") },
        { tag: "events share", within: "SignedInPage", show: () => open_event("edit", "share") },
        { tag: "settings", within: "SettingsDialog", show: () => {
            Backend.set(App, "screen", "app")
            App.settings_parallel = 3
            App.settings_open = true
        } },
        { tag: "confirmation", within: "ConfirmDialog", show: () => {
            Backend.set(App, "screen", "app")
            Backend.set(EventsGlobal, "confirm_button", "Regenerate")
            EventsGlobal.confirm_open = true
        } },
        { tag: "delete event", within: "DeleteEventDialog", show: () => {
            open_event("edit", "details")
            EventsGlobal.delete_dialog_open = true
        } },
    ]

    function test_focus_shows_in_both_themes_data() {
        const rows = []
        for (const mode of [1, 2])
            for (let i = 0; i < screens.length; ++i)
                rows.push({ tag: screens[i].tag + (mode === 1 ? " dark" : " light"), mode: mode, screen: i })
        return rows
    }
    function test_focus_shows_in_both_themes(data) {
        Theme.mode = data.mode
        const window = createTemporaryObject(window_component, test_case,
                                             { width: 1040, height: 900, visible: true })
        verify(window)
        const screen = screens[data.screen]
        screen.show(window)
        tryVerify(() => findChild(window.contentItem, screen.within) !== null)
        const root = findChild(window.contentItem, screen.within)
        waitForItemPolished(root)
        tryVerify(() => focusable(root, []).length > 0)
        const controls = focusable(root, [])
        for (const control of controls) {
            if (!shown(control))
                continue
            const frame = frame_of(control)
            const where = name_of(control)
            verify(frame, where + " has a frame")
            const ring = findChild(control, "focus_ring")
            if (control.activeFocus) {
                const other = controls.find(c => c !== control)
                other.forceActiveFocus(Qt.TabFocusReason)
                tryVerify(() => !control.activeFocus)
            }
            const rest = { colour: Qt.color(frame.border.color), width: frame.border.width }
            control.forceActiveFocus(Qt.TabFocusReason)
            tryVerify(() => control.activeFocus, 5000, where + " takes the focus")
            const around = behind(frame, window)
            const fill = over(frame.color, around)
            const border = Qt.rgba(frame.border.color.r, frame.border.color.g, frame.border.color.b, 1)
            const ring_shown = ring !== null && ring.visible
            verify(frame.border.width >= 2, where + " draws a focused border 2 wide or more")
            verify(ring_shown || !Qt.colorEqual(border, rest.colour) || frame.border.width !== rest.width,
                   where + " looks different while focused")
            const inner = contrast(border, fill)
            verify(inner >= 3, where + ": focused border " + border + " on its fill " + fill + " is "
                   + inner.toFixed(2) + ":1")
            const outermost = ring_shown ? Qt.rgba(ring.border.color.r, ring.border.color.g, ring.border.color.b, 1)
                                         : border
            const outer = contrast(outermost, around)
            verify(outer >= 3, where + ": focus " + outermost + " beside " + around + " is " + outer.toFixed(2)
                   + ":1")
        }
    }

    // Tab to the opener, press it, let the handler open the dialog, close it: the opener has the focus
    // again, and the next Tab goes on from it.
    function test_focus_returns_to_the_opener_data() {
        return [
            { tag: "settings", opener: "settings_button", call: "open_settings",
              show: () => Backend.set(App, "screen", "app"),
              open: on => { App.settings_open = on }, dialog: "SettingsDialog" },
            { tag: "confirmation", opener: "RegenCodeButton", call: "ask_confirm",
              show: () => open_event("edit", "share"),
              open: on => { EventsGlobal.confirm_open = on }, dialog: "ConfirmDialog" },
            { tag: "delete event", opener: "DeleteEventButton", call: "open_delete_dialog",
              show: () => open_event("edit", "details"),
              open: on => { EventsGlobal.delete_dialog_open = on }, dialog: "DeleteEventDialog" },
        ]
    }
    function test_focus_returns_to_the_opener(data) {
        const window = createTemporaryObject(window_component, test_case,
                                             { width: 1040, height: 900, visible: true })
        verify(window)
        window.requestActivate()
        tryVerify(() => window.active)
        data.show()
        tryVerify(() => findChild(window.contentItem, data.opener) !== null)
        const opener = findChild(window.contentItem, data.opener)
        opener.forceActiveFocus(Qt.TabFocusReason)
        tryVerify(() => opener.activeFocus)
        keyClick(Qt.Key_Space)
        tryVerify(() => Calls.count(data.call) === 1, 5000, data.call + " asked for")
        data.open(true)
        tryVerify(() => findChild(window.contentItem, data.dialog) !== null)
        const dialog = findChild(window.contentItem, data.dialog)
        tryVerify(() => {
            for (let at = window.activeFocusItem; at; at = at.parent)
                if (at === dialog)
                    return true
            return false
        }, 5000, "the dialog takes the focus")
        data.open(false)
        tryVerify(() => opener.activeFocus, 5000, data.opener + " has the focus again")
    }
}

import QtQuick
import QtTest
import Lumaro
import Lumaro.Core

// The sign-in page: focus, the fields' links with App, Return, the busy guard and the two actions.
TestCase {
    id: testCase
    name: "SignIn"
    when: windowShown
    width: 800
    height: 760

    Component {
        id: pageComponent
        SignInPage { width: 800; height: 760 }
    }

    function resetWindowObjects() {
        App.login_username = ""
        App.login_password = ""
        App.login_server = ""
        Backend.set(App, "login_message", "")
        Backend.set(App, "signing_in", false)
        Calls.reset()
    }

    function init() { resetWindowObjects() }
    function cleanup() { resetWindowObjects() }

    function makePage() {
        // TestCase itself is invisible: the page goes straight into the test window.
        const page = createTemporaryObject(pageComponent, testCase.Window.contentItem)
        verify(page !== null)
        settle(page)
        return page
    }
    // The form's layout places its cells when the window polishes.
    function settle(page) {
        const form = child(page, "signin_button").parent
        tryVerify(function () { return !isPolishScheduled(form) }, 10000)
    }
    function child(page, name) {
        const item = findChild(page, name)
        verify(item !== null, name + " exists")
        return item
    }

    // The logo is decoded no larger than it is shown, and its place is the same before and after it
    // has arrived.
    function test_logo_is_decoded_at_its_shown_size() {
        const page = createTemporaryObject(pageComponent, testCase.Window.contentItem)
        const logo = child(page, "logo")
        const heightBefore = logo.height
        tryCompare(logo, "status", Image.Ready, 10000)
        verify(heightBefore > 0)
        compare(logo.height, heightBefore)
        verify(logo.implicitWidth <= Math.ceil(logo.width * Screen.devicePixelRatio),
               "decoded " + logo.implicitWidth + " px wide, shown " + logo.width)
    }

    function test_initial_focus_data() {
        return [
            { tag: "no user name", user: "", focused: "username_field", other: "password_field" },
            { tag: "remembered user name", user: "ana", focused: "password_field", other: "username_field" },
        ]
    }
    function test_initial_focus(data) {
        App.login_username = data.user
        const page = makePage()
        tryVerify(function () { return child(page, data.focused).fieldFocused }, 10000)
        verify(!child(page, data.other).fieldFocused)
    }

    // The one of these controls that has the keyboard focus.
    function focusOwner(page, names) {
        for (const name of names) {
            const item = child(page, name)
            if (item.fieldFocused !== undefined ? item.fieldFocused : item.activeFocus)
                return name
        }
        return "none"
    }

    function test_tab_moves_through_the_form_data() {
        return [
            { tag: "server field closed", open: false,
              chain: ["username_field", "password_field", "advanced_toggle", "signin_button", "language_link"] },
            { tag: "server field open", open: true,
              chain: ["username_field", "password_field", "advanced_toggle", "server_input", "signin_button",
                      "language_link"] },
        ]
    }
    function test_tab_moves_through_the_form(data) {
        const page = makePage()
        page.advanced_open = data.open
        settle(page)
        const first = child(page, "username_field")
        tryVerify(function () { return first.fieldFocused }, 10000)
        const n = data.chain.length
        for (let i = 1; i <= n; ++i) {
            keyClick(Qt.Key_Tab)
            compare(focusOwner(page, data.chain), data.chain[i % n], "Tab step " + i)
        }
        for (let i = 1; i <= n; ++i) {
            keyClick(Qt.Key_Tab, Qt.ShiftModifier)
            compare(focusOwner(page, data.chain), data.chain[(n - i) % n], "Shift+Tab step " + i)
        }
        compare(App.login_username, "", "Tab types nothing")
        compare(Calls.count("sign_in"), 0)
    }

    function test_space_on_a_focused_button_presses_it() {
        const page = makePage()
        const toggle = child(page, "advanced_toggle")
        toggle.forceActiveFocus()
        keyClick(Qt.Key_Space)
        verify(page.advanced_open)
        child(page, "signin_button").forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(Calls.count("sign_in"), 1)
    }

    // The card's shadow fades out below it over the blur's reach instead of stopping at a hard edge.
    function test_card_shadow_is_soft() {
        const page = makePage()
        const card = child(page, "signin_card")
        waitForRendering(page)
        const image = grabImage(page)
        const x = Math.round(card.mapToItem(page, card.width / 2, 0).x)
        const bottom = Math.round(card.mapToItem(page, 0, card.height).y)
        const background = Theme.background
        // How much darker than the background the page is at a distance below the card.
        const shade = d => background.g - image.pixel(x, bottom + d).g
        const steps = [2, 6, 12, 20, 28]
        for (let i = 0; i < steps.length; ++i)
            verify(shade(steps[i]) > 0, "shadow at " + steps[i] + " px below the card")
        for (let i = 1; i < steps.length; ++i)
            verify(shade(steps[i]) < shade(steps[i - 1]), "fading at " + steps[i] + " px")
        compare(shade(60), 0, "no shadow beyond the blur")
    }

    // Beside the card the shadow is the same on every line of its straight part, on both sides: the
    // side edges, drawn in short runs, leave no seam between them.
    function test_card_shadow_sides_are_even() {
        const page = makePage()
        const card = child(page, "signin_card")
        waitForRendering(page)
        const image = grabImage(page)
        const top_left = card.mapToItem(page, 0, 0)
        const left = Math.round(top_left.x)
        const right = Math.round(top_left.x + card.width)
        const top = Math.round(top_left.y)
        const background = Theme.background
        const shade = (x, y) => background.g - image.pixel(x, y).g
        verify(card.height > 300, "a card tall enough for several runs")
        for (const d of [3, 12]) {
            const expected = shade(left - 1 - d, top + card.height / 2)
            verify(expected > 0, "shadow " + d + " px beside the card")
            for (let y = top + 70; y < top + card.height - 70; ++y) {
                compare(shade(left - 1 - d, y), expected, "left, " + d + " px out, line " + y)
                compare(shade(right + d, y), expected, "right, " + d + " px out, line " + y)
            }
        }
    }

    function test_fields_are_linked_both_ways_data() {
        return [
            { tag: "user name", field: "username_field", prop: "login_username" },
            { tag: "password", field: "password_field", prop: "login_password" },
            { tag: "server", field: "server_input", prop: "login_server" },
        ]
    }
    function test_fields_are_linked_both_ways(data) {
        App[data.prop] = "before"
        const page = makePage()
        page.advanced_open = true
        const field = child(page, data.field)
        compare(field.text, "before", "App's value shows at creation")
        field.focusField()
        tryVerify(function () { return field.fieldFocused }, 10000)
        keyClick(Qt.Key_End)
        keySequence("x")
        keyClick(Qt.Key_Y)
        compare(App[data.prop], "beforexy", "every keystroke reaches App")
        App[data.prop] = "later"
        compare(field.text, "later", "App's changes still show after typing")
        keyClick(Qt.Key_Backspace)
        compare(App[data.prop], "late")
    }

    function test_return_in_user_name_moves_to_password() {
        const page = makePage()
        const user = child(page, "username_field")
        tryVerify(function () { return user.fieldFocused }, 10000)
        keyClick(Qt.Key_Return)
        tryVerify(function () { return child(page, "password_field").fieldFocused }, 10000)
        compare(Calls.count("sign_in"), 0, "Return in the user name does not sign in")
    }

    function test_return_in_password_signs_in() {
        const page = makePage()
        const password = child(page, "password_field")
        password.focusField()
        tryVerify(function () { return password.fieldFocused }, 10000)
        keyClick(Qt.Key_Return)
        compare(Calls.count("sign_in"), 1, "even with an empty user name: the handler explains")
    }

    function test_return_in_server_field_does_nothing() {
        const page = makePage()
        page.advanced_open = true
        const server = child(page, "server_input")
        server.focusField()
        tryVerify(function () { return server.fieldFocused }, 10000)
        keyClick(Qt.Key_Return)
        compare(Calls.count("sign_in"), 0)
        verify(server.fieldFocused)
    }

    // Which control acts while a sign-in runs: only the sign-in button is guarded.
    function test_controls_and_the_busy_guard_data() {
        return [
            { tag: "sign-in button, idle", control: "signin_button", signing: false,
              callback: "sign_in", calls: 1 },
            { tag: "sign-in button, signing in", control: "signin_button", signing: true,
              callback: "sign_in", calls: 0 },
            { tag: "language switch, idle", control: "language_link", signing: false,
              callback: "toggle_language", calls: 1 },
            { tag: "language switch, signing in", control: "language_link", signing: true,
              callback: "toggle_language", calls: 1 },
        ]
    }
    function test_controls_and_the_busy_guard(data) {
        const page = makePage()
        Backend.set(App, "signing_in", data.signing)
        mouseClick(child(page, data.control))
        compare(Calls.count(data.callback), data.calls)
        const other = data.callback === "sign_in" ? "toggle_language" : "sign_in"
        compare(Calls.count(other), 0, "nothing else is invoked")
    }

    function test_busy_state_dims_the_button_and_disables_the_fields_data() {
        return [
            { tag: "idle", signing: false, opacity: 1.0, enabled: true },
            { tag: "signing in", signing: true, opacity: 0.5, enabled: false },
        ]
    }
    function test_busy_state_dims_the_button_and_disables_the_fields(data) {
        Backend.set(App, "signing_in", data.signing)
        const page = makePage()
        page.advanced_open = true
        settle(page)
        const button = child(page, "signin_button")
        compare(button.opacity, data.opacity)
        compare(button.text, data.signing ? Strings.signing : Strings.signin)
        for (const name of ["username_field", "password_field", "server_input"])
            compare(child(page, name).enabled, data.enabled, name)
        verify(child(page, "advanced_toggle").active, "the disclosure stays usable")
        verify(child(page, "language_link").active, "the language switch stays usable")
    }

    function test_disclosure_shows_the_server_field_and_keeps_the_address() {
        App.login_server = "https://eu.example.org"
        const page = makePage()
        const toggle = child(page, "advanced_toggle")
        compare(findChild(page, "ServerField"), null)
        compare(toggle.text, "▸ " + Strings.advanced)
        mouseClick(toggle)
        verify(findChild(page, "ServerField") !== null)
        settle(page)
        compare(toggle.text, "▾ " + Strings.advanced)
        compare(child(page, "server_input").text, "https://eu.example.org")
        mouseClick(toggle)
        tryVerify(function () { return findChild(page, "ServerField") === null }, 10000)
        compare(App.login_server, "https://eu.example.org")
        compare(Calls.count("sign_in") + Calls.count("toggle_language"), 0)
    }

    function test_empty_server_field_shows_the_default_server() {
        const page = makePage()
        page.advanced_open = true
        const hint = child(page, "InputPlaceholder")
        verify(hint.text.indexOf("https://") === 0, "the default server address: " + hint.text)
    }

    function test_message_line_keeps_its_place_when_empty() {
        const page = makePage()
        const line = child(page, "message_line")
        verify(line.height >= 18)
        const button = child(page, "signin_button")
        const top = button.y
        Backend.set(App, "login_message", "Enter your user name and password. ".repeat(6))
        settle(page)
        verify(line.lineCount > 1, "a long message wraps")
        verify(button.y > top, "and pushes the button down")
    }

    function test_card_is_centred_and_sticks_to_the_top_of_a_low_window() {
        const page = makePage()
        const card = child(page, "signin_card")
        compare(card.width, 420)
        compare(card.x, (800 - 420) / 2)
        const row = card.parent
        fuzzyCompare(row.y, (760 - card.height) / 2, 0.5)
        page.height = 300
        page.width = 380
        compare(row.y, 0)
        compare(card.x, 0)
    }
}

import QtQuick
import QtTest
import Lumaro
import Lumaro.Core

TestCase {
    name: "Theme"

    function test_theme_setting_fixes_the_mode() {
        Backend.set(App, "theme_setting", "Dark")
        compare(Theme.mode, SystemScheme.scheme, "other words follow the system")
        Backend.set(App, "theme_setting", "dark")
        compare(Theme.mode, 1)
        compare(Theme.background, Qt.color("#123f37"))
        Backend.set(App, "theme_setting", "light")
        compare(Theme.mode, 2)
        compare(Theme.background, Qt.color("#f6f7f0"))
        compare(Theme.widget_dark, false)
        Backend.set(App, "theme_setting", "anything")
        compare(Theme.mode, 2, "a later other value keeps the fixed mode")
    }

    function test_rgba_colours_read_as_qml_colours() {
        compare(Qt.color(Theme.rgba("#00000073")), Qt.color("#73000000"))
    }
}

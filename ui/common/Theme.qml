pragma Singleton
import QtQuick
import Lumaro.Core

// The palette in a dark and a light variant; mode follows the system's colour scheme until the theme
// setting fixes it (App.theme_setting "dark" or "light").
QtObject {
    id: theme

    property int mode: SystemScheme.scheme
    readonly property bool dark: mode === 1
    readonly property bool widget_dark: (mode !== 0 ? mode : SystemScheme.scheme) === 1

    function pick(darkColour, lightColour) { return dark ? darkColour : lightColour }

    readonly property color background: pick("#123f37", "#f6f7f0")
    readonly property color surface: pick("#0e342d", "#ffffff")
    readonly property color surface_alt: pick("#1b4a41", "#eceee4")
    readonly property color text: pick("#f6f7f0", "#123f37")
    readonly property color text_muted: pick("#bfcbc4", "#4d6a63")
    readonly property color border: pick("#2b5b51", "#dadfd0")
    readonly property color accent: pick("#c9f65b", "#123f37")
    readonly property color error: pick("#ffa192", "#b3261e")
    readonly property color warning: pick("#f7cc6b", "#8a5a00")
    readonly property color brand_deep: pick("#0b2b25", "#123f37")

    readonly property color lime: "#c9f65b"
    readonly property color lime_hover: "#bbea45"
    readonly property color forest: "#123f37"
    readonly property color cream: "#f6f7f0"
    readonly property int radius: 9
    // Transitions glide while true; the screenshot tool turns them off so a shot shows the values.
    property bool animations: true

    // Colours written RRGGBBAA in the design, as QML reads them (#AARRGGBB).
    function rgba(rrggbbaa) { return "#" + rrggbbaa.slice(7, 9) + rrggbbaa.slice(1, 7) }

    // The theme setting: "dark" or "light" fixes the mode for the run; anything else changes nothing.
    function apply_theme_setting(value) {
        if (value === "dark") mode = 1
        else if (value === "light") mode = 2
    }

    readonly property Connections settingWatcher: Connections {
        target: App
        function onTheme_setting_changed() { theme.apply_theme_setting(App.theme_setting) }
    }
    Component.onCompleted: apply_theme_setting(App.theme_setting)
}

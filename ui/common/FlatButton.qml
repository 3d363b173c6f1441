import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// A frameless text button that shows a fill only under the pointer; `on_dark` for the dark header bar,
// otherwise the muted variant. While `active` is false it is dimmed and ignores clicks. Tab reaches it
// while active (an outline shows it); Space or Return then presses it.
Rectangle {
    id: root

    property string text: ""
    property bool on_dark: false
    property bool active: true
    readonly property bool hovered: touch.containsMouse
    signal clicked()

    function press() {
        if (root.active) root.clicked()
    }

    readonly property bool hot: active && touch.containsMouse

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight
    Layout.minimumWidth: label.implicitWidth + 16
    opacity: active ? 1.0 : 0.5
    activeFocusOnTab: active
    Keys.onSpacePressed: root.press()
    Keys.onReturnPressed: root.press()
    Keys.onEnterPressed: root.press()
    border.width: activeFocus ? 2 : 0
    border.color: on_dark ? Theme.lime : Theme.accent
    radius: 8
    color: hot ? (on_dark ? Theme.rgba("#ffffff1f") : Theme.surface_alt) : "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.onPressAction: root.press()

    Text {
        id: label
        objectName: "label"
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        text: root.text
        textFormat: Text.PlainText
        font.weight: Font.Bold
        color: root.on_dark ? Theme.cream : (root.hot ? Theme.text : Theme.text_muted)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: root.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.press()
    }
}

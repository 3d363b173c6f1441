import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The framed action button of dialogs and panels: secondary, danger (error label) or primary (lime fill).
// While `active` is false it stays in place, dimmed, and ignores clicks and its accessible action.
// Tab reaches it while active; Space or Return then presses it.
Item {
    id: root

    property string text: ""
    property bool primary: false
    property bool danger: false
    property bool active: true
    readonly property bool hovered: touch.containsMouse
    signal clicked()

    function press() {
        if (root.active) root.clicked()
    }

    implicitWidth: label.implicitWidth + 32
    implicitHeight: Math.min(44, Math.max(34, label.implicitHeight))
    Layout.minimumWidth: label.implicitWidth + 32
    Layout.minimumHeight: 34
    Layout.maximumHeight: 44
    opacity: active ? 1.0 : 0.5
    activeFocusOnTab: active
    Keys.onSpacePressed: root.press()
    Keys.onReturnPressed: root.press()
    Keys.onEnterPressed: root.press()

    Rectangle {
        id: frame
        objectName: "frame"
        anchors.fill: parent
        radius: Theme.radius
        border.width: root.activeFocus ? 2 : 1
        // Focused, a primary button's border takes the colour of its label: the accent is its own fill
        // in the dark theme. The ring outside then shows the focus against what lies around.
        border.color: root.activeFocus ? (root.primary ? Theme.forest : Theme.accent)
                                       : (root.primary ? Theme.accent : Theme.border)
        color: {
            const hot = root.active && touch.containsMouse
            if (root.primary) return hot ? Theme.lime_hover : Theme.lime
            return hot ? Theme.surface_alt : Theme.surface
        }

        Accessible.role: Accessible.Button
        Accessible.name: root.text
        Accessible.onPressAction: root.press()

        Text {
            id: label
            objectName: "label"
            x: (frame.width - width) / 2
            y: (frame.height - height) / 2
            text: root.text
            textFormat: Text.PlainText
            font.weight: Font.Bold
            color: root.primary ? Theme.forest : (root.danger ? Theme.error : Theme.text)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Rectangle {
        objectName: "focus_ring"
        visible: root.activeFocus && root.primary
        anchors.fill: parent
        anchors.margins: -3
        radius: Theme.radius + 3
        color: "transparent"
        border.width: 2
        border.color: Theme.accent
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

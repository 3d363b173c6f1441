pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The window's choice widget: the current entry with an arrow; a click opens the list of entries below it.
// `model` is a list of strings or a string list model (its "display" role). Tab reaches it; Space, Return
// or Down opens the list, where the arrows move, Return chooses and Escape closes.
Rectangle {
    id: root

    property var model: []
    property int currentIndex: 0
    readonly property int count: entries.count
    readonly property string currentText: {
        entries.revision
        const entry = currentIndex >= 0 && currentIndex < entries.count ? entries.objectAt(currentIndex) : null
        return entry ? entry.entry : ""
    }
    readonly property alias popup: popup
    readonly property bool hovered: touch.containsMouse
    // Fired after the user picked a row, currentIndex already set to it.
    signal activated(int index)
    signal selected(string text)

    function choose(index, entry) {
        // A temporary override keeps a page's binding on currentIndex: it comes back once the page has heard
        // of the choice, and an unbound currentIndex keeps the chosen row.
        picked.value = index
        picked.when = true
        root.activated(index)
        picked.when = false
        root.selected(entry)
        popup.close()
    }

    Binding {
        id: picked
        target: root
        property: "currentIndex"
        when: false
        restoreMode: Binding.RestoreBinding
    }

    // The entries as texts, following the model's changes row by row.
    Instantiator {
        id: entries
        property int revision: 0
        model: root.model
        delegate: QtObject {
            required property var model
            readonly property string entry: {
                const value = model.display !== undefined ? model.display : model.modelData
                return value === undefined || value === null ? "" : String(value)
            }
        }
        onObjectAdded: revision++
        onObjectRemoved: revision++
    }

    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(current.implicitHeight, arrow.implicitHeight)
    Layout.minimumWidth: 10 + arrow.implicitWidth + 6 + 10
    radius: 7
    activeFocusOnTab: enabled
    border.width: activeFocus ? 2 : 1
    border.color: activeFocus ? Theme.accent : Theme.border
    Keys.onSpacePressed: open_list()
    Keys.onReturnPressed: open_list()
    Keys.onEnterPressed: open_list()
    Keys.onDownPressed: open_list()

    function open_list() {
        if (!root.enabled)
            return
        if (popup.opened)
            popup.close()
        popup.open()
    }
    color: !enabled || touch.containsMouse ? Theme.surface_alt : Theme.surface

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.open_list()
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 6

        Text {
            id: current
            objectName: "current"
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: root.currentText
            textFormat: Text.PlainText
            font.pixelSize: 13
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            color: root.enabled ? Theme.text : Theme.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            id: arrow
            objectName: "arrow"
            Layout.fillHeight: true
            text: "▾"
            textFormat: Text.PlainText
            font.pixelSize: 13
            verticalAlignment: Text.AlignVCenter
            color: root.enabled ? Theme.text : Theme.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Popup {
        id: popup
        objectName: "DropdownPopup"
        readonly property real natural_height: 8 + 30 * root.count
        // Kept free between the list and the window's edges.
        readonly property int edge: 8
        // Where the field stands in the window, taken as the list opens.
        property real field_top: 0
        // The item that had the keyboard focus before the list took it, given it back on closing.
        property Item focus_before: null
        property real window_height: 0
        readonly property real room_below: window_height - field_top - root.height - 3 - edge
        readonly property real room_above: field_top - 3 - edge
        // Below the field unless the list fits only above it, or there is more room above.
        readonly property bool above: natural_height > room_below && room_above > room_below
        readonly property real room: Math.max(above ? room_above : room_below, 38)

        x: 0
        y: above ? -3 - height : root.height + 3
        width: root.width
        height: Math.min(natural_height, room)
        margins: edge
        padding: 0
        // Modal without a dim: a press outside closes the list and reaches nothing below it.
        modal: true
        dim: false
        focus: true
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape

        onAboutToShow: {
            const window = root.Window.window
            field_top = root.mapToItem(null, 0, 0).y
            window_height = window ? window.height : natural_height + field_top + root.height + 3 + edge
            focus_before = window ? window.activeFocusItem : null
            list.currentIndex = root.currentIndex >= 0 && root.currentIndex < root.count ? root.currentIndex : -1
        }
        onClosed: {
            if (focus_before && focus_before.visible && focus_before.enabled && !focus_before.activeFocus)
                focus_before.forceActiveFocus()
            focus_before = null
        }
        onOpened: {
            list.forceActiveFocus()
            if (list.currentIndex >= 0)
                list.positionViewAtIndex(list.currentIndex, ListView.Center)
        }

        background: SoftShadow {
            name: "popup"
            radius: 8
            blur: 12
            Rectangle {
                objectName: "frame"
                anchors.fill: parent
                radius: 8
                color: Theme.surface
                border.width: 1
                border.color: Theme.border
            }
        }

        // The list is built with the popup on purpose: built only on the first opening, it is placed
        // before it has its rows, and the first click misses the row it was aimed at.
        // qmllint disable deferred-property-id
        contentItem: ListView {
            // qmllint enable deferred-property-id
            id: list
            objectName: "DropdownList"
            clip: true
            topMargin: 4
            bottomMargin: 4
            spacing: 0
            boundsBehavior: Flickable.StopAtBounds
            highlightFollowsCurrentItem: false
            keyNavigationEnabled: true
            model: root.model
            Keys.onReturnPressed: choose_current()
            Keys.onEnterPressed: choose_current()
            Keys.onSpacePressed: choose_current()
            function choose_current() {
                const row = list.currentItem as DropdownRow
                if (row)
                    root.choose(row.row_index, row.entry)
            }
            ScrollBar.vertical: ScrollBar {
                objectName: "scrollBar"
                policy: list.contentHeight + 8 > list.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }
            delegate: DropdownRow {
                required property int index
                required property var model
                objectName: "DropdownRow"
                width: ListView.view.width
                row_index: index
                entry: {
                    const value = model.display !== undefined ? model.display : model.modelData
                    return value === undefined || value === null ? "" : String(value)
                }
                current: index === root.currentIndex
                keyed: ListView.isCurrentItem
                onChosen: (i, text) => root.choose(i, text)
            }
        }
    }
}

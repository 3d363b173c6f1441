import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The window's choice widget: the current entry with an arrow; a click opens the list of entries below it.
// `model` is a list of strings or a string list model (its "display" role).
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
    border.width: 1
    border.color: Theme.border
    color: !enabled || touch.containsMouse ? Theme.surface_alt : Theme.surface

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            if (popup.opened) popup.close()
            popup.open()
        }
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
        // A list taller than the window scrolls inside a popup as high as the window.
        readonly property real room: root.Window.window ? root.Window.window.height : natural_height

        x: 0
        y: root.height + 3
        width: root.width
        height: Math.min(natural_height, room)
        margins: 0
        padding: 0
        focus: false
        modal: false
        closePolicy: Popup.CloseOnPressOutside

        background: Item {
            // No blur on Qt 6.4 without extra modules: a soft edge of translucent rings stands in for it.
            Repeater {
                model: 3
                Rectangle {
                    required property int index
                    anchors.fill: parent
                    anchors.margins: -(index + 1) * 2
                    radius: 8 + (index + 1) * 2
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.rgba(["#00000026", "#00000014", "#0000000a"][index])
                }
            }
            Rectangle {
                objectName: "frame"
                anchors.fill: parent
                radius: 8
                color: Theme.surface
                border.width: 1
                border.color: Theme.border
            }
        }

        contentItem: ListView {
            id: list
            objectName: "DropdownList"
            clip: true
            topMargin: 4
            bottomMargin: 4
            spacing: 0
            boundsBehavior: Flickable.StopAtBounds
            model: root.model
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
                onChosen: (i, text) => root.choose(i, text)
            }
        }
    }
}

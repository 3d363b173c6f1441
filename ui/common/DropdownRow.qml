import QtQuick
import Lumaro
import Lumaro.Core

// One entry of a drop-down's open list: a check mark on the current entry, a fill on it and under the pointer.
Item {
    id: root

    property int row_index: 0
    property string entry: ""
    property bool current: false
    // The row the arrow keys rest on.
    property bool keyed: false
    readonly property bool hovered: touch.containsMouse
    signal chosen(int index, string entry)

    height: 30

    Rectangle {
        id: highlight
        objectName: "highlight"
        x: 4
        width: root.width - 8
        height: 30
        radius: 5
        color: root.current || root.keyed || touch.containsMouse ? Theme.surface_alt : "transparent"

        Text {
            id: label
            objectName: "label"
            x: 8
            y: (30 - height) / 2
            width: highlight.width - 16
            text: (root.current ? "✓  " : "    ") + root.entry
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.text
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        MouseArea {
            id: touch
            objectName: "touch"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.chosen(root.row_index, root.entry)
        }
    }
}

import QtQuick
import Lumaro
import Lumaro.Core

// One line of the queue list: file name, size, status (with a bar while uploading) and a remove control.
Item {
    id: row
    objectName: "row_root"

    property string name: ""
    property string size: ""
    property string status_id: ""
    property string status: ""
    property int item_id: 0
    property real progress: 0
    property int row_index: 0
    property int row_count: 0
    property string queue_more: ""

    signal remove_requested(int id)

    readonly property bool uploading: status_id === "uploading"

    // The cells line up with the column headers.
    QueueColumns {
        id: columns
        width: row.width
    }

    height: 38
    implicitHeight: 38
    implicitWidth: 452

    Text {
        objectName: "file_text"
        x: columns.file_x
        width: columns.file_width
        height: 38
        text: row.name
        textFormat: Text.PlainText
        color: Theme.text
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: row.name
    }

    Text {
        objectName: "size_label"
        x: columns.size_x
        width: columns.size_width
        height: 38
        text: row.size
        textFormat: Text.PlainText
        color: Theme.text_muted
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: row.size
    }

    Item {
        id: status_cell
        objectName: "status_cell"
        x: columns.status_x
        width: columns.status_width
        height: 38

        // While uploading the percentage keeps its natural width (at least 38) at the right end.
        readonly property real label_width: row.uploading
            ? Math.min(width, Math.max(38, status_label.implicitWidth)) : width

        Loader {
            active: row.uploading
            visible: active
            y: 16
            width: Math.max(0, status_cell.width - status_cell.label_width - 8)
            // The linter of this Qt cannot follow ids into a Loader's component.
            // qmllint disable unqualified
            sourceComponent: ProgressBar {
                objectName: "QueueRowProgress"
                bar_height: 6
                progress: row.progress
            }
            // qmllint enable unqualified
        }

        Text {
            id: status_label
            objectName: "status_label"
            x: status_cell.width - width
            width: status_cell.label_width
            height: 38
            text: row.status
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
            // The colour follows the status word, never the translated text.
            color: row.status_id === "done" ? Theme.accent
                 : row.status_id === "failed" ? Theme.error : Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: row.status
        }
    }

    Item {
        id: remove_cell
        objectName: "remove_cell"
        x: columns.remove_x
        width: columns.remove_width
        height: 38

        function press() { row.remove_requested(row.item_id) }

        Accessible.role: Accessible.Button
        Accessible.name: Strings.remove + " " + row.name
        Accessible.onPressAction: press()

        Text {
            objectName: "remove_glyph"
            x: (remove_cell.width - width) / 2
            y: (38 - height) / 2
            text: "×"
            textFormat: Text.PlainText
            font.pixelSize: 17
            color: remove_touch.containsMouse ? Theme.error : Theme.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: "×"
        }

        MouseArea {
            id: remove_touch
            objectName: "remove_touch"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: remove_cell.press()
        }
    }

    Loader {
        active: !(row.row_index === row.row_count - 1 && row.queue_more === "")
        visible: active
        y: 37
        width: row.width
        sourceComponent: Rectangle {
            objectName: "QueueRowDivider"
            height: 1
            color: Theme.border
        }
    }
}

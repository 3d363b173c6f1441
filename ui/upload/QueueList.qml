import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The scrollable list of the upload queue: one QueueRow per model row, then the footer while the
// queue view leaves items out.
Item {
    id: list_root
    objectName: "list_root"

    property var queue_rows: null
    property string queue_more: ""
    property int row_count: 0
    // The rounded frame's inner corner radius at the list's lower corners: the scroll bars end before it.
    property real corner: 0

    signal remove_upload(int id)

    Layout.minimumWidth: 50
    Layout.minimumHeight: 50
    Layout.fillWidth: true
    Layout.fillHeight: true

    readonly property real view_width: Math.max(0, width - 4)
    readonly property real view_height: Math.max(0, height - 4)
    readonly property real content_min_height: 38 * row_count + (queue_more !== "" ? 36 : 0)
    // A row needs 452; the footer clips a longer text rather than widening the content.
    readonly property real content_min_width: 452
    readonly property real content_width: Math.max(view_width, content_min_width)
    readonly property real content_height: Math.max(view_height, content_min_height)
    readonly property real overflow_y: content_height - view_height
    readonly property real overflow_x: content_width - view_width

    Flickable {
        id: list_viewport
        objectName: "list_viewport"
        x: 2
        y: 2
        width: list_root.view_width
        height: list_root.view_height
        clip: true
        contentWidth: list_root.content_width
        contentHeight: list_root.content_height
        // Only the wheel and the scroll bars move the list: a drag on the rows must reach their
        // controls, and a wheel notch moves by its delta without inertia.
        interactive: false
        boundsBehavior: Flickable.StopAtBounds

        // Pull the position back into range when rows go away while scrolled down.
        function clamp_position() {
            contentY = Math.max(0, Math.min(contentY, contentHeight - height))
            contentX = Math.max(0, Math.min(contentX, contentWidth - width))
        }
        onContentHeightChanged: clamp_position()
        onContentWidthChanged: clamp_position()
        onHeightChanged: clamp_position()
        onWidthChanged: clamp_position()

        Column {
            id: list_content
            objectName: "list_content"
            width: list_root.content_width
            height: list_root.content_height
            spacing: 0

            // The linter of this Qt cannot follow ids into a delegate or a Loader's component; binding
            // components, which it could follow, cannot be loaded by this Qt's Loader.
            // qmllint disable unqualified
            Repeater {
                id: rows
                model: list_root.queue_rows
                delegate: QueueRow {
                    required property int index
                    required property var model
                    width: list_root.content_width
                    name: model.name
                    size: model.size
                    status_id: model.status_id
                    status: model.status
                    item_id: model.id
                    progress: model.progress
                    row_index: index
                    row_count: list_root.row_count
                    queue_more: list_root.queue_more
                    onRemove_requested: id => list_root.remove_upload(id)
                }
            }

            Loader {
                active: list_root.queue_more !== ""
                visible: active
                width: list_root.content_width
                sourceComponent: QueueListFooter {
                    queue_more: list_root.queue_more
                }
            }
            // qmllint enable unqualified
        }
    }

    // Below the scroll bars, which take the wheel first while the pointer is over them. Buttons pass
    // through to the rows.
    MouseArea {
        id: list_wheel
        objectName: "list_wheel"
        x: list_viewport.x
        y: list_viewport.y
        width: list_viewport.width
        height: list_viewport.height
        acceptedButtons: Qt.NoButton

        // A notch without pixel deltas counts as 60 pixels.
        function delta(pixel, angle) {
            return pixel !== 0 ? pixel : angle / 2
        }
        // Deltas follow the offsets' sign: positive moves the content down, towards the top.
        function scroll_by(dx, dy) {
            list_viewport.contentX = Math.max(0, Math.min(list_root.overflow_x, list_viewport.contentX - dx))
            list_viewport.contentY = Math.max(0, Math.min(list_root.overflow_y, list_viewport.contentY - dy))
        }

        onWheel: wheel => scroll_by(delta(wheel.pixelDelta.x, wheel.angleDelta.x),
                                    delta(wheel.pixelDelta.y, wheel.angleDelta.y))
    }

    // The thickness of the scroll bar a loader holds; 0 while it holds none.
    function thickness_of(loader: Loader): real {
        return loader.item ? (loader.item as QueueScrollBar).thickness : 0
    }

    Loader {
        id: vertical_loader
        active: list_root.overflow_y > 0
        visible: active
        x: list_root.width - (item ? (item as Item).width : 0)
        // qmllint disable unqualified
        sourceComponent: QueueScrollBar {
            objectName: "vertical_bar"
            vertical: true
            length: list_root.height - Math.max(list_root.corner, list_root.thickness_of(horizontal_loader))
            overflow: list_root.overflow_y
            visible_size: list_root.view_height
            position: list_viewport.contentY
            onScroll_to: p => list_viewport.contentY = p
        }
        // qmllint enable unqualified
    }

    Loader {
        id: horizontal_loader
        active: list_root.overflow_x > 0
        visible: active
        x: list_root.corner
        y: list_root.height - (item ? (item as Item).height : 0)
        // qmllint disable unqualified
        sourceComponent: QueueScrollBar {
            objectName: "horizontal_bar"
            vertical: false
            length: list_root.width - list_root.corner
                    - Math.max(list_root.corner, list_root.thickness_of(vertical_loader))
            overflow: list_root.overflow_x
            visible_size: list_root.view_width
            position: list_viewport.contentX
            onScroll_to: p => list_viewport.contentX = p
        }
        // qmllint enable unqualified
    }
}

import QtQuick
import QtQuick.Controls

// A body that scrolls vertically when its content is taller than its place: the content is as wide as
// the body less the bar while the bar shows, and sets its height through `content_height`. Only the
// wheel and the bar move it, so a drag reaches the controls, and a control that takes the focus is
// scrolled into view.
Item {
    id: body

    default property alias content: holder.data
    property real content_height: 0
    readonly property real content_width: Math.max(0, flick.width - (needs_bar ? bar.width : 0))
    readonly property alias scroll_y: flick.contentY

    // Decided after the content has taken its height at the width given: the content's height follows
    // its width, which follows the bar. Content made narrower by the bar only grows taller, and wider
    // content only lower, so the choice settles at once.
    property bool needs_bar: false
    function update_bar() {
        needs_bar = content_height > flick.height
    }
    onContent_heightChanged: bar_check.restart()
    onHeightChanged: bar_check.restart()
    Component.onCompleted: update_bar()

    // Once the bindings of this turn have settled.
    Timer {
        id: bar_check
        interval: 0
        onTriggered: body.update_bar()
    }

    MouseArea {
        objectName: "body_wheel"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: wheel => {
            const dy = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 2
            flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, flick.contentY - dy))
        }
    }

    Flickable {
        id: flick
        objectName: "body_view"
        anchors.fill: parent
        clip: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: Math.max(height, body.content_height)
        onContentHeightChanged: contentY = Math.max(0, Math.min(contentY, contentHeight - height))

        ScrollBar.vertical: ScrollBar {
            id: bar
            objectName: "body_vertical_bar"
            policy: body.needs_bar ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Item {
            id: holder
            objectName: "body_content"
            width: body.content_width
            height: flick.contentHeight
        }
    }

    FocusInView {
        view: flick
    }
}

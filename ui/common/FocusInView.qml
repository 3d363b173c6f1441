import QtQuick

// Scrolls a body to the control that takes the keyboard focus inside it, so Tab never lands on a control
// out of sight. Place one inside the Flickable's parent and set `view`.
Item {
    id: keeper

    property Flickable view: null
    // Room kept between the control and the body's edge.
    property real margin: 8

    // The part of the focused item to show: the outermost clipped frame around it below the body that
    // fits in the body (a field's frame rather than its inner text, never a whole card), else the item.
    function shown_part(item) {
        let part = item
        for (let at = item.parent; at && at !== keeper.view.contentItem; at = at.parent) {
            if (at === keeper.view)
                return null
            if (at.clip && at.height + 2 * margin <= keeper.view.height)
                part = at
        }
        return part
    }
    function show(item) {
        if (!keeper.view || !item)
            return
        let inside = false
        for (let at = item.parent; at && !inside; at = at.parent)
            inside = at === keeper.view.contentItem
        if (!inside)
            return
        const part = shown_part(item)
        if (!part)
            return
        const view = keeper.view
        const at = part.mapToItem(view.contentItem, 0, 0)
        let y = view.contentY
        if (at.y + part.height + margin > y + view.height)
            y = at.y + part.height + margin - view.height
        if (at.y - margin < y)
            y = at.y - margin
        view.contentY = Math.max(0, Math.min(y, view.contentHeight - view.height))
        let x = view.contentX
        if (at.x + part.width > x + view.width)
            x = at.x + part.width - view.width
        if (at.x < x)
            x = at.x
        view.contentX = Math.max(0, Math.min(x, view.contentWidth - view.width))
    }

    Connections {
        target: keeper.Window.window
        function onActiveFocusItemChanged() {
            keeper.show(keeper.Window.activeFocusItem)
        }
    }
}

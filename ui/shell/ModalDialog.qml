import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The pattern the modal dialogs share: a scrim over the whole window that keeps every press, wheel turn,
// hover and key from the pages below, and a centred card whose column holds the dialog's rows.
Rectangle {
    id: layer
    objectName: "dialog_layer"

    property int card_width: 420
    property int row_spacing: 10
    // The text field that takes the keyboard focus when the dialog opens; the card takes it when none.
    property InputField first_field: null
    readonly property int content_width: card_width - 44
    readonly property Item card: dialogCard
    default property alias rows: column.data

    implicitWidth: Window.width
    implicitHeight: Window.height
    color: Theme.rgba("#00000073")

    // Keys the dialog's controls leave unused (Escape, Return) end here: no key closes the dialog, and
    // none may act on the page below.
    Keys.onPressed: event => {
        event.accepted = true
    }

    // Tab and Shift+Tab go round the card's controls and never leave the card: the dialog takes them
    // before the focused control would pass the focus on to the page below.
    Shortcut {
        sequences: ["Tab"]
        context: Qt.WindowShortcut
        onActivated: layer.move_focus(1)
    }
    Shortcut {
        sequences: ["Shift+Tab", "Backtab", "Shift+Backtab"]
        context: Qt.WindowShortcut
        onActivated: layer.move_focus(-1)
    }

    // The controls Tab visits in the card, in tree order.
    function tab_chain() {
        const chain = []
        const walk = item => {
            if (!item.visible || !item.enabled)
                return
            if (item.activeFocusOnTab)
                chain.push(item)
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i])
        }
        walk(dialogCard)
        return chain
    }
    function move_focus(step) {
        const chain = tab_chain()
        if (chain.length === 0)
            return
        let at = -1
        for (let item = Window.activeFocusItem; item && at < 0; item = item.parent)
            at = chain.indexOf(item)
        const next = at < 0 ? (step > 0 ? 0 : chain.length - 1) : (at + step + chain.length) % chain.length
        chain[next].forceActiveFocus(step > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    MouseArea {
        objectName: "dialog_blocker"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        cursorShape: Qt.ArrowCursor
        onWheel: wheel => {
            wheel.accepted = true
        }
    }

    Rectangle {
        id: dialogCard
        objectName: "dialog_card"
        width: layer.card_width
        height: column.implicitHeight + 44
        x: (layer.width - width) / 2
        y: (layer.height - height) / 2
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
        radius: 16

        ColumnLayout {
            id: column
            x: 22
            y: 22
            width: layer.content_width
            spacing: layer.row_spacing
        }
    }

    // The focus moves in once the dialog stands in the window, so typing cannot edit the page behind it.
    function take_focus() {
        if (first_field)
            first_field.focusField()
        else
            dialogCard.forceActiveFocus()
    }
    // This Qt's linter takes Qt.callLater for a property that may not be callable.
    Component.onCompleted: Qt.callLater(take_focus) // qmllint disable type
}

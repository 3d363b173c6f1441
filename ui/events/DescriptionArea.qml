import QtQuick
import Lumaro
import Lumaro.Core

// The multi-line text input of the event form: a fixed frame whose text scrolls inside it, under the
// wheel and as the text cursor moves out of sight while typing.
Rectangle {
    id: root
    objectName: "DescriptionArea"

    // The input's own text, so a page's binding on it survives the user's typing.
    property alias text: edit.text
    property int wrap: TextEdit.NoWrap
    readonly property bool fieldFocused: edit.activeFocus
    readonly property alias scroll_y: flick.contentY

    function focusField() {
        edit.forceActiveFocus()
    }
    function pass_focus(event, forward) {
        event.accepted = true
        const next = edit.nextItemInFocusChain(forward)
        if (next && next !== edit)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    implicitWidth: 60
    implicitHeight: 90
    radius: 7
    color: enabled ? Theme.surface : Theme.surface_alt
    border.width: edit.activeFocus ? 2 : 1
    border.color: edit.activeFocus ? Theme.accent : Theme.border

    Item {
        id: clipper
        objectName: "clip"
        anchors.fill: parent
        clip: true

        Flickable {
            id: flick
            objectName: "scroll"
            anchors.fill: parent
            // The wheel moves the text (below); a drag selects it.
            interactive: false
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: width
            contentHeight: Math.max(height, edit.contentHeight + 16)

            // Brings the cursor's line, with the frame's inner margin, into the visible part.
            function show_cursor() {
                if (!edit.activeFocus)
                    return
                const top = edit.y + edit.cursorRectangle.y
                const bottom = top + edit.cursorRectangle.height
                let y = contentY
                if (top - 8 < y)
                    y = top - 8
                else if (bottom + 8 > y + height)
                    y = bottom + 8 - height
                contentY = Math.max(0, Math.min(y, contentHeight - height))
            }
            // Takes the wheel only while the text can still move that way, so the form scrolls on.
            function scroll_by(wheel) {
                const dy = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 2
                const y = Math.max(0, Math.min(contentHeight - height, contentY - dy))
                wheel.accepted = y !== contentY
                contentY = y
            }
            onContentHeightChanged: {
                contentY = Math.max(0, Math.min(contentY, contentHeight - height))
                show_cursor()
            }

            Item {
                objectName: "content"
                width: flick.contentWidth
                height: flick.contentHeight

                TextEdit {
                    id: edit
                    objectName: "input"
                    x: 10
                    y: 8
                    width: root.width - 20
                    height: Math.max(contentHeight, root.height - 16)
                    enabled: root.enabled
                    readOnly: false
                    activeFocusOnTab: true
                    textFormat: TextEdit.PlainText
                    font.pixelSize: 13
                    wrapMode: root.wrap
                    selectByMouse: true
                    color: root.enabled ? Theme.text : Theme.text_muted
                    selectionColor: Theme.dark ? Theme.rgba("#c9f65b66") : Theme.rgba("#123f3733")
                    selectedTextColor: Theme.text
                    onCursorRectangleChanged: flick.show_cursor()
                    // Tab and Shift+Tab move the focus on, as in every other field, instead of typing a tab.
                    Keys.onTabPressed: event => root.pass_focus(event, true)
                    Keys.onBacktabPressed: event => root.pass_focus(event, false)

                    // Assistive tools see the stand-in below: writing `text` from outside would drop a
                    // page's binding on it.
                    Accessible.role: Accessible.Client
                    Accessible.ignored: true
                }

                // What assistive tools see of the input. A value they write replaces the whole text as an
                // edit would, so it reaches a page that follows `text`.
                Item {
                    id: access
                    objectName: "DescriptionAccess"
                    anchors.fill: edit
                    property bool applying: false
                    property string text: edit.text
                    readonly property int cursorPosition: edit.cursorPosition
                    readonly property int selectionStart: edit.selectionStart
                    readonly property int selectionEnd: edit.selectionEnd

                    onTextChanged: {
                        if (applying || text === edit.text)
                            return
                        const written = text
                        if (root.enabled) {
                            applying = true
                            edit.remove(0, edit.length)
                            edit.insert(0, written)
                            applying = false
                        }
                        text = Qt.binding(() => edit.text)
                    }

                    Accessible.role: Accessible.EditableText
                    Accessible.multiLine: true
                    Accessible.editable: root.enabled
                    Accessible.readOnly: !root.enabled
                    Accessible.focusable: root.enabled
                    Accessible.focused: edit.activeFocus
                }
            }
        }

        MouseArea {
            objectName: "wheel"
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            onWheel: wheel => flick.scroll_by(wheel)
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The single-line text field of every form: a rounded frame around a text input, with a muted hint while
// empty. `text` is the input's own text, so a page's binding on it survives the user's typing.
Rectangle {
    id: root

    property alias text: input.text
    property string placeholder: ""
    property bool password: false
    property bool decimal: false
    readonly property bool fieldFocused: input.activeFocus
    signal accepted()
    signal textEdited()

    function focusField() {
        input.forceActiveFocus()
    }

    implicitWidth: 60
    implicitHeight: 32
    Layout.minimumWidth: 60
    Layout.minimumHeight: 32
    radius: 7
    border.width: fieldFocused ? 2 : 1
    border.color: fieldFocused ? Theme.accent : Theme.border
    color: enabled ? Theme.surface : Theme.surface_alt

    // Qt Quick clips to rectangles only; the text stays 10 inside the frame, clear of the rounded corners.
    Item {
        id: clipper
        objectName: "clip"
        anchors.fill: parent
        clip: true

        Loader {
            objectName: "InputPlaceholderLoader"
            active: input.text === "" && root.placeholder !== ""
            visible: active
            anchors.fill: parent
            // The linter of this Qt cannot follow ids into a Loader's component.
            // qmllint disable unqualified
            sourceComponent: Text {
                objectName: "InputPlaceholder"
                x: 10
                width: clipper.width - 20
                height: clipper.height
                text: root.placeholder
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Normal
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                color: Theme.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // qmllint enable unqualified
        }

        TextInput {
            id: input
            objectName: "input"
            x: 10
            width: clipper.width - 20
            height: clipper.height
            enabled: root.enabled
            activeFocusOnTab: true
            font.pixelSize: 13
            font.weight: Font.Normal
            verticalAlignment: TextInput.AlignVCenter
            horizontalAlignment: TextInput.AlignLeft
            echoMode: root.password ? TextInput.Password : TextInput.Normal
            // The typed limit is checked by the settings handler, which explains a bad value.
            // The flags are single bits, so their sum is their union; written as a sum the binding is
            // compiled to C++ instead of looking the names up in Qt's whole enum table when first shown.
            inputMethodHints: root.password ? (Qt.ImhHiddenText + Qt.ImhSensitiveData + Qt.ImhNoPredictiveText)
                              : (root.decimal ? Qt.ImhFormattedNumbersOnly : Qt.ImhNone)
            selectByMouse: true
            color: root.enabled ? Theme.text : Theme.text_muted
            selectionColor: Theme.dark ? Theme.rgba("#c9f65b66") : Theme.rgba("#123f3733")
            selectedTextColor: Theme.text
            // An edit handed on from the accessible stand-in below is announced once, by the stand-in.
            onTextEdited: if (!access.applying) root.textEdited()
            onAccepted: root.accepted()

            // Assistive tools see the stand-in instead: for this role Qt reads and writes `text` itself,
            // which would give away a password and write past the page's `onTextEdited`.
            Accessible.role: Accessible.Client
            Accessible.ignored: true
        }

        // What assistive tools see of the field. Its text is the shown text (the mask for a password); a value
        // written by an assistive tool is typed into the input and announced like any edit, so a page that
        // writes back on `textEdited` stays linked.
        Item {
            id: access
            objectName: "InputAccess"
            anchors.fill: input
            property bool applying: false
            property string text: input.displayText
            readonly property int cursorPosition: input.cursorPosition
            readonly property int selectionStart: input.selectionStart
            readonly property int selectionEnd: input.selectionEnd

            onTextChanged: {
                if (applying || text === input.displayText)
                    return
                const written = text
                if (root.enabled) {
                    // remove/insert, not an assignment: an assignment would drop the page's binding on `text`.
                    applying = true
                    input.remove(0, input.text.length)
                    input.insert(0, written)
                    applying = false
                }
                text = Qt.binding(() => input.displayText)
                if (root.enabled)
                    root.textEdited()
            }

            Accessible.role: Accessible.EditableText
            // The name is the hint, never the value.
            Accessible.name: root.placeholder
            Accessible.description: ""
            Accessible.passwordEdit: root.password
            Accessible.editable: root.enabled
            Accessible.readOnly: !root.enabled
            Accessible.focusable: root.enabled
            Accessible.focused: input.activeFocus
        }
    }
}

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
        }

        TextInput {
            id: input
            objectName: "input"
            x: 10
            width: clipper.width - 20
            height: clipper.height
            enabled: root.enabled
            font.pixelSize: 13
            font.weight: Font.Normal
            verticalAlignment: TextInput.AlignVCenter
            horizontalAlignment: TextInput.AlignLeft
            echoMode: root.password ? TextInput.Password : TextInput.Normal
            // The typed limit is checked by the settings handler, which explains a bad value.
            inputMethodHints: root.password ? (Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText)
                              : (root.decimal ? Qt.ImhFormattedNumbersOnly : Qt.ImhNone)
            selectByMouse: true
            color: root.enabled ? Theme.text : Theme.text_muted
            selectionColor: Theme.dark ? Theme.rgba("#c9f65b66") : Theme.rgba("#123f3733")
            selectedTextColor: Theme.text
            onTextEdited: root.textEdited()
            onAccepted: root.accepted()

            Accessible.role: Accessible.EditableText
            // The name is the hint, never the value: a password's text must not reach assistive tools.
            Accessible.name: root.placeholder
            Accessible.description: ""
            Accessible.passwordEdit: root.password
            Accessible.editable: true
            Accessible.readOnly: false
        }
    }
}

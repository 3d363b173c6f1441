import QtQuick
import QtQuick.Layouts
import Lumaro

// A form's error line in bold. The row keeps the line's height while it is hidden, so the card does not
// move when an error shows; `line_name` names the line for tests.
Item {
    id: root

    property alias text: line.text
    property alias line_name: line.objectName

    Layout.fillWidth: true
    implicitHeight: line.implicitHeight
    clip: true

    Text {
        id: line
        width: root.width
        visible: text !== ""
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.bold: true
        color: Theme.error
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

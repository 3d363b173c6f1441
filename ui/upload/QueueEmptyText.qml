import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The muted line that stands in the queue frame while the queue has no rows.
Text {
    objectName: "empty_text"
    text: Strings.empty
    textFormat: Text.PlainText
    color: Theme.text_muted
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Layout.fillWidth: true
    Layout.fillHeight: true
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

import QtQuick
import Lumaro
import Lumaro.Core

// Stands in place of the form's buttons for an event that may not be edited.
Text {
    objectName: "ReadOnlyNotice"
    text: Strings.ev_read_only
    textFormat: Text.PlainText
    font.pixelSize: 13
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignLeft
    color: Theme.text_muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

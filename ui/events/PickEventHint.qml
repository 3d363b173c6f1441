import QtQuick
import Lumaro
import Lumaro.Core

// The detail card's sentence while no event is open: pick one on the left, or create one.
Text {
    objectName: "PickEventHint"
    text: Strings.ev_pick
    textFormat: Text.PlainText
    font.pixelSize: 13
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    color: Theme.text_muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

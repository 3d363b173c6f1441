import QtQuick
import Lumaro
import Lumaro.Core

// Stands centred in a preview box while there is no picture to show; the caller names it by its box.
Text {
    text: Strings.ev_no_image
    textFormat: Text.PlainText
    font.pixelSize: 13
    wrapMode: Text.NoWrap
    color: Theme.text_muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

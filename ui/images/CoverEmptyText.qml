import QtQuick
import Lumaro
import Lumaro.Core

// Stands centred in the preview box while there is no cover picture to show.
Text {
    objectName: "CoverEmptyText"
    text: Strings.ev_no_image
    textFormat: Text.PlainText
    font.pixelSize: 13
    wrapMode: Text.NoWrap
    color: Theme.text_muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

import QtQuick
import Lumaro
import Lumaro.Core

// What applying the opacity and position does, next to their controls.
Text {
    objectName: "WatermarkStyleHelp"
    text: Strings.ev_wm_style_help
    textFormat: Text.PlainText
    font.pixelSize: 11
    wrapMode: Text.WordWrap
    color: Theme.text_muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

import QtQuick
import Lumaro
import Lumaro.Core

// What a watermark image should be and when it takes effect.
Text {
    objectName: "WatermarkNoteText"
    textFormat: Text.PlainText
    font.pixelSize: 11
    wrapMode: Text.WordWrap
    color: Theme.text_muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

import QtQuick
import Lumaro
import Lumaro.Core

// How an editor gets a cover: upload one, or choose a photo in the photos tab.
Text {
    objectName: "CoverNoteText"
    textFormat: Text.PlainText
    font.pixelSize: 11
    wrapMode: Text.WordWrap
    color: Theme.text_muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

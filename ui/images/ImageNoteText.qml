import QtQuick
import Lumaro

// A small note in an image card (how to get a cover, what a watermark should be, what applying does);
// the caller gives its text and its name.
Text {
    textFormat: Text.PlainText
    font.pixelSize: 11
    wrapMode: Text.WordWrap
    color: Theme.text_muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

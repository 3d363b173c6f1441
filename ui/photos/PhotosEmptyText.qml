import QtQuick
import Lumaro
import Lumaro.Core

// Said under the grid while the list is empty and no page is loading.
Text {
    objectName: "PhotosEmptyText"
    text: Strings.ph_none
    textFormat: Text.PlainText
    font.pixelSize: 13
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.NoWrap
    color: Theme.text_muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

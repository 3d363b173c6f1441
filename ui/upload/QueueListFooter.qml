import QtQuick
import Lumaro
import Lumaro.Core

// The strip after the last queue row telling how many further items the list leaves out.
Item {
    id: strip
    objectName: "footer_strip"

    property string queue_more: ""

    implicitWidth: footer_text.implicitWidth + 12
    implicitHeight: 36
    height: 36
    clip: true

    Text {
        id: footer_text
        objectName: "footer_text"
        x: 12
        width: Math.max(0, strip.width - 12)
        height: 36
        text: strip.queue_more
        textFormat: Text.PlainText
        color: Theme.text_muted
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

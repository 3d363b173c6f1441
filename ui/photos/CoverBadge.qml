import QtQuick
import Lumaro
import Lumaro.Core

// The tile's top-left mark of the event's cover: lime with forest text in both themes.
Rectangle {
    objectName: "CoverBadge"
    x: 6
    y: 6
    width: badge_text.implicitWidth + 12
    height: 20
    radius: 6
    color: Theme.lime

    Text {
        id: badge_text
        objectName: "cover_badge_text"
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        text: Strings.ev_cover
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.Bold
        color: Theme.forest
        horizontalAlignment: Text.AlignHCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

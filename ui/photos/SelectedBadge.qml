import QtQuick
import Lumaro

// The tile's top-right check mark while the photo is selected.
Rectangle {
    objectName: "SelectedBadge"
    x: 150 - 26
    y: 6
    width: 20
    height: 20
    radius: 10
    color: Theme.accent

    Text {
        objectName: "selected_badge_text"
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        text: "✓"
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.Bold
        color: Theme.background
        horizontalAlignment: Text.AlignHCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

import QtQuick
import Lumaro
import Lumaro.Core

// The tile's square picture, covering it, clipped by the card's rounded inner edge.
ImageView {
    objectName: "PhotoThumbnail"
    // The card's rounded rectangle inset by its border, in this item's coordinates.
    property real inset: 1
    width: 150
    height: 150
    fit: ImageView.Cover
    radius: 10
    clipRect: Qt.rect(inset, inset, 150 - 2 * inset, 176 - 2 * inset)
    Accessible.role: Accessible.Graphic
}

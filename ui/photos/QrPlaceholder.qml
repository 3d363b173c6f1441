import QtQuick
import Lumaro
import Lumaro.Core

// The dash in the middle of the white QR frame while no QR code is loaded; its grey ignores the theme,
// as the frame does.
Text {
    objectName: "QrPlaceholder"
    readonly property real frame_side: 216

    x: (frame_side - width) / 2
    y: (frame_side - height) / 2
    width: implicitWidth
    height: implicitHeight
    text: "\u2013"
    textFormat: Text.PlainText
    color: "#4d6a63"
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

import QtQuick
import QtQuick.Window
import Lumaro
import Lumaro.Core

// The bold, muted caption above a form field.
Text {
    // Text sizes are whole pixels in Qt; 12.5 px is reached as a point size at the screen's logical dpi.
    readonly property real logical_dpi: Screen.logicalPixelDensity > 0 ? Screen.logicalPixelDensity * 25.4 : 96

    textFormat: Text.PlainText
    wrapMode: Text.NoWrap
    verticalAlignment: Text.AlignTop
    font.pointSize: 12.5 * 72 / logical_dpi
    font.weight: Font.Bold
    color: Theme.text_muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}

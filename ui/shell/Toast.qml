import QtQuick
import Lumaro
import Lumaro.Core

// The short message at the bottom centre of the window, in the inverse of the window's colours.
// Takes no input: clicks pass to whatever lies below.
Item {
    id: toast
    objectName: "Toast"

    // The text on one line, unwrapped: the toast hugs it until it hits 80 % of the window width.
    Text {
        id: measure
        visible: false
        text: App.toast_text
        textFormat: Text.PlainText
        font: label.font
    }

    Rectangle {
        id: frame
        objectName: "toast_frame"
        readonly property real cap: 0.8 * toast.width
        width: isNaN(cap) ? measure.implicitWidth + 32 : Math.min(measure.implicitWidth + 32, cap)
        height: label.implicitHeight + 20
        x: (toast.width - width) / 2
        y: toast.height - height - 18
        radius: 10
        color: Theme.text

        Text {
            id: label
            objectName: "toast_label"
            x: 16
            width: frame.width - 32
            height: implicitHeight
            y: (frame.height - height) / 2
            text: App.toast_text
            textFormat: Text.PlainText
            color: Theme.background
            font.bold: true
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}

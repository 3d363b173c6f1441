import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The watermark's opacity: its label, a slider from 0 to 100 and the value in percent. The slider
// writes the rounded value straight into EventsGlobal; nothing is sent until the settings are applied.
Item {
    id: row
    objectName: "WatermarkOpacityRow"

    implicitWidth: cells.implicitWidth
    implicitHeight: Math.max(cells.implicitHeight, 24)

    // Halves away from zero: 49.5 gives 50.
    function rounded(v) {
        return v < 0 ? -Math.floor(-v + 0.5) : Math.floor(v + 0.5)
    }

    RowLayout {
        id: cells
        anchors.fill: parent
        spacing: 8

        FieldLabel {
            objectName: "opacity_label"
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
            text: Strings.ev_wm_opacity
        }
        OpacitySlider {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 80
            Layout.preferredWidth: 0
            Layout.minimumHeight: 24
            value: EventsGlobal.watermark_opacity
            enabled: EventsGlobal.may_edit_event && !EventsGlobal.busy
            onChanged: v => EventsGlobal.watermark_opacity = row.rounded(v)
        }
        Text {
            objectName: "value_text"
            Layout.fillHeight: true
            Layout.minimumWidth: 44
            Layout.preferredWidth: implicitWidth
            text: EventsGlobal.watermark_opacity + " %"
            textFormat: Text.PlainText
            font.pixelSize: 13
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            color: Theme.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}

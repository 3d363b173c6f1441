import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// Where the watermark stands on a photo: its label and a drop-down of the five positions, linked both
// ways with EventsGlobal. A pick only sets the index; nothing is sent until the settings are applied.
Item {
    id: row
    objectName: "WatermarkPositionRow"

    implicitWidth: cells.implicitWidth
    implicitHeight: Math.max(cells.implicitHeight, 32)

    RowLayout {
        id: cells
        anchors.fill: parent
        spacing: 8

        FieldLabel {
            objectName: "position_label"
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
            text: Strings.ev_wm_position
        }
        Dropdown {
            objectName: "position_dropdown"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 80
            Layout.minimumHeight: 32
            model: [Strings.wm_pos_br, Strings.wm_pos_bl, Strings.wm_pos_tr, Strings.wm_pos_tl, Strings.wm_pos_c]
            currentIndex: EventsGlobal.watermark_position_index
            enabled: EventsGlobal.may_edit_event && !EventsGlobal.busy
            onActivated: index => EventsGlobal.watermark_position_index = index
        }
    }
}

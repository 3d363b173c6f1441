import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The framed notice that the picked event's organisation is still waiting for approval.
Rectangle {
    id: notice
    objectName: "notice_frame"

    property string plan_notice: ""

    color: Theme.surface_alt
    border.width: 1
    border.color: Theme.border
    radius: 10
    implicitHeight: notice_text.implicitHeight + 18
    Layout.fillWidth: true
    Layout.minimumHeight: notice_text.implicitHeight + 18

    Text {
        id: notice_text
        objectName: "notice_text"
        x: 12
        width: Math.max(0, notice.width - 24)
        y: (notice.height - height) / 2
        text: notice.plan_notice
        textFormat: Text.PlainText
        color: Theme.text
        font.bold: true
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}

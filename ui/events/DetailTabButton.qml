import QtQuick
import Lumaro
import Lumaro.Core

// One sub-tab of an open event: its label, framed and bold while active.
Rectangle {
    id: button

    property string label: ""
    property bool active: false
    readonly property bool hovered: touch.containsMouse
    signal clicked()

    implicitWidth: label_text.implicitWidth + 24
    implicitHeight: 32
    height: 32
    radius: 8
    border.width: active ? 1 : 0
    border.color: Theme.border
    color: active || hovered ? Theme.surface_alt : "transparent"

    Accessible.role: Accessible.PageTab
    Accessible.name: button.label
    Accessible.onPressAction: button.clicked()

    Text {
        id: label_text
        objectName: "label"
        x: (button.width - width) / 2
        y: (32 - height) / 2
        text: button.label
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.Bold
        color: button.active ? Theme.text : Theme.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}

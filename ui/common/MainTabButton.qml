import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// A tab of the signed-in page's dark header: stronger fill and a lime underline while `current`.
Rectangle {
    id: root

    property string text: ""
    property bool current: false
    readonly property bool hovered: touch.containsMouse
    signal clicked()

    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight
    Layout.minimumWidth: label.implicitWidth + 24
    radius: 8
    // The current tab keeps its own fill under the pointer.
    color: current ? Theme.rgba("#ffffff26") : (touch.containsMouse ? Theme.rgba("#ffffff14") : "transparent")

    Accessible.role: Accessible.PageTab
    Accessible.name: root.text
    Accessible.selected: root.current
    Accessible.onPressAction: root.clicked()

    Text {
        id: label
        objectName: "label"
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        text: root.text
        textFormat: Text.PlainText
        font.weight: Font.Bold
        color: Theme.cream
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Loader {
        objectName: "TabIndicatorLoader"
        active: root.current
        visible: active
        x: (root.width - label.implicitWidth) / 2
        y: root.height - 3
        width: label.implicitWidth
        sourceComponent: Rectangle {
            objectName: "TabIndicator"
            height: 3
            radius: 2
            color: Theme.lime
        }
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}

import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// One card of the images panel: a title, a 110-high preview box whose content `preview` holds, and the
// card's further children stacked below it, 10 inside the card and 6 apart. The column is packed from
// the top: spare height stays empty at the bottom. `natural_width` and `natural_height` are what the
// card asks for: its widest and its stacked content, plus its padding.
Rectangle {
    id: card

    property string title: ""
    // Prefix of the inner items' names: "cover" gives cover_title, cover_box and cover_clip.
    property string part: ""
    property alias preview: clip.data
    default property alias content: column.data

    readonly property real natural_width: {
        let widest = 0
        for (let i = 0; i < column.children.length; ++i) {
            const child = column.children[i]
            if (child.visible)
                widest = Math.max(widest, child.implicitWidth)
        }
        return widest + 20
    }
    readonly property real natural_height: column.implicitHeight + 20

    color: Theme.surface
    border.width: 1
    border.color: Theme.border
    radius: 14

    ColumnLayout {
        id: column
        objectName: card.part + "_column"
        x: 10
        y: 10
        width: card.width - 20
        height: implicitHeight
        spacing: 6

        FieldLabel {
            objectName: card.part + "_title"
            Layout.fillWidth: true
            text: card.title
        }

        Rectangle {
            id: box
            objectName: card.part + "_box"
            Layout.fillWidth: true
            Layout.minimumHeight: 110
            Layout.preferredHeight: 110
            Layout.maximumHeight: 110
            implicitWidth: 0
            color: Theme.surface_alt
            radius: 8

            Item {
                id: clip
                objectName: card.part + "_clip"
                anchors.fill: parent
                clip: true
            }
        }
    }
}

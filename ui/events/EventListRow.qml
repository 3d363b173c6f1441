import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// One event of the list: name with its visibility badge, organisation and date, counts. It is highlighted
// while its event is open for editing; a click opens the event at this position of the list.
Rectangle {
    id: row
    objectName: "EventListRow"

    // Set by the list for each element of EventsGlobal.event_rows.
    required property int index
    required property string name
    required property string subtitle
    required property string counts
    required property string visibility

    readonly property bool highlighted: index === EventsGlobal.selected_row && EventsGlobal.detail_mode === Kinds.mode_edit
    readonly property bool hovered: touch.containsMouse

    function clicked() {
        EventsGlobal.select_event_row(row.index)
    }
    // A missing value shows as a dash rather than as a blank line.
    function shown(value) {
        return value === "" ? "\u2013" : value
    }

    implicitHeight: 66
    implicitWidth: 20 + Math.min(name_text.implicitWidth, ellipsis.implicitWidth) + 6 + badge_cell.width
    height: 66
    radius: 10
    color: highlighted || hovered ? Theme.surface_alt : "transparent"
    border.width: highlighted ? 1 : 0
    border.color: Theme.accent

    Accessible.role: Accessible.ListItem
    Accessible.name: row.name
    Accessible.onPressAction: row.clicked()

    // Measures the narrowest an elided name can get.
    Text {
        id: ellipsis
        visible: false
        text: "\u2026"
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.Bold
        Accessible.ignored: true
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 2

        // The name, elided, and the badge's cell at the right end, 6 apart. The cell keeps its width while
        // the badge is hidden, so names end at the same place. Placed by hand: the cell's width follows its
        // text, and a row layout here missed some of those changes.
        Item {
            id: header_line
            objectName: "header_line"
            Layout.fillWidth: true
            implicitHeight: Math.max(name_text.implicitHeight, 20)
            Layout.preferredHeight: implicitHeight
            Layout.minimumHeight: implicitHeight

            Text {
                id: name_text
                objectName: "name_text"
                x: 0
                width: Math.max(Math.min(implicitWidth, ellipsis.implicitWidth),
                                header_line.width - 6 - badge_cell.width)
                height: header_line.height
                text: row.shown(row.name)
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Bold
                color: Theme.text
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item {
                id: badge_cell
                objectName: "badge_cell"
                x: name_text.width + 6
                width: Math.ceil(badge_text.implicitWidth) + 16
                height: 20

                Rectangle {
                    objectName: "visibility_badge"
                    visible: row.visibility !== ""
                    anchors.fill: parent
                    radius: 10
                    color: Theme.surface_alt

                    Text {
                        id: badge_text
                        objectName: "badge_text"
                        x: (badge_cell.width - width) / 2
                        y: (20 - height) / 2
                        text: row.visibility
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Bold
                        color: Theme.accent
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
        Text {
            objectName: "subtitle_text"
            Layout.fillWidth: true
            text: row.shown(row.subtitle)
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.text_muted
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "counts_text"
            Layout.fillWidth: true
            text: row.shown(row.counts)
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Theme.text_muted
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    MouseArea {
        id: touch
        objectName: "touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}

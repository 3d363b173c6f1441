import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The events tab: the list card (new event, refresh, status line, the event list) beside the detail card
// (the hint, or the open event). It keeps nothing of its own: everything is a binding on EventsGlobal.
Item {
    id: tab
    objectName: "EventsTab"

    implicitWidth: 366
    implicitHeight: 32 + list_column.implicitHeight + 20

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 16
        anchors.bottomMargin: 16
        spacing: 16

        Rectangle {
            id: list_card
            objectName: "list_card"
            Layout.minimumWidth: 310
            Layout.preferredWidth: 310
            Layout.maximumWidth: 310
            Layout.fillHeight: true
            color: Theme.surface
            border.width: 1
            border.color: Theme.border
            radius: 14

            ColumnLayout {
                id: list_column
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8

                RowLayout {
                    id: header_row
                    objectName: "header_row"
                    Layout.fillWidth: true
                    Layout.fillHeight: false
                    Layout.minimumHeight: 34
                    Layout.preferredHeight: 34
                    Layout.maximumHeight: 44
                    spacing: 6

                    Loader {
                        objectName: "new_event_slot"
                        active: EventsGlobal.may_create_events
                        visible: active
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumWidth: implicitWidth
                        sourceComponent: PillButton {
                            objectName: "NewEventButton"
                            text: Strings.ev_new
                            primary: true
                            activeFocusOnTab: false
                            onClicked: EventsGlobal.start_new_event()
                        }
                    }
                    Loader {
                        objectName: "new_event_placeholder_slot"
                        active: !EventsGlobal.may_create_events
                        visible: active
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumWidth: 0
                        sourceComponent: Item {
                            objectName: "NewEventPlaceholder"
                        }
                    }
                    PillButton {
                        objectName: "refresh_button"
                        text: Strings.refresh
                        active: !EventsGlobal.events_list_loading
                        activeFocusOnTab: false
                        Layout.fillHeight: true
                        Layout.preferredWidth: implicitWidth
                        onClicked: EventsGlobal.refresh_managed_events()
                    }
                }

                Loader {
                    objectName: "status_slot"
                    active: EventsGlobal.events_status !== ""
                    visible: active
                    Layout.fillWidth: true
                    Layout.minimumHeight: implicitHeight
                    Layout.preferredHeight: implicitHeight
                    sourceComponent: Text {
                        objectName: "EventsStatusText"
                        width: 290
                        text: EventsGlobal.events_status
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignLeft
                        color: Theme.text_muted
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                Loader {
                    objectName: "empty_slot"
                    active: list_view.count === 0 && EventsGlobal.events_status === ""
                    visible: active
                    Layout.fillWidth: true
                    Layout.minimumHeight: implicitHeight
                    Layout.preferredHeight: implicitHeight
                    sourceComponent: Text {
                        objectName: "EventListEmptyText"
                        width: 290
                        text: EventsGlobal.events_list_loading ? "\u2026" : Strings.ev_list_empty
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        color: Theme.text_muted
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                Item {
                    id: list_area
                    objectName: "event_list"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 50

                    // Only the wheel and the scroll bars move the list: a drag must reach the rows.
                    MouseArea {
                        objectName: "event_list_wheel"
                        anchors.fill: parent
                        acceptedButtons: Qt.NoButton
                        onWheel: wheel => list_view.scroll_by(wheel)
                    }

                    // Creates only the rows in view, however long the list: its width comes from the badge
                    // texts EventsGlobal gives, not from a row item per event.
                    ListView {
                        id: list_view
                        objectName: "event_list_viewport"
                        x: 2
                        y: 2
                        width: list_area.width - 4
                        height: list_area.height - 4
                        clip: true
                        interactive: false
                        boundsBehavior: Flickable.StopAtBounds
                        flickableDirection: Flickable.HorizontalAndVerticalFlick
                        spacing: 2
                        model: EventsGlobal.event_rows
                        // The rows take no keyboard focus; a click opens an event.
                        activeFocusOnTab: false
                        keyNavigationEnabled: false
                        highlightFollowsCurrentItem: false

                        function scroll_by(wheel) {
                            const dx = wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : wheel.angleDelta.x / 2
                            const dy = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 2
                            contentX = Math.max(originX, Math.min(originX + contentWidth - width, contentX - dx))
                            contentY = Math.max(originY, Math.min(originY + contentHeight - height, contentY - dy))
                        }
                        FontMetrics {
                            id: name_metrics
                            font.pixelSize: 13
                            font.weight: Font.Bold
                        }
                        FontMetrics {
                            id: badge_metrics
                            font.pixelSize: 11
                            font.weight: Font.Bold
                        }
                        // The widest row minimum: 20 of padding, an elided name's ellipsis, 6 of spacing and
                        // the widest badge cell (a row without a badge keeps an empty 16-wide one). Names
                        // elide, so only long badges can widen the list.
                        readonly property real rows_min_width: {
                            if (count === 0)
                                return 0
                            let badge = 0
                            for (const label of EventsGlobal.event_badges)
                                badge = Math.max(badge, Math.ceil(badge_metrics.advanceWidth(label)))
                            return 20 + name_metrics.advanceWidth("\u2026") + 6 + badge + 16
                        }
                        // The rows end where the vertical bar begins, so it never covers their badges.
                        readonly property real bar_room: list_vertical_bar.policy === ScrollBar.AlwaysOn
                                                         ? list_vertical_bar.width : 0
                        readonly property real row_width: contentWidth - bar_room
                        contentWidth: Math.max(width, rows_min_width + bar_room)
                        onContentHeightChanged: {
                            const end = originY + Math.max(0, contentHeight - height)
                            if (contentY > end)
                                contentY = end
                        }

                        ScrollBar.vertical: ScrollBar {
                            id: list_vertical_bar
                            objectName: "event_list_vertical_bar"
                            policy: list_view.contentHeight > list_view.height ? ScrollBar.AlwaysOn
                                                                               : ScrollBar.AlwaysOff
                        }
                        ScrollBar.horizontal: ScrollBar {
                            objectName: "event_list_horizontal_bar"
                            policy: list_view.contentWidth > list_view.width ? ScrollBar.AlwaysOn
                                                                             : ScrollBar.AlwaysOff
                        }

                        // The linter of this Qt cannot follow ids into a delegate.
                        // qmllint disable unqualified
                        delegate: EventListRow {
                            width: list_view.row_width
                        }
                        // qmllint enable unqualified
                    }
                }
            }
        }

        Rectangle {
            id: detail_card
            objectName: "detail_card"
            Layout.minimumWidth: 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.surface
            border.width: 1
            border.color: Theme.border
            radius: 14

            Loader {
                objectName: "hint_slot"
                active: EventsGlobal.detail_mode === Kinds.mode_none
                visible: active
                x: 20
                width: Math.max(0, detail_card.width - 40)
                y: Math.round((detail_card.height - height) / 2)
                sourceComponent: PickEventHint {}
            }
            Loader {
                objectName: "host_slot"
                active: EventsGlobal.detail_mode !== Kinds.mode_none
                visible: active
                anchors.fill: parent
                sourceComponent: EventDetailHost {}
            }
        }
    }
}

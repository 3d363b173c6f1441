import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Lumaro
import Lumaro.Core

// The upload tab: event picker and plan, drop zone, queue controls and the queue itself. It holds no
// state: it shows App's upload properties and invokes App's commands.
Item {
    id: tab
    objectName: "UploadTab"

    // Fractional text sizes are set as point sizes at the screen's logical dpi.
    readonly property real logical_dpi: Screen.logicalPixelDensity > 0 ? Screen.logicalPixelDensity * 25.4 : 96

    implicitHeight: tab_column.implicitHeight + 36
    implicitWidth: 760

    ModelRowCount { id: event_rows; model: App.upload_event_rows }
    ModelRowCount { id: queue_count; model: App.queue_rows }

    Item {
        id: upload_body
        objectName: "upload_body"
        anchors.fill: parent

        ColumnLayout {
            id: tab_column
            anchors.fill: parent
            anchors.topMargin: 16
            anchors.bottomMargin: 20
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            spacing: 14

            // The event column takes half the row, at most 460; the plan takes the rest after a gap of 16.
            // Placed by hand: a row layout does not follow a width bound to its own size.
            Item {
                id: top_row
                objectName: "top_row"
                Layout.fillHeight: false
                Layout.fillWidth: true
                implicitHeight: Math.max(event_column.implicitHeight, plan_cell.implicitHeight)
                Layout.minimumHeight: implicitHeight
                Layout.preferredHeight: implicitHeight

                ColumnLayout {
                    id: event_column
                    objectName: "event_column"
                    spacing: 5
                    width: Math.min(460, Math.max(0, (top_row.width - 16) / 2))
                    height: top_row.height

                    FieldLabel {
                        objectName: "event_label"
                        text: Strings.event
                        Layout.fillWidth: true
                    }

                    RowLayout {
                        id: picker_row
                        objectName: "picker_row"
                        spacing: 6
                        Layout.fillWidth: true

                        Dropdown {
                            id: event_picker
                            objectName: "event_picker"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 80
                            // As high as the Refresh button beside it.
                            Layout.fillHeight: true
                            Layout.minimumHeight: 32
                            model: event_rows.count > 0 ? App.upload_event_rows : [Strings.none_event]
                            enabled: event_rows.count > 0
                            currentIndex: App.upload_event_index
                            // The index first, then the callback: its handler reads the index. The
                            // picker keeps its binding on App's index through the choice.
                            onActivated: index => {
                                App.upload_event_index = index
                                App.select_upload_event(index)
                            }
                        }

                        PillButton {
                            objectName: "refresh_button"
                            text: Strings.refresh
                            active: !App.events_loading
                            Layout.fillHeight: true
                            Layout.minimumHeight: 34
                            Layout.maximumHeight: 44
                            onClicked: App.refresh_events()
                        }
                    }
                }

                // The plan column keeps its cell while the plan is hidden.
                Item {
                    id: plan_cell
                    x: event_column.width + 16
                    width: Math.max(0, top_row.width - x)
                    height: top_row.height
                    implicitHeight: plan_row.implicitHeight + 5 + 7

                    Item {
                        objectName: "plan_area"
                        anchors.fill: parent
                        visible: App.plan_visible

                        Item {
                            id: plan_column
                            objectName: "plan_column"
                            anchors.fill: parent

                            RowLayout {
                                id: plan_row
                                objectName: "plan_row"
                                spacing: 8
                                width: plan_column.width
                                y: plan_bar.y - 5 - height

                                Text {
                                    objectName: "plan_line_text"
                                    Layout.fillWidth: true
                                    Layout.fillHeight: true
                                    text: App.plan_usage
                                    textFormat: Text.PlainText
                                    font.pointSize: 12.5 * 72 / tab.logical_dpi
                                    color: Theme.text
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    verticalAlignment: Text.AlignVCenter
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }

                                // The badge's cell keeps its width while there is no badge to draw.
                                Item {
                                    Layout.preferredWidth: badge_text.implicitWidth + 16
                                    Layout.minimumWidth: badge_text.implicitWidth + 16
                                    Layout.maximumWidth: badge_text.implicitWidth + 16
                                    Layout.preferredHeight: 20

                                    Item {
                                        objectName: "level_badge"
                                        anchors.fill: parent
                                        visible: App.plan_level_text !== ""

                                        Rectangle {
                                            objectName: "badge_pill"
                                            width: parent.width
                                            height: 20
                                            color: Theme.surface_alt
                                            radius: 99

                                            Text {
                                                id: badge_text
                                                objectName: "badge_text"
                                                anchors.centerIn: parent
                                                text: App.plan_level_text
                                                textFormat: Text.PlainText
                                                font.pixelSize: 11
                                                font.bold: true
                                                verticalAlignment: Text.AlignVCenter
                                                color: App.plan_level === "ok" ? Theme.accent
                                                     : App.plan_level === "warn" ? Theme.warning : Theme.error
                                                Accessible.role: Accessible.StaticText
                                                Accessible.name: text
                                            }
                                        }
                                    }
                                }
                            }

                            ProgressBar {
                                id: plan_bar
                                objectName: "plan_bar"
                                width: plan_column.width
                                y: plan_column.height - 7
                                bar_height: 7
                                progress: App.plan_fraction
                            }
                        }
                    }
                }
            }

            Rectangle {
                id: drop_zone
                objectName: "drop_zone"
                Layout.fillWidth: true
                Layout.minimumHeight: drop_content.implicitHeight + 48
                Layout.preferredHeight: drop_content.implicitHeight + 48
                radius: 16
                border.width: 2
                color: App.drop_hover ? Theme.surface_alt : Theme.surface
                border.color: App.drop_hover ? Theme.accent : Theme.border
                Behavior on color { enabled: Theme.animations; ColorAnimation { duration: 150; easing.type: Easing.Linear } }
                Behavior on border.color { enabled: Theme.animations; ColorAnimation { duration: 150; easing.type: Easing.Linear } }

                ColumnLayout {
                    id: drop_content
                    x: 24
                    width: drop_zone.width - 48
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8

                    Text {
                        objectName: "drop_title_text"
                        Layout.fillWidth: true
                        text: Strings.drop_title
                        textFormat: Text.PlainText
                        font.pixelSize: 17
                        font.bold: true
                        color: Theme.text
                        horizontalAlignment: Text.AlignHCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Text {
                        objectName: "drop_sub_text"
                        Layout.fillWidth: true
                        text: Strings.drop_sub
                        textFormat: Text.PlainText
                        color: Theme.text_muted
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Item {
                        objectName: "drop_buttons"
                        Layout.fillWidth: true
                        implicitHeight: 4 + drop_button_row.height

                        Row {
                            id: drop_button_row
                            y: 4
                            x: (parent.width - width) / 2
                            spacing: 8

                            PillButton {
                                objectName: "choose_folder_button"
                                text: Strings.choose_folder
                                primary: true
                                active: !App.adding_files
                                height: Math.max(34, Math.min(44, implicitHeight))
                                onClicked: App.open_folder_dialog()
                            }

                            PillButton {
                                objectName: "choose_files_button"
                                text: Strings.choose_files
                                active: !App.adding_files
                                height: Math.max(34, Math.min(44, implicitHeight))
                                onClicked: App.open_files_dialog()
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                id: queue_controls
                objectName: "queue_controls"
                Layout.fillHeight: false
                Layout.fillWidth: true
                spacing: 8

                ProgressBar {
                    objectName: "queue_bar"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 9
                    bar_height: 9
                    progress: App.queue_progress
                }

                RowLayout {
                    objectName: "status_row"
                Layout.fillHeight: false
                    Layout.fillWidth: true
                    spacing: 12

                    Text {
                        objectName: "queue_status_text"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        text: App.queue_status
                        textFormat: Text.PlainText
                        font.bold: true
                        color: Theme.text
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Text {
                        objectName: "queue_detail_text"
                        Layout.fillHeight: true
                        text: App.queue_detail
                        textFormat: Text.PlainText
                        font.bold: true
                        color: Theme.text_muted
                        horizontalAlignment: Text.AlignRight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                RowLayout {
                    objectName: "queue_buttons"
                Layout.fillHeight: false
                    Layout.fillWidth: true
                    spacing: 8

                    PillButton {
                        objectName: "pause_button"
                        text: App.queue_paused ? Strings.resume : Strings.pause
                        active: App.queue_active
                        Layout.fillHeight: true
                        Layout.minimumHeight: 34
                        Layout.maximumHeight: 44
                        onClicked: App.toggle_pause()
                    }

                    Loader {
                        active: App.queue_has_failed
                        visible: active
                        Layout.fillHeight: true
                        Layout.minimumHeight: 34
                        Layout.maximumHeight: 44
                        sourceComponent: RetryUploadsButton {
                            onClicked: App.retry_uploads()
                        }
                    }

                    PillButton {
                        objectName: "clear_button"
                        text: Strings.clear
                        Layout.fillHeight: true
                        Layout.minimumHeight: 34
                        Layout.maximumHeight: 44
                        onClicked: App.clear_uploads()
                    }

                    Item { Layout.fillWidth: true }
                }

                Loader {
                    active: App.plan_notice !== ""
                    visible: active
                    Layout.fillWidth: true
                    Layout.minimumHeight: item ? (item as Item).implicitHeight : 0
                    Layout.preferredHeight: item ? (item as Item).implicitHeight : 0
                    sourceComponent: PlanNotice {
                        plan_notice: App.plan_notice
                    }
                }
            }

            Rectangle {
                id: queue_frame
                objectName: "queue_frame"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 160
                color: Theme.surface
                border.width: 1
                border.color: Theme.border
                radius: 14

                // A rectangular clip inside the border: the rounded outline cannot clip in this Qt.
                Item {
                    objectName: "queue_clip"
                    anchors.fill: parent
                    anchors.margins: 1
                    clip: true

                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 0

                        Item {
                            id: column_header_row
                            objectName: "column_header_row"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 34

                            QueueColumns {
                                id: header_columns
                                width: column_header_row.width
                            }

                            FieldLabel {
                                objectName: "col_file_label"
                                text: Strings.col_file
                                font.pointSize: 11 * 72 / tab.logical_dpi
                                x: header_columns.file_x
                                width: header_columns.file_width
                                height: 34
                                verticalAlignment: Text.AlignVCenter
                            }
                            FieldLabel {
                                objectName: "col_size_label"
                                text: Strings.col_size
                                font.pointSize: 11 * 72 / tab.logical_dpi
                                x: header_columns.size_x
                                width: header_columns.size_width
                                height: 34
                                verticalAlignment: Text.AlignVCenter
                            }
                            FieldLabel {
                                objectName: "col_status_label"
                                text: Strings.col_status
                                font.pointSize: 11 * 72 / tab.logical_dpi
                                x: header_columns.status_x
                                width: header_columns.status_width
                                height: 34
                                verticalAlignment: Text.AlignVCenter
                            }
                            Item {
                                objectName: "remove_gap"
                                x: header_columns.remove_x
                                width: header_columns.remove_width
                                height: 34
                            }
                            Rectangle {
                                objectName: "header_rule"
                                y: 33
                                width: column_header_row.width
                                height: 1
                                color: Theme.border
                            }
                        }

                        Loader {
                            active: queue_count.count === 0
                            visible: active
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            sourceComponent: QueueEmptyText {}
                        }

                        Loader {
                            active: queue_count.count > 0
                            visible: active
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.minimumHeight: 50
                            // The linter of this Qt cannot follow ids into a Loader's component.
                            // qmllint disable unqualified
                            sourceComponent: QueueList {
                                objectName: "QueueList"
                                queue_rows: App.queue_rows
                                queue_more: App.queue_more
                                row_count: queue_count.count
                                corner: queue_frame.radius - 1
                                onRemove_upload: id => App.remove_upload(id)
                            }
                            // qmllint enable unqualified
                        }
                    }
                }
            }
        }
    }
}

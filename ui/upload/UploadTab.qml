import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import Lumaro
import Lumaro.Core

// The upload tab: event picker and plan, drop zone, queue controls and the queue itself. It holds no
// state: every value comes from the signed-in page and every command goes back to it.
Item {
    id: tab
    objectName: "UploadTab"

    property bool adding_files: false
    property bool queue_active: false
    property bool drop_hover: false
    property int upload_event_index: -1
    property var upload_event_rows: null
    property bool events_loading: false
    property string queue_more: ""
    property string plan_notice: ""
    property bool queue_paused: false
    property string plan_level_text: ""
    property real plan_fraction: 0
    property string plan_usage: ""
    property string plan_level: "ok"
    property bool plan_visible: false
    property real queue_progress: 0
    property var queue_rows: null
    property bool queue_has_failed: false
    property string queue_status: ""
    property string queue_detail: ""

    // The picker's index as the user changed it; the page writes it to its own property.
    signal upload_event_index_edited(int index)
    signal open_files_dialog()
    signal open_folder_dialog()
    signal clear_uploads()
    signal select_upload_event(int row)
    signal refresh_events()
    signal remove_upload(int id)
    signal retry_uploads()
    signal toggle_pause()

    // Fractional text sizes are set as point sizes at the screen's logical dpi.
    readonly property real logical_dpi: Screen.logicalPixelDensity > 0 ? Screen.logicalPixelDensity * 25.4 : 96

    implicitHeight: tab_column.implicitHeight + 36
    implicitWidth: 760

    ModelRowCount { id: event_rows; model: tab.upload_event_rows }
    ModelRowCount { id: queue_count; model: tab.queue_rows }

    // Header and rows share these column rules: padding 12 | 6, spacing 12, file : status = 3 : 2.
    function status_column_width(total) {
        const spare = Math.max(0, total - 18 - 36 - 80 - 28)
        return Math.max(170, spare - Math.max(120, spare * 3 / 5))
    }
    function file_column_width(total) {
        const spare = Math.max(0, total - 18 - 36 - 80 - 28)
        return Math.max(120, spare - status_column_width(total))
    }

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
                            model: event_rows.count > 0 ? tab.upload_event_rows : [Strings.none_event]
                            enabled: event_rows.count > 0
                            currentIndex: tab.upload_event_index
                            onActivated: index => {
                                // The index first, then the callback: its handler reads the index.
                                tab.upload_event_index_edited(index)
                                tab.select_upload_event(index)
                            }
                        }

                        PillButton {
                            objectName: "refresh_button"
                            text: Strings.refresh
                            active: !tab.events_loading
                            Layout.fillHeight: true
                            Layout.minimumHeight: 34
                            Layout.maximumHeight: 44
                            onClicked: tab.refresh_events()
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
                        visible: tab.plan_visible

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
                                    text: tab.plan_usage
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
                                        visible: tab.plan_level_text !== ""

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
                                                text: tab.plan_level_text
                                                textFormat: Text.PlainText
                                                font.pixelSize: 11
                                                font.bold: true
                                                verticalAlignment: Text.AlignVCenter
                                                color: tab.plan_level === "ok" ? Theme.accent
                                                     : tab.plan_level === "warn" ? Theme.warning : Theme.error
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
                                progress: tab.plan_fraction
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
                color: tab.drop_hover ? Theme.surface_alt : Theme.surface
                border.color: tab.drop_hover ? Theme.accent : Theme.border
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
                                active: !tab.adding_files
                                height: Math.max(34, Math.min(44, implicitHeight))
                                onClicked: tab.open_folder_dialog()
                            }

                            PillButton {
                                objectName: "choose_files_button"
                                text: Strings.choose_files
                                active: !tab.adding_files
                                height: Math.max(34, Math.min(44, implicitHeight))
                                onClicked: tab.open_files_dialog()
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
                    progress: tab.queue_progress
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
                        text: tab.queue_status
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
                        text: tab.queue_detail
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
                        text: tab.queue_paused ? Strings.resume : Strings.pause
                        active: tab.queue_active
                        Layout.fillHeight: true
                        Layout.minimumHeight: 34
                        Layout.maximumHeight: 44
                        onClicked: tab.toggle_pause()
                    }

                    Loader {
                        active: tab.queue_has_failed
                        visible: active
                        Layout.fillHeight: true
                        Layout.minimumHeight: 34
                        Layout.maximumHeight: 44
                        sourceComponent: RetryUploadsButton {
                            onClicked: tab.retry_uploads()
                        }
                    }

                    PillButton {
                        objectName: "clear_button"
                        text: Strings.clear
                        Layout.fillHeight: true
                        Layout.minimumHeight: 34
                        Layout.maximumHeight: 44
                        onClicked: tab.clear_uploads()
                    }

                    Item { Layout.fillWidth: true }
                }

                Loader {
                    active: tab.plan_notice !== ""
                    visible: active
                    Layout.fillWidth: true
                    Layout.minimumHeight: item ? item.implicitHeight : 0
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    sourceComponent: PlanNotice {
                        plan_notice: tab.plan_notice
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
                            readonly property real file_width: tab.file_column_width(width)
                            readonly property real status_width: tab.status_column_width(width)

                            FieldLabel {
                                objectName: "col_file_label"
                                text: Strings.col_file
                                font.pointSize: 11 * 72 / logical_dpi
                                x: 12
                                width: column_header_row.file_width
                                height: 34
                                verticalAlignment: Text.AlignVCenter
                            }
                            FieldLabel {
                                objectName: "col_size_label"
                                text: Strings.col_size
                                font.pointSize: 11 * 72 / logical_dpi
                                x: 12 + column_header_row.file_width + 12
                                width: 80
                                height: 34
                                verticalAlignment: Text.AlignVCenter
                            }
                            FieldLabel {
                                objectName: "col_status_label"
                                text: Strings.col_status
                                font.pointSize: 11 * 72 / logical_dpi
                                x: 12 + column_header_row.file_width + 12 + 80 + 12
                                width: column_header_row.status_width
                                height: 34
                                verticalAlignment: Text.AlignVCenter
                            }
                            Item {
                                objectName: "remove_gap"
                                x: column_header_row.width - 6 - 28
                                width: 28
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
                            sourceComponent: QueueList {
                                objectName: "QueueList"
                                queue_rows: tab.queue_rows
                                queue_more: tab.queue_more
                                row_count: queue_count.count
                                corner: queue_frame.radius - 1
                                onRemove_upload: id => tab.remove_upload(id)
                            }
                        }
                    }
                }
            }
        }
    }
}

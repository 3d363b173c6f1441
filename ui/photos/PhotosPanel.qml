import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The photos of the open event: status and bib filters, the summary with the selection's actions, and a
// grid of tiles that builds only the tiles in view, with the next page's button below the last row.
// Filters are applied by a pick, Return or the filter button only; typing just edits the filter.
Item {
    id: panel
    objectName: "PhotosPanel"

    readonly property bool shows_empty_text: grid.count === 0 && !EventsGlobal.photos_loading
    // The filter button goes under the filter fields while the row has no room for it beside them.
    readonly property bool filter_wraps: width < 170 + 8 + 150 + 8 + filter_button.implicitWidth
    // The summary gets a line of its own, above the buttons, while it has no room beside them.
    readonly property real buttons_width: (set_cover_slot.active ? 8 + set_cover_slot.implicitWidth : 0)
                                          + (delete_selected_slot.active ? 8 + delete_selected_slot.implicitWidth : 0)
    readonly property bool summary_wraps: buttons_width > 0
                                          && width < Math.ceil(summary_text.implicitWidth) + buttons_width

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        objectName: "panel_column"
        anchors.fill: parent
        spacing: 10

        GridLayout {
            objectName: "filter_row"
            Layout.fillWidth: true
            Layout.fillHeight: false
            columns: panel.filter_wraps ? 2 : 4
            columnSpacing: 8
            rowSpacing: 8

            Dropdown {
                objectName: "status_dropdown"
                Layout.minimumWidth: 170
                Layout.maximumWidth: 170
                Layout.fillHeight: true
                Layout.minimumHeight: 32
                model: [Strings.ph_all, Strings.ph_done, Strings.ph_pending, Strings.ph_error, Strings.ph_quota]
                currentIndex: EventsGlobal.photo_status_index
                onActivated: index => EventsGlobal.photo_status_index = index
                // Also a pick of the entry already shown applies the filter again.
                onSelected: EventsGlobal.filter_photos()
            }
            InputField {
                objectName: "bib_input"
                Layout.minimumWidth: 150
                Layout.maximumWidth: 150
                Layout.fillHeight: true
                Layout.minimumHeight: 32
                text: EventsGlobal.photo_bib_filter
                placeholder: Strings.ph_bib
                onTextEdited: EventsGlobal.photo_bib_filter = text
                onAccepted: EventsGlobal.filter_photos()
            }
            PillButton {
                id: filter_button
                objectName: "filter_button"
                Layout.fillHeight: true
                text: Strings.ph_filter
                onClicked: EventsGlobal.filter_photos()
            }
            Item {
                objectName: "filter_spacer"
                Layout.fillWidth: true
            }
        }

        GridLayout {
            id: action_row
            objectName: "action_row"
            Layout.fillWidth: true
            // The panel's width, also where the filter row asks for more.
            Layout.maximumWidth: panel.width
            Layout.fillHeight: false
            columns: 1 + (set_cover_slot.active ? 1 : 0) + (delete_selected_slot.active ? 1 : 0)
            columnSpacing: 8
            rowSpacing: 8

            Text {
                id: summary_text
                objectName: "summary_text"
                Layout.columnSpan: panel.summary_wraps ? action_row.columns : 1
                Layout.fillWidth: true
                // Takes what the buttons leave and elides the rest.
                Layout.preferredWidth: 0
                Layout.fillHeight: true
                text: EventsGlobal.photo_summary
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.text_muted
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: EventsGlobal.photo_summary
            }
            // Keeps the buttons at the right end of their own line.
            Loader {
                objectName: "action_spacer_slot"
                active: panel.summary_wraps
                visible: active
                Layout.fillWidth: true
                sourceComponent: Item {}
            }
            Loader {
                id: set_cover_slot
                objectName: "set_cover_slot"
                active: EventsGlobal.may_edit_event
                visible: active
                Layout.fillHeight: true
                Layout.minimumWidth: implicitWidth
                Layout.minimumHeight: 34
                Layout.maximumHeight: 44
                sourceComponent: SetCoverButton {}
            }
            Loader {
                id: delete_selected_slot
                objectName: "delete_selected_slot"
                active: EventsGlobal.may_edit_event
                visible: active
                Layout.fillHeight: true
                Layout.minimumWidth: implicitWidth
                Layout.minimumHeight: 34
                Layout.maximumHeight: 44
                sourceComponent: DeleteSelectedButton {}
            }
        }

        // Clips the grid to the panel: the grid itself is 10 wider, so that its own column count,
        // ⌊width / 160⌋, is ⌊(W + 10) / 160⌋ for tiles of 150 in cells of 160.
        Item {
            objectName: "photo_grid_area"
            Layout.fillWidth: true
            Layout.maximumWidth: panel.width
            Layout.fillHeight: true
            Layout.preferredHeight: 0
            clip: true

            GridView {
                id: grid
                objectName: "photo_grid"
                width: parent.width + 10
                height: parent.height
                cellWidth: 160
                cellHeight: 186
                boundsBehavior: Flickable.StopAtBounds
                model: EventsGlobal.photo_rows
                delegate: PhotoTile {
                    id: tile
                    onClicked: EventsGlobal.toggle_photo(tile.index)
                }
                // The strip under the last row of tiles for the next page, there only while one exists.
                // The linter of this Qt cannot follow ids into a component.
                // qmllint disable unqualified
                footer: Item {
                    objectName: "load_more_strip"
                    width: panel.width
                    height: EventsGlobal.photos_has_more ? 48 : 0

                    Loader {
                        objectName: "load_more_slot"
                        active: EventsGlobal.photos_has_more
                        visible: active
                        width: parent.width
                        height: 40
                        sourceComponent: LoadMoreButton {}
                    }
                }
                // qmllint enable unqualified
            }
        }

        Loader {
            objectName: "empty_text_slot"
            active: panel.shows_empty_text
            visible: active
            Layout.fillWidth: true
            sourceComponent: PhotosEmptyText {}
        }
    }
}

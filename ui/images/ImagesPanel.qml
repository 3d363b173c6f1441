import QtQuick
import QtQuick.Layouts
import Lumaro
import Lumaro.Core

// The open event's cover and watermark, side by side in two cards, or the watermark card below the cover
// card while the width holds no room for both. Each card stacks its title, a 110-high preview box and the
// children that the user's right and the event's images call for; every action lives in those children.
// The form gives the panel its width and height; the panel asks for the taller card's natural height, or
// for both cards' heights while stacked.
Item {
    id: panel
    objectName: "ImagesPanel"

    readonly property string cover_note: EventsGlobal.may_edit_event ? Strings.ev_cover_hint : ""
    readonly property string watermark_note: EventsGlobal.may_edit_event ? Strings.ev_wm_help : ""

    // A watermark card is never narrower than its row of buttons, which would otherwise stand out of it.
    readonly property real watermark_minimum: Math.max(200, group_slot.visible ? group_slot.implicitWidth + 20 : 0)
    readonly property bool stacked: width < 200 + 10 + watermark_minimum
    // Below the wider card's minimum the form scrolls sideways.
    implicitWidth: watermark_minimum
    implicitHeight: stacked ? cover_card.natural_height + 10 + watermark_card.natural_height
                            : Math.max(cover_card.natural_height, watermark_card.natural_height)

    GridLayout {
        id: cards
        objectName: "cards_row"
        anchors.fill: parent
        columns: panel.stacked ? 1 : 2
        columnSpacing: 10
        rowSpacing: 10

        ImagesCard {
            id: cover_card
            objectName: "cover_card"
            part: "cover"
            title: Strings.ev_cover
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Stacked, each card takes its own height.
            Layout.minimumHeight: natural_height
            Layout.preferredHeight: natural_height
            Layout.minimumWidth: 200
            Layout.preferredWidth: natural_width

            preview: [
                Loader {
                    objectName: "cover_preview_slot"
                    active: EventsGlobal.has_cover
                    visible: active
                    anchors.fill: parent
                    sourceComponent: CoverPreview {}
                },
                Loader {
                    objectName: "cover_empty_slot"
                    active: !EventsGlobal.has_cover
                    visible: active
                    anchors.centerIn: parent
                    sourceComponent: NoImageText {
                        objectName: "CoverEmptyText"
                    }
                }
            ]

            Loader {
                objectName: "cover_note_slot"
                active: panel.cover_note !== ""
                visible: active
                Layout.fillWidth: true
                // Wrapped at the card's width; the unwrapped width widens the card's request only.
                Layout.preferredWidth: 0
                sourceComponent: ImageNoteText {
                    objectName: "CoverNoteText"
                    // The linter of this Qt cannot follow ids into a Loader's component.
                    // qmllint disable unqualified
                    text: panel.cover_note
                    // qmllint enable unqualified
                }
            }
            Loader {
                objectName: "cover_upload_slot"
                active: EventsGlobal.may_edit_event
                visible: active
                Layout.fillWidth: true
                Layout.minimumHeight: 34
                Layout.maximumHeight: 44
                sourceComponent: CoverUploadButton {}
            }
        }

        ImagesCard {
            id: watermark_card
            objectName: "watermark_card"
            part: "watermark"
            title: Strings.ev_watermark
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Stacked, each card takes its own height.
            Layout.minimumHeight: natural_height
            Layout.preferredHeight: natural_height
            Layout.minimumWidth: panel.watermark_minimum
            Layout.preferredWidth: natural_width

            preview: [
                Loader {
                    objectName: "watermark_preview_slot"
                    active: EventsGlobal.has_watermark
                    visible: active
                    anchors.fill: parent
                    sourceComponent: WatermarkPreview {}
                },
                Loader {
                    objectName: "watermark_empty_slot"
                    active: !EventsGlobal.has_watermark
                    visible: active
                    anchors.centerIn: parent
                    sourceComponent: NoImageText {
                        objectName: "WatermarkEmptyText"
                    }
                }
            ]

            Loader {
                objectName: "watermark_note_slot"
                active: panel.watermark_note !== ""
                visible: active
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                sourceComponent: ImageNoteText {
                    objectName: "WatermarkNoteText"
                    // The linter of this Qt cannot follow ids into a Loader's component.
                    // qmllint disable unqualified
                    text: panel.watermark_note
                    // qmllint enable unqualified
                }
            }
            Loader {
                objectName: "opacity_row_slot"
                active: EventsGlobal.may_edit_event || EventsGlobal.has_watermark
                visible: active
                Layout.fillWidth: true
                Layout.minimumHeight: 24
                sourceComponent: WatermarkOpacityRow {}
            }
            Loader {
                objectName: "position_row_slot"
                active: EventsGlobal.may_edit_event || EventsGlobal.has_watermark
                visible: active
                Layout.fillWidth: true
                Layout.minimumHeight: 32
                sourceComponent: WatermarkPositionRow {}
            }
            Loader {
                objectName: "style_help_slot"
                active: EventsGlobal.may_edit_event
                visible: active
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                sourceComponent: ImageNoteText {
                    objectName: "WatermarkStyleHelp"
                    text: Strings.ev_wm_style_help
                }
            }
            Loader {
                objectName: "save_slot"
                active: EventsGlobal.may_edit_event && EventsGlobal.has_watermark
                visible: active
                Layout.fillWidth: true
                Layout.minimumHeight: 34
                Layout.maximumHeight: 44
                sourceComponent: WatermarkSaveButton {}
            }
            Loader {
                id: group_slot
                objectName: "group_slot"
                active: EventsGlobal.may_edit_event
                visible: active
                Layout.fillWidth: true
                Layout.minimumHeight: 34
                Layout.maximumHeight: 44
                sourceComponent: WatermarkGroup {}
            }
        }
    }
}

import QtQuick
import Lumaro

// One photo of the grid as a 150 × 176 card: thumbnail, caption strip, cover and check badges. It shows
// its row as given and never changes it: a click only reports itself.
Rectangle {
    id: tile
    objectName: "PhotoTile"

    // The row of the photo grid's model, one property per role, and its index.
    required property int index
    required property string caption
    required property string status
    required property var thumbnail
    required property bool has_thumb
    required property bool is_cover
    required property bool selected
    signal clicked()

    readonly property int border_width: selected ? 3 : 1

    width: 150
    height: 176
    radius: 10
    color: Theme.surface_alt
    border.width: border_width
    border.color: selected ? Theme.accent : Theme.border

    Accessible.role: Accessible.CheckBox
    Accessible.name: caption
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: tile.clicked()
    Accessible.onToggleAction: tile.clicked()

    // Qt Quick clips square: this clips to the frame's inner edge, and the thumbnail and the strip round
    // their own lower corners.
    Item {
        id: content_clip
        objectName: "content_clip"
        x: tile.border_width
        y: tile.border_width
        width: tile.width - 2 * tile.border_width
        height: tile.height - 2 * tile.border_width
        clip: true

        // The tile's own coordinates inside the clip.
        Item {
            x: -tile.border_width
            y: -tile.border_width
            width: tile.width
            height: tile.height

            Loader {
                objectName: "thumbnail_slot"
                active: tile.has_thumb
                visible: active
                // The linter of this Qt can follow ids into a Loader's component only where the component
                // is bound, which its Loader cannot instantiate; and it knows no QImage.
                // qmllint disable unqualified type
                sourceComponent: PhotoThumbnail {
                    image: tile.thumbnail
                    inset: tile.border_width
                }
                // qmllint enable unqualified type
            }

            Item {
                objectName: "caption_strip"
                y: tile.height - 26
                width: tile.width
                height: 26

                // The strip's fill follows the clip's rounded lower corners.
                Rectangle {
                    x: tile.border_width
                    width: tile.width - 2 * tile.border_width
                    height: 26 - tile.border_width
                    radius: 10
                    color: Theme.surface
                }
                Rectangle {
                    x: tile.border_width
                    width: tile.width - 2 * tile.border_width
                    height: 13
                    color: Theme.surface
                }

                Text {
                    objectName: "caption_text"
                    x: 8
                    y: (26 - height) / 2
                    width: tile.width - 16
                    text: tile.caption
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: tile.status === "error" ? Theme.error : Theme.text
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    Accessible.role: Accessible.StaticText
                    Accessible.name: tile.caption
                }
            }

            Loader {
                objectName: "cover_badge_slot"
                active: tile.is_cover
                visible: active
                sourceComponent: CoverBadge {}
            }
            Loader {
                objectName: "selected_badge_slot"
                active: tile.selected
                visible: active
                sourceComponent: SelectedBadge {}
            }

            MouseArea {
                objectName: "click_area"
                width: tile.width
                height: tile.height
                cursorShape: Qt.PointingHandCursor
                onClicked: tile.clicked()
            }
        }
    }
}

import QtQuick
import Lumaro
import Lumaro.Core

// The open event's cover, whole and centred in the preview box, its corners rounded as the box's.
Item {
    objectName: "CoverPreview"

    ImageView {
        objectName: "cover_picture"
        anchors.fill: parent
        // The linter of this Qt knows no QImage; the property takes the decoded picture as it is.
        // qmllint disable type
        image: EventsGlobal.cover_image
        // qmllint enable type
        fit: ImageView.Contain
        radius: 8
        Accessible.role: Accessible.Graphic
    }
}

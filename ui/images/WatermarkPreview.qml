import QtQuick
import Lumaro
import Lumaro.Core

// The open event's watermark, whole and centred in the preview box; blank until its picture arrives.
Item {
    objectName: "WatermarkPreview"

    ImageView {
        objectName: "watermark_picture"
        anchors.fill: parent
        // The linter of this Qt knows no QImage; the property takes the decoded picture as it is.
        // qmllint disable type
        image: EventsGlobal.watermark_image
        // qmllint enable type
        fit: ImageView.Contain
        radius: 8
        Accessible.role: Accessible.Graphic
    }
}

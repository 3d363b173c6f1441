import QtQuick
import Lumaro
import Lumaro.Core

// The event's QR code, contained in a square 6 px inside the white frame.
ImageView {
    objectName: "QrImage"
    x: 6
    y: 6
    width: 204
    height: 204
    fit: ImageView.Contain
    // QImage is a C++ value type that the linter of this Qt does not know.
    // qmllint disable type
    image: EventsGlobal.qr_image
    // qmllint enable type
    Accessible.role: Accessible.Graphic
}

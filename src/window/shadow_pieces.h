#pragma once
// A blurred shadow drawn from eight pieces (four corners, four edges) cut from its nine-patch image,
// each made at the size it is drawn: "image://lumaro-shadow/<name>/<piece>" (install_bundled_images).
//
// The software renderer draws a stretched image pixel by pixel through its transform, and spreads an
// image of more than 95 lines over a pool of threads that it starts when first needed: a nine-patch
// stretched around a card made the first frame wait for both. Pieces at their own size are plain
// copies (SoftShadow.qml draws the side edges in short runs). The middle piece is not made at all:
// the shape laid over the shadow covers it.
#include <QImage>
#include <QSize>
#include <QString>

namespace lro {

// `id` is "<name>/<piece>": name a shadow under the module's shadows/ (a square nine-patch of odd side
// whose middle row and column repeat along the edges), piece one of top-left, top, top-right, left,
// right, bottom-left, bottom, bottom-right. Corners keep the nine-patch's corner size; top and bottom
// are `requested.width()` long, left and right `requested.height()`. Premultiplied, as drawn. Null
// for an unknown shadow or piece, an edge asked without a length, or a nine-patch of another shape.
QImage shadow_piece(const QString& id, QSize requested);

}  // namespace lro

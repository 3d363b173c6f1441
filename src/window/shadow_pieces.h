#pragma once
// A blurred shadow drawn from eight pieces (four corners, four edges) cut from its nine-patch image,
// each made at the size it is drawn: "image://lumaro-shadow/<name>/<piece>".
//
// The software renderer copies an image drawn at its own size straight onto the window, but draws a
// stretched one pixel by pixel through its transform, on a pool of threads it starts for that: a
// nine-patch stretched around a card made the first frame wait for both. The middle piece is not made
// at all: the shape laid over the shadow covers it.
#include <QImage>
#include <QSize>
#include <QString>

class QQmlEngine;

namespace lro {

// `id` is "<name>/<piece>": name a shadow under the module's shadows/ (a square nine-patch of odd side
// whose middle row and column repeat along the edges), piece one of top-left, top, top-right, left,
// right, bottom-left, bottom, bottom-right. Corners keep the nine-patch's corner size; top and bottom
// are `requested.width()` long, left and right `requested.height()`. Premultiplied, as drawn. Null
// for an unknown shadow or piece, an edge asked without a length, or a nine-patch of another shape.
QImage shadow_piece(const QString& id, QSize requested);

// Makes "image://lumaro-shadow/..." available to the engine's QML. Once per engine, before QML loads.
void install_shadow_pieces(QQmlEngine& engine);

}  // namespace lro

#pragma once
// The images built into the program (logo, window icon, shadows), shown by QML as
// "image://lumaro/<path under the module's resources>", e.g. "image://lumaro/assets/logo.png".
//
// They are PNG files decoded at the size they are shown, with the format fixed. A plain file or qrc URL
// would instead have the toolkit load every image format plugin installed (each with its libraries)
// to ask whether one of them wants to read PNG, which costs start-up more than the decoding itself.
// Even a QImageReader told the format reads every plugin's metadata first, so an image shown at its
// own size (the shadows, read on the UI thread for the first frame) is decoded by libpng directly, and
// so is one asked at a size made at build time (scaled/WxH/<path>: the logo and the window icon).
#include <QImage>
#include <QSize>
#include <QString>

class QQmlEngine;

namespace lro {

// The image at `path` under the module's resources, scaled down (keeping its proportions) to fit
// `fit` when either side of `fit` is positive and smaller; null when there is no such PNG image.
QImage read_bundled_image(const QString& path, QSize fit = {});

// Makes "image://lumaro/..." and the shadows' pieces ("image://lumaro-shadow/...", shadow_pieces.h)
// available to the engine's QML. Once per engine, before QML loads.
void install_bundled_images(QQmlEngine& engine);

}  // namespace lro

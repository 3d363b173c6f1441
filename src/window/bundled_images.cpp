#include "window/bundled_images.h"

#include <png.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <algorithm>

#include "window/shadow_pieces.h"

namespace lro {

namespace {

constexpr auto kResourceRoot = ":/qt/qml/Lumaro/";

// Only plain relative paths to PNG files: an id cannot leave the module's resources.
bool acceptable_path(const QString& path) {
    return !path.isEmpty() && !path.startsWith(QLatin1Char('/')) && !path.contains(QLatin1String("..")) &&
           path.endsWith(QLatin1String(".png"));
}

QSize fitted(QSize full, QSize fit) {
    double scale = 1.0;
    if (fit.width() > 0 && fit.width() < full.width()) scale = double(fit.width()) / full.width();
    if (fit.height() > 0 && fit.height() < full.height())
        scale = std::min(scale, double(fit.height()) / full.height());
    if (scale >= 1.0) return full;
    return QSize(std::max(1, qRound(full.width() * scale)), std::max(1, qRound(full.height() * scale)));
}

// The whole image, decoded by libpng itself, which the toolkit already has loaded: any QImageReader,
// even one told the format, first reads the metadata of every installed image plugin. The pixels are
// those Qt's own PNG reader gives (straight ARGB32).
QImage decode_whole(png_image& png) {
    png.format = PNG_FORMAT_BGRA;  // QImage::Format_ARGB32's byte order on a little-endian machine
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRA bytes are ARGB32 pixels only on little-endian");
    QImage image(static_cast<int>(png.width), static_cast<int>(png.height), QImage::Format_ARGB32);
    if (image.isNull() || !png_image_finish_read(&png, nullptr, image.bits(),
                                                 static_cast<png_int_32>(image.bytesPerLine()), nullptr)) {
        return {};
    }
    return image;
}

// Answers QML with what `make` gives for the id and the size asked.
class ImageProvider : public QQuickImageProvider {
  public:
    using Make = QImage (*)(const QString& id, QSize requested);
    explicit ImageProvider(Make make) : QQuickImageProvider(QQuickImageProvider::Image), make_(make) {}

    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override {
        QImage image = make_(id, requested);
        if (size) *size = image.size();
        return image;
    }

  private:
    Make make_;
};

void install(QQmlEngine& engine, const char* provider_id, ImageProvider::Make make) {
    if (!engine.imageProvider(QLatin1String(provider_id)))
        engine.addImageProvider(QLatin1String(provider_id), new ImageProvider(make));
}

}  // namespace

QImage read_bundled_image(const QString& path, QSize fit) {
    if (!acceptable_path(path)) return {};
    QFile file(QLatin1String(kResourceRoot) + path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), static_cast<size_t>(bytes.size())))
        return {};
    const QSize full(static_cast<int>(png.width), static_cast<int>(png.height));
    const QSize shown = fitted(full, fit);
    if (shown == full) {
        QImage image = decode_whole(png);
        png_image_free(&png);
        return image;
    }
    png_image_free(&png);
    // The usual sizes are made at build time by the reader below: the same pixels from a small file.
    if (QImage made = read_bundled_image(
            QStringLiteral("scaled/%1x%2/").arg(shown.width()).arg(shown.height()) + path, {});
        made.size() == shown) {
        return made;
    }
    // Scaled while read, as Qt's own PNG reader does it (its filter is not QImage::scaled's). Such
    // images (the logo, the window icon) are read off the UI thread or after the first frame.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    reader.setScaledSize(shown);
    return reader.read();
}

void install_bundled_images(QQmlEngine& engine) {
    install(engine, "lumaro", read_bundled_image);
    install(engine, "lumaro-shadow", shadow_piece);
}

}  // namespace lro

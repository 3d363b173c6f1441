#include "window/bundled_images.h"

#include <QFile>
#include <QImageReader>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <algorithm>

namespace lro {

namespace {

constexpr auto kProviderId = "lumaro";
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

class BundledImageProvider : public QQuickImageProvider {
  public:
    BundledImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override {
        QImage image = read_bundled_image(id, requested);
        if (size) *size = image.size();
        return image;
    }
};

}  // namespace

QImage read_bundled_image(const QString& path, QSize fit) {
    if (!acceptable_path(path)) return {};
    QFile file(QLatin1String(kResourceRoot) + path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The format is fixed and not guessed: Qt's built-in reader, no plugin asked.
    QImageReader reader(&file, "png");
    reader.setAutoDetectImageFormat(false);
    const QSize full = reader.size();
    if (!full.isValid()) return {};
    const QSize shown = fitted(full, fit);
    if (shown != full) reader.setScaledSize(shown);
    return reader.read();
}

void install_bundled_images(QQmlEngine& engine) {
    if (!engine.imageProvider(QLatin1String(kProviderId)))
        engine.addImageProvider(QLatin1String(kProviderId), new BundledImageProvider);
}

}  // namespace lro

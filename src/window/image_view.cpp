#include "window/image_view.h"

#include <QPainter>
#include <QPainterPath>

namespace lro {

ImageView::ImageView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Thumbnails are small and many: smooth scaling once per paint is cheap, and the window's
    // software renderer then draws the cached texture.
    setAntialiasing(true);
}

void ImageView::set_image(const QImage& image) {
    // QImage compares pixel by pixel only when the keys differ; the same image shares its key.
    if (image.cacheKey() == image_.cacheKey()) return;
    image_ = image;
    update();
    emit image_changed();
}

void ImageView::set_fit(Fit fit) {
    if (fit == fit_) return;
    fit_ = fit;
    update();
    emit fit_changed();
}

void ImageView::set_radius(qreal radius) {
    if (qFuzzyCompare(radius + 1, radius_ + 1)) return;
    radius_ = radius;
    update();
    emit radius_changed();
}

void ImageView::set_clip_rect(const QRectF& rect) {
    if (rect == clip_rect_) return;
    clip_rect_ = rect;
    update();
    emit clip_rect_changed();
}

void ImageView::paint(QPainter* painter) {
    const QRectF bounds(0, 0, width(), height());
    const QRectF target = image_target_rect(QSizeF(image_.size()), bounds, fit_);
    if (target.isEmpty()) return;
    const QRectF clip = clip_rect_.isEmpty() ? bounds : clip_rect_;
    QPainterPath path;
    if (radius_ > 0)
        path.addRoundedRect(clip, radius_, radius_);
    else
        path.addRect(clip);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(path);
    painter->drawImage(target, image_);
}

QRectF image_target_rect(QSizeF image, QRectF box, ImageView::Fit fit) {
    if (image.isEmpty() || box.isEmpty()) return {};
    const qreal sx = box.width() / image.width();
    const qreal sy = box.height() / image.height();
    const qreal scale = fit == ImageView::Cover ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF size = image * scale;
    return QRectF(box.x() + (box.width() - size.width()) / 2, box.y() + (box.height() - size.height()) / 2,
                  size.width(), size.height());
}

}  // namespace lro

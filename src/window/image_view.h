#pragma once
// An item that shows a QImage (a thumbnail, the QR code, the cover or watermark preview), scaled to
// contain or cover its box and clipped to a rounded rectangle. Qt Quick's Image takes only URLs and
// cannot clip round, and the images here are decoded in memory by the events feature.
#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickPaintedItem>
#include <QRectF>

namespace lro {

class ImageView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE set_image NOTIFY image_changed)
    Q_PROPERTY(Fit fit READ fit WRITE set_fit NOTIFY fit_changed)
    // Corner radius of the clip; 0 clips square.
    Q_PROPERTY(qreal radius READ radius WRITE set_radius NOTIFY radius_changed)
    // The rounded clip in the item's coordinates; empty means the item's own bounds. It may reach past
    // the item: a tile clips its thumbnail with the card's rounded rectangle inset by the card's
    // border, whose lower corners lie below the image.
    Q_PROPERTY(QRectF clipRect READ clip_rect WRITE set_clip_rect NOTIFY clip_rect_changed)

  public:
    enum Fit {
        Contain,  // the whole image, as large as fits, centred
        Cover,    // the box filled, the overflow cut off evenly on both sides
    };
    Q_ENUM(Fit)

    explicit ImageView(QQuickItem* parent = nullptr);

    QImage image() const { return image_; }
    void set_image(const QImage& image);
    Fit fit() const { return fit_; }
    void set_fit(Fit fit);
    qreal radius() const { return radius_; }
    void set_radius(qreal radius);
    QRectF clip_rect() const { return clip_rect_; }
    void set_clip_rect(const QRectF& rect);

    void paint(QPainter* painter) override;

  signals:
    void image_changed();
    void fit_changed();
    void radius_changed();
    void clip_rect_changed();

  private:
    QImage image_;
    Fit fit_ = Contain;
    qreal radius_ = 0;
    QRectF clip_rect_;
};

// Where an image of `image` size is drawn in `box` for a fit: centred, aspect ratio kept. An empty image
// or box draws nothing (an empty rectangle).
QRectF image_target_rect(QSizeF image, QRectF box, ImageView::Fit fit);

}  // namespace lro

// The image item: where an image lands for each fit, and what its rounded clip leaves out.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "window/image_view.h"

namespace lro {
namespace {

struct TargetCase {
    QSizeF image;
    QRectF box;
    ImageView::Fit fit;
    QRectF expected;
};

TEST(ImageViewTest, ImagesAreCentredAndKeepTheirAspectRatio) {
    const TargetCase cases[] = {
        // Contain: the whole image, as large as fits.
        {{1000, 500}, {0, 0, 300, 110}, ImageView::Contain, {40, 0, 220, 110}},
        {{100, 400}, {0, 0, 204, 204}, ImageView::Contain, {76.5, 0, 51, 204}},
        {{10, 10}, {0, 0, 204, 204}, ImageView::Contain, {0, 0, 204, 204}},  // scaled up too
        // Cover: the box filled, the overflow cut evenly.
        {{300, 150}, {0, 0, 150, 150}, ImageView::Cover, {-75, 0, 300, 150}},
        {{100, 400}, {6, 6, 150, 150}, ImageView::Cover, {6, -219, 150, 600}},
        // Nothing to draw.
        {{0, 0}, {0, 0, 150, 150}, ImageView::Cover, {}},
        {{100, 100}, {0, 0, 0, 150}, ImageView::Contain, {}},
    };
    for (const TargetCase& c : cases) {
        EXPECT_EQ(image_target_rect(c.image, c.box, c.fit), c.expected)
            << c.image.width() << "x" << c.image.height() << " fit " << c.fit;
    }
}

QImage painted(ImageView& view, QSize size) {
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    view.paint(&painter);
    return canvas;
}

bool drawn(const QImage& canvas, int x, int y) {
    return qAlpha(canvas.pixel(x, y)) == 255;
}

TEST(ImageViewTest, TheRoundedClipCutsTheCornersOnlyWhereTheClipHasThem) {
    QImage red(300, 150, QImage::Format_RGB32);
    red.fill(Qt::red);
    ImageView view;
    view.setSize({150, 150});
    view.set_image(red);
    view.set_fit(ImageView::Cover);
    view.set_radius(10);

    QImage canvas = painted(view, {150, 150});
    EXPECT_TRUE(drawn(canvas, 75, 75));
    EXPECT_TRUE(drawn(canvas, 0, 75));  // cover fills the box edge to edge
    EXPECT_FALSE(drawn(canvas, 0, 0));
    EXPECT_FALSE(drawn(canvas, 149, 149));

    // A tile's clip: the card (150 x 176) inset by its 3-px border; its lower corners lie below the
    // image, so the image's lower corners are square and its edges inset.
    view.set_clip_rect({3, 3, 144, 170});
    canvas = painted(view, {150, 150});
    EXPECT_FALSE(drawn(canvas, 1, 75));
    EXPECT_FALSE(drawn(canvas, 4, 4));
    EXPECT_TRUE(drawn(canvas, 10, 10));
    EXPECT_TRUE(drawn(canvas, 3, 149));
    EXPECT_TRUE(drawn(canvas, 146, 149));

    // Contain leaves the bands above and below the image empty.
    view.set_clip_rect({});
    view.set_radius(0);
    view.set_fit(ImageView::Contain);
    canvas = painted(view, {150, 150});
    EXPECT_FALSE(drawn(canvas, 75, 10));
    EXPECT_TRUE(drawn(canvas, 75, 75));
    EXPECT_TRUE(drawn(canvas, 0, 75));
}

TEST(ImageViewTest, SettingTheSameValuesNotifiesNothing) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ImageView view;
    int changes = 0;
    for (auto signal : {&ImageView::image_changed, &ImageView::fit_changed, &ImageView::radius_changed,
                        &ImageView::clip_rect_changed})
        QObject::connect(&view, signal, [&] { ++changes; });
    view.set_image(image);
    view.set_fit(ImageView::Cover);
    view.set_radius(8);
    view.set_clip_rect({1, 1, 2, 2});
    EXPECT_EQ(changes, 4);
    view.set_image(image);
    view.set_fit(ImageView::Cover);
    view.set_radius(8);
    view.set_clip_rect({1, 1, 2, 2});
    EXPECT_EQ(changes, 4);
}

}  // namespace
}  // namespace lro

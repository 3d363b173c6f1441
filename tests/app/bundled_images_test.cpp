// The built-in images as QML gets them through "image://lumaro/...": decoded no larger than asked,
// in their own proportions, and only from the module's own PNG files.
#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <memory>

#include "window/bundled_images.h"

namespace lro {
namespace {

struct Case {
    const char* name;
    const char* path;
    QSize fit;
    QSize expected;  // empty: no image
};

class BundledImages : public ::testing::TestWithParam<Case> {};

TEST_P(BundledImages, DecodesAtTheSizeAsked) {
    const Case& c = GetParam();
    const QImage image = read_bundled_image(QString::fromLatin1(c.path), c.fit);
    if (c.expected.isEmpty()) {
        EXPECT_TRUE(image.isNull());
    } else {
        EXPECT_EQ(image.size(), c.expected);
    }
}

// The pixels are those Qt's own PNG reader gives for the same file and size: same format (straight
// ARGB32, which the scene graph premultiplies), same channels, same scaling.
TEST_P(BundledImages, PixelsAreThoseOfQtsOwnReader) {
    const Case& c = GetParam();
    if (c.expected.isEmpty()) return;
    QFile file(QStringLiteral(":/qt/qml/Lumaro/") + QString::fromLatin1(c.path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QImageReader reader(&file, "png");
    if (reader.size() != c.expected) reader.setScaledSize(c.expected);
    const QImage expected = reader.read();
    ASSERT_FALSE(expected.isNull());
    const QImage image = read_bundled_image(QString::fromLatin1(c.path), c.fit);
    EXPECT_EQ(image.format(), expected.format());
    EXPECT_TRUE(image == expected) << "pixels differ from Qt's PNG reader";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BundledImages,
    ::testing::Values(Case{"whole_file", "assets/logo.png", {}, {900, 272}},
                      Case{"width_given_height_follows", "assets/logo.png", {450, 0}, {450, 136}},
                      Case{"height_given_width_follows", "assets/logo.png", {0, 136}, {450, 136}},
                      Case{"both_given_the_tighter_wins", "assets/window-icon.png", {64, 128}, {64, 64}},
                      Case{"never_enlarged", "assets/window-icon.png", {1024, 1024}, {512, 512}},
                      Case{"logo_as_shown", "assets/logo.png", {210, 0}, {210, 63}},
                      Case{"logo_as_shown_at_twice_the_density", "assets/logo.png", {420, 0}, {420, 127}},
                      Case{"shadow_whole", "shadows/card.png", {}, {157, 157}},
                      Case{"missing_file", "assets/none.png", {}, {}},
                      Case{"outside_the_images", "../Lumaro/assets/logo.png", {}, {}},
                      Case{"absolute_path", "/qt/qml/Lumaro/assets/logo.png", {}, {}},
                      Case{"not_a_png_name", "shell/MainWindow.qml", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BundledImageShadow, TheGeneratedShadowIsThere) {
    EXPECT_FALSE(read_bundled_image(QStringLiteral("shadows/card.png")).isNull());
}

// The engine's provider answers with the decoded size, which the Image item takes as its own.
TEST(BundledImageProvider, InstalledOnceAndAnswersAtTheRequestedSize) {
    QQmlEngine engine;
    install_bundled_images(engine);
    auto* provider = engine.imageProvider(QStringLiteral("lumaro"));
    ASSERT_NE(provider, nullptr);
    install_bundled_images(engine);  // a second call keeps the one provider
    EXPECT_EQ(engine.imageProvider(QStringLiteral("lumaro")), provider);

    QSize size;
    const QImage image = static_cast<QQuickImageProvider*>(provider)->requestImage(
        QStringLiteral("assets/logo.png"), &size, QSize(210, 0));
    EXPECT_EQ(image.size(), QSize(210, 63));
    EXPECT_EQ(size, image.size());
}

}  // namespace
}  // namespace lro

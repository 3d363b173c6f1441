// The pieces a shadow is drawn from ("image://lumaro-shadow/<name>/<piece>"): put back together they
// are the nine-patch stretched by repeating its middle row and column, whatever the edges' lengths.
#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>

#include "window/bundled_images.h"
#include "window/shadow_pieces.h"

namespace lro {
namespace {

QImage piece(const char* name, const char* which, QSize requested = {}) {
    return shadow_piece(QString::fromLatin1(name) + u'/' + QString::fromLatin1(which), requested);
}

// The nine-patch's pixel that lands at `t` on a side stretched by `length - 1` in the middle.
int source_of(int t, int corner, int length) {
    if (t < corner) return t;
    if (t < corner + length) return corner;
    return t - length + 1;
}

TEST(ShadowPieces, PutTogetherTheyAreTheNinePatchWithItsMiddleRepeated) {
    for (const char* name : {"card", "popup"}) {
        QImage patch = read_bundled_image(QStringLiteral("shadows/%1.png").arg(QLatin1String(name)));
        ASSERT_FALSE(patch.isNull()) << name;
        patch.convertTo(QImage::Format_ARGB32_Premultiplied);
        const int corner = patch.width() / 2;
        for (const QSize edges : {QSize(1, 1), QSize(5, 64), QSize(324, 3)}) {
            SCOPED_TRACE(std::string(name) + " edges " + std::to_string(edges.width()) + "x" +
                         std::to_string(edges.height()));
            const int w = 2 * corner + edges.width();
            const int h = 2 * corner + edges.height();
            QImage whole(w, h, QImage::Format_ARGB32_Premultiplied);
            whole.fill(Qt::transparent);
            {
                QPainter painter(&whole);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                const int right = corner + edges.width();
                const int bottom = corner + edges.height();
                const struct {
                    const char* which;
                    QPoint at;
                    QSize expected;
                } parts[] = {
                    {"top-left", {0, 0}, {corner, corner}},
                    {"top", {corner, 0}, {edges.width(), corner}},
                    {"top-right", {right, 0}, {corner, corner}},
                    {"left", {0, corner}, {corner, edges.height()}},
                    {"right", {right, corner}, {corner, edges.height()}},
                    {"bottom-left", {0, bottom}, {corner, corner}},
                    {"bottom", {corner, bottom}, {edges.width(), corner}},
                    {"bottom-right", {right, bottom}, {corner, corner}},
                };
                for (const auto& part : parts) {
                    const QImage image = piece(name, part.which, edges);
                    ASSERT_EQ(image.size(), part.expected) << part.which;
                    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied) << part.which;
                    painter.drawImage(part.at, image);
                }
            }
            // The middle is not drawn: only the frame around it is compared.
            int wrong = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const bool middle = x >= corner && x < corner + edges.width() && y >= corner &&
                                        y < corner + edges.height();
                    if (middle) continue;
                    const QRgb expected = patch.pixel(source_of(x, corner, edges.width()),
                                                      source_of(y, corner, edges.height()));
                    if (whole.pixel(x, y) != expected && ++wrong <= 3)
                        ADD_FAILURE() << "pixel " << x << "," << y;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(ShadowPieces, NoPieceForAnIdOrLengthItCannotMake) {
    const struct {
        const char* id;
        QSize requested;
    } cases[] = {
        {"card", {10, 10}},         // no piece named
        {"card/", {10, 10}},        // empty piece
        {"card/middle", {10, 10}},  // the middle is never made
        {"none/top", {10, 10}},     // no such shadow
        {"Card/top", {10, 10}},     // names are lower case letters only
        {"../card/top", {10, 10}},  // nor a path
        {"shadows/card/top", {10, 10}},
        {"card/top", {0, 10}},  // an edge needs its length
        {"card/left", {10, -1}},
        {"card/bottom", {40000, 10}},  // longer than any screen
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(shadow_piece(QString::fromLatin1(c.id), c.requested).isNull()) << c.id;
    }
    // A corner ignores the size asked: it is the nine-patch's own.
    EXPECT_EQ(piece("card", "top-left", {1, 1}).size(), piece("card", "top-left").size());
}

// Installed with the built-in images, answering with the size it made.
TEST(ShadowPieces, TheEnginesProviderAnswersAtTheLengthAsked) {
    QQmlEngine engine;
    install_bundled_images(engine);
    auto* provider = static_cast<QQuickImageProvider*>(engine.imageProvider(QStringLiteral("lumaro-shadow")));
    ASSERT_NE(provider, nullptr);
    QSize size;
    const QImage image = provider->requestImage(QStringLiteral("card/top"), &size, QSize(300, 78));
    EXPECT_EQ(image.width(), 300);
    EXPECT_EQ(size, image.size());
}

}  // namespace
}  // namespace lro

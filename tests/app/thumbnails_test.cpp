// A fetched thumbnail reaches the first photo row with its id, unless the view moved on meanwhile.
#include <gtest/gtest.h>

#include <QImage>

#include "app_fixture.h"
#include "events/thumbnails.h"
#include "window/events_models.h"

namespace lro::test {
namespace {

// Exercises apply_thumbnail, which puts an image into the photo rows model by photo id. The caller
// passes the view generation read when the fetch began, and the image is dropped if that number no
// longer matches the state's. The fixture fills the model before each test and empties it
// afterwards.
class ThumbnailTest : public testing::Test {
  protected:
    void SetUp() override {
        rows = photo_rows_model();
        // The id "b" appears twice, after a different row, so the tests can tell the first match
        // from the first row and from the last match.
        rows->set_rows({row("a"), row("b"), row("b")});
        image = QImage(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
    }
    void TearDown() override { rows->clear(); }

    static QVariantMap row(const QString& id) {
        return {{"id", id}, {"thumbnail", QImage()}, {"has_thumb", false}};
    }
    bool has_thumb(int i) const { return rows->row(i).value("has_thumb").toBool(); }

    AppHarness app;
    VariantRowModel* rows = nullptr;
    QImage image;
};

TEST_F(ThumbnailTest, OnlyTheFirstRowWithTheIdGetsTheImage) {
    int changed = 0;
    QObject::connect(rows, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         // Both ends must be row 1; a signal covering rows 1 to 2 would fail.
                         EXPECT_EQ(from.row(), 1);
                         EXPECT_EQ(to.row(), 1);
                         ++changed;
                     });
    apply_thumbnail("b", image, app.state->view_generation.load(), app.state, app.window.get());
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(has_thumb(0));
    EXPECT_TRUE(has_thumb(1));
    EXPECT_FALSE(has_thumb(2));
    EXPECT_EQ(rows->row(1).value("thumbnail").value<QImage>(), image);
    EXPECT_EQ(rows->row(1).value("id").toString(), "b");
}

TEST_F(ThumbnailTest, ALateThumbnailOrAGoneRowChangesNothing) {
    const std::uint64_t started = app.state->view_generation.load();
    app.state->view_generation.fetch_add(1);  // another event was opened meanwhile
    apply_thumbnail("a", image, started, app.state, app.window.get());
    // This call and the next pass the current generation, so only the unknown id, then the null
    // window, can stop the update.
    apply_thumbnail("zzz", image, app.state->view_generation.load(), app.state, app.window.get());
    apply_thumbnail("a", image, app.state->view_generation.load(), app.state, QPointer<MainWindow>());
    for (int i = 0; i < rows->count(); ++i) EXPECT_FALSE(has_thumb(i)) << i;
}

}  // namespace
}  // namespace lro::test

// The photo grid's model changes only what differs, so the grid keeps its tiles and its scroll position.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QImage>
#include <QSignalSpy>

#include "../qt_wait.h"
#include "window/photo_row_model.h"

namespace lro::test {
namespace {

// The thumbnail and cover fields keep their defaults, so two rows made from the same id and
// selection are equal, and applying one over the other changes nothing.
PhotoRowData photo(const QString& id, bool selected = false) {
    PhotoRowData row;
    row.id = id;
    row.caption = "#" + id;
    row.status = "done";
    row.selected = selected;
    return row;
}

std::vector<PhotoRowData> photos(const QStringList& ids) {
    std::vector<PhotoRowData> rows;
    for (const QString& id : ids) rows.push_back(photo(id));
    return rows;
}

QStringList ids_of(const PhotoRowModel& model) {
    QStringList ids;
    for (const PhotoRowData& row : model.rows()) ids << row.id;
    return ids;
}

// The tester aborts the run when the model breaks the item model contract, so each test checks the
// notifications as well. The model must stay the first member, because the tester and the spies
// are built from its address.
class PhotoRowModelTest : public testing::Test {
  protected:
    PhotoRowModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    QSignalSpy inserted{&model, &QAbstractItemModel::rowsInserted};
    QSignalSpy removed{&model, &QAbstractItemModel::rowsRemoved};
    QSignalSpy changed{&model, &QAbstractItemModel::dataChanged};
};

TEST_F(PhotoRowModelTest, APageArrivesAsOneInsertionAfterTheRowsBefore) {
    model.append_rows(photos({"a", "b"}));
    model.append_rows(photos({"c", "d", "e"}));
    // An empty page must give no signal, as there is no valid range of rows to announce.
    model.append_rows({});
    ASSERT_EQ(inserted.count(), 2);
    // The arguments of rowsInserted are parent, first and last. Two rows were there before, so the
    // three new ones take rows 2 to 4.
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 2);
    EXPECT_EQ(inserted.at(1).at(2).toInt(), 4);
    EXPECT_EQ(ids_of(model), QStringList({"a", "b", "c", "d", "e"}));
    // QML delegates reach the values by these names, so a renamed role would break them without a
    // compile error.
    const QHash<int, QByteArray> roles = model.roleNames();
    for (const char* name : {"id", "caption", "status", "thumbnail", "has_thumb", "is_cover", "selected"})
        EXPECT_TRUE(roles.values().contains(name)) << name;
}

TEST_F(PhotoRowModelTest, AThumbnailOrASelectionChangesOneRowAndOnlyItsRoles) {
    model.append_rows(photos({"a", "b", "c"}));
    PhotoRowData row = model.rows()[1];
    row.thumbnail = QImage(3, 3, QImage::Format_RGBA8888);
    row.has_thumb = true;
    model.set_row(1, row);
    // The row still holds the thumbnail set above, so only the selection differs from what the
    // model has.
    row.selected = true;
    model.set_row(1, row);
    model.set_row(1, row);  // the same again: nothing to tell
    model.set_row(3, row);  // past the end
    model.set_row(-1, row);
    ASSERT_EQ(changed.count(), 2);
    for (const QList<QVariant>& signal : changed) {
        EXPECT_EQ(signal.at(0).toModelIndex().row(), 1);
        EXPECT_EQ(signal.at(1).toModelIndex().row(), 1);
    }
    // The third argument of dataChanged lists the roles to read again. Naming just those spares
    // the view from fetching the image anew for a mere selection.
    const auto roles = [&](int i) { return changed.at(i).at(2).value<QList<int>>(); };
    EXPECT_EQ(roles(0), QList<int>({PhotoRowModel::ThumbnailRole, PhotoRowModel::HasThumbRole}));
    EXPECT_EQ(roles(1), QList<int>({PhotoRowModel::SelectedRole}));
    EXPECT_EQ(model.selected_ids(), QStringList({"b"}));
    EXPECT_EQ(model.data(model.index(1), PhotoRowModel::ThumbnailRole).value<QImage>().size(), QSize(3, 3));
}

TEST_F(PhotoRowModelTest, ApplyRowsTouchesOnlyTheRowsThatDiffer) {
    // The model is empty here, so these rows are all insertions and add nothing to the changes
    // counted below.
    model.apply_rows(photos({"a", "b", "c", "d"}));
    std::vector<PhotoRowData> next = photos({"a", "b", "x"});
    next[0].is_cover = true;
    model.apply_rows(next);
    // Rows are compared by position: row 0 gains the cover flag, row 1 is equal and stays silent,
    // row 2 turns from c into x, and the surplus row 3 is removed.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 2);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 3);
    EXPECT_EQ(ids_of(model), QStringList({"a", "b", "x"}));
}

TEST_F(PhotoRowModelTest, RemovingIdsDropsExactlyThoseRowsInRuns) {
    model.append_rows(photos({"a", "b", "c", "d", "e", "f"}));
    model.remove_ids({"b", "c", "f", "zz"});
    EXPECT_EQ(ids_of(model), QStringList({"a", "d", "e"}));
    // b and c are neighbours and go in one removal, f goes in a second, and the unknown zz is
    // passed over.
    EXPECT_EQ(removed.count(), 2);
    // Positions are those after the removal: e has moved from 4 to 2.
    EXPECT_EQ(model.find("e"), 2);
    EXPECT_EQ(model.find("b"), -1);
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(PhotoRowModelTest, ThumbnailsPastTheLimitAreDroppedOldestFirstAndAskedForWhenRead) {
    QSignalSpy wanted(&model, &PhotoRowModel::thumbnail_wanted);
    model.set_thumbnail_limit(2);
    model.append_rows(photos({"a", "b", "c"}));
    const QImage image(3, 3, QImage::Format_RGBA8888);
    // With a limit of two, the third thumbnail pushes out the first.
    for (int i = 0; i < 3; ++i) model.set_thumbnail(i, image);
    EXPECT_FALSE(model.rows()[0].has_thumb);
    EXPECT_TRUE(model.rows()[0].thumbnail.isNull());
    EXPECT_TRUE(model.rows()[1].has_thumb);
    EXPECT_TRUE(model.rows()[2].has_thumb);

    // b still has its image, so this read asks for nothing. Of the two reads of a, only the one
    // for the image asks; the flag can be read freely.
    model.data(model.index(1), PhotoRowModel::ThumbnailRole);
    model.data(model.index(0), PhotoRowModel::ThumbnailRole);
    model.data(model.index(0), PhotoRowModel::HasThumbRole);
    ASSERT_TRUE(qt_wait_until([&] { return wanted.count() == 1; }));
    // Leaves time for a second, unwanted signal before the count is checked again.
    qt_spin(std::chrono::milliseconds(20));
    ASSERT_EQ(wanted.count(), 1);
    EXPECT_EQ(wanted.at(0).at(0).toString(), "a");

    // Loaded again, it drops the one that has held its thumbnail longest.
    model.set_thumbnail(0, image);
    EXPECT_TRUE(model.rows()[0].has_thumb);
    // b was read after c was filled and still goes first: the age counts from when a thumbnail was
    // set, and reading does not renew it.
    EXPECT_FALSE(model.rows()[1].has_thumb);
    EXPECT_TRUE(model.rows()[2].has_thumb);
}

}  // namespace
}  // namespace lro::test

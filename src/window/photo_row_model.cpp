/*
 * Keeps the rows of the photo grid and bounds how many of them hold a decoded thumbnail.
 * set_thumbnail stamps each image with a growing number, and past the limit drop_oldest_thumbnail
 * empties the row with the lowest stamp and notes its id in dropped_. When a view next reads that
 * row's thumbnail, data() takes the note back and asks for the image through thumbnail_wanted.
 * Stamps and notes are keyed by id, so removing rows must clear them too.
 */
#include "window/photo_row_model.h"

#include <QSet>
#include <algorithm>
#include <array>

namespace lro {

namespace {

// In the order of PhotoRowModel::Role.
constexpr std::array kRoles{
    row_role<&PhotoRowData::id>("id"),
    row_role<&PhotoRowData::caption>("caption"),
    row_role<&PhotoRowData::status>("status"),
    row_role<&PhotoRowData::thumbnail>("thumbnail"),
    row_role<&PhotoRowData::has_thumb>("has_thumb"),
    row_role<&PhotoRowData::is_cover>("is_cover"),
    row_role<&PhotoRowData::selected>("selected"),
};
static_assert(kRoles.size() == PhotoRowModel::SelectedRole - int(Qt::UserRole));

}  // namespace

PhotoRowModel::PhotoRowModel(QObject* parent) : RowModel(kRoles, parent) {}

QVariant PhotoRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const PhotoRowData& row = rows_[static_cast<std::size_t>(index.row())];
    // remove() is true only for the first such read after a drop, so further reads of the same
    // tile ask for nothing more.
    if ((role == ThumbnailRole || role == HasThumbRole) && dropped_.remove(row.id)) {
        // Asked for after this read has ended, so a view never sees the model change inside data().
        auto* self = const_cast<PhotoRowModel*>(this);
        QMetaObject::invokeMethod(
            self, [self, id = row.id] { emit self->thumbnail_wanted(id); }, Qt::QueuedConnection);
    }
    return RowModel::data(index, role);
}

void PhotoRowModel::remove_ids(const QStringList& ids) {
    const QSet<QString> gone(ids.begin(), ids.end());
    for (const QString& id : gone) {
        if (const auto stamp = thumb_stamp_.find(id); stamp != thumb_stamp_.end()) {
            thumb_order_.erase(*stamp);
            thumb_stamp_.erase(stamp);
        }
        dropped_.remove(id);
    }
    // From the end, so the indexes of the runs still to remove stay valid.
    int end = count();
    // With rows a b c d e and b, c, e gone, this removes row 4, then rows 1 to 2, each run with
    // one notification.
    while (end > 0) {
        if (!gone.contains(rows_[static_cast<std::size_t>(end - 1)].id)) {
            --end;
            continue;
        }
        int begin = end - 1;
        while (begin > 0 && gone.contains(rows_[static_cast<std::size_t>(begin - 1)].id)) --begin;
        beginRemoveRows(QModelIndex(), begin, end - 1);
        rows_.erase(rows_.begin() + begin, rows_.begin() + end);
        endRemoveRows();
        end = begin;
    }
}

void PhotoRowModel::set_thumbnail(int index, const QImage& image) {
    if (index < 0 || index >= count()) return;
    PhotoRowData row = rows_[static_cast<std::size_t>(index)];
    row.thumbnail = image;
    row.has_thumb = !image.isNull();
    set_row(index, row);
    dropped_.remove(row.id);
    // A row given a new image loses its old stamp first, so it counts once towards the limit and
    // moves to the newest place.
    if (const auto old = thumb_stamp_.find(row.id); old != thumb_stamp_.end()) thumb_order_.erase(*old);
    if (!row.has_thumb) {
        thumb_stamp_.remove(row.id);
        return;
    }
    // The newest stamp is the highest and the limit counts as at least 1, so the loop below never
    // drops the image just given.
    thumb_stamp_.insert(row.id, next_stamp_);
    thumb_order_.emplace(next_stamp_++, row.id);
    while (static_cast<int>(thumb_order_.size()) > std::max(thumbnail_limit_, 1)) drop_oldest_thumbnail();
}

void PhotoRowModel::drop_oldest_thumbnail() {
    const QString id = thumb_order_.begin()->second;
    thumb_order_.erase(thumb_order_.begin());
    thumb_stamp_.remove(id);
    const int index = find(id);
    if (index < 0) return;
    PhotoRowData row = rows_[static_cast<std::size_t>(index)];
    row.thumbnail = QImage();
    row.has_thumb = false;
    // Noted before set_row, because dataChanged can make a view read the row at once, and that
    // read must already find the note.
    dropped_.insert(id);
    set_row(index, row);
}

void PhotoRowModel::clear() {
    thumb_order_.clear();
    thumb_stamp_.clear();
    dropped_.clear();
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int PhotoRowModel::find(const QString& id) const {
    for (int i = 0; i < count(); ++i)
        if (rows_[static_cast<std::size_t>(i)].id == id) return i;
    return -1;
}

QStringList PhotoRowModel::selected_ids() const {
    QStringList ids;
    for (const PhotoRowData& row : rows_)
        if (row.selected) ids << row.id;
    return ids;
}

}  // namespace lro

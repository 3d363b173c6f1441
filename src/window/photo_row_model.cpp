#include "window/photo_row_model.h"

#include <QSet>
#include <algorithm>

namespace lro {

namespace {

// The roles whose values differ between two rows; images are compared by identity, not pixel by pixel.
QList<int> changed_roles(const PhotoRowData& a, const PhotoRowData& b) {
    QList<int> roles;
    if (a.id != b.id) roles << PhotoRowModel::IdRole;
    if (a.caption != b.caption) roles << PhotoRowModel::CaptionRole;
    if (a.status != b.status) roles << PhotoRowModel::StatusRole;
    if (a.thumbnail.cacheKey() != b.thumbnail.cacheKey()) roles << PhotoRowModel::ThumbnailRole;
    if (a.has_thumb != b.has_thumb) roles << PhotoRowModel::HasThumbRole;
    if (a.is_cover != b.is_cover) roles << PhotoRowModel::IsCoverRole;
    if (a.selected != b.selected) roles << PhotoRowModel::SelectedRole;
    return roles;
}

}  // namespace

PhotoRowModel::PhotoRowModel(QObject* parent) : QAbstractListModel(parent) {}

int PhotoRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant PhotoRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const PhotoRowData& row = rows_[static_cast<std::size_t>(index.row())];
    if ((role == ThumbnailRole || role == HasThumbRole) && dropped_.remove(row.id)) {
        // Asked for after this read has ended, so a view never sees the model change inside data().
        auto* self = const_cast<PhotoRowModel*>(this);
        QMetaObject::invokeMethod(
            self, [self, id = row.id] { emit self->thumbnail_wanted(id); }, Qt::QueuedConnection);
    }
    switch (role) {
        case IdRole:
            return row.id;
        case CaptionRole:
            return row.caption;
        case StatusRole:
            return row.status;
        case ThumbnailRole:
            return row.thumbnail;
        case HasThumbRole:
            return row.has_thumb;
        case IsCoverRole:
            return row.is_cover;
        case SelectedRole:
            return row.selected;
        default:
            return {};
    }
}

QHash<int, QByteArray> PhotoRowModel::roleNames() const {
    return {
        {IdRole, "id"},
        {CaptionRole, "caption"},
        {StatusRole, "status"},
        {ThumbnailRole, "thumbnail"},
        {HasThumbRole, "has_thumb"},
        {IsCoverRole, "is_cover"},
        {SelectedRole, "selected"},
    };
}

void PhotoRowModel::set_row(int index, const PhotoRowData& row) {
    if (index < 0 || index >= count()) return;
    PhotoRowData& held = rows_[static_cast<std::size_t>(index)];
    const QList<int> roles = changed_roles(held, row);
    if (roles.isEmpty()) return;
    held = row;
    const QModelIndex at = this->index(index);
    emit dataChanged(at, at, roles);
}

void PhotoRowModel::apply_rows(const std::vector<PhotoRowData>& rows) {
    const std::size_t kept = std::min(rows.size(), rows_.size());
    for (std::size_t i = 0; i < kept; ++i) set_row(static_cast<int>(i), rows[i]);
    if (rows.size() > rows_.size()) {
        append_rows(
            std::vector<PhotoRowData>(rows.begin() + static_cast<std::ptrdiff_t>(rows_.size()), rows.end()));
    } else if (rows.size() < rows_.size()) {
        beginRemoveRows(QModelIndex(), static_cast<int>(rows.size()), count() - 1);
        rows_.resize(rows.size());
        endRemoveRows();
    }
}

void PhotoRowModel::append_rows(const std::vector<PhotoRowData>& rows) {
    if (rows.empty()) return;
    beginInsertRows(QModelIndex(), count(), count() + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    endInsertRows();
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
    if (const auto old = thumb_stamp_.find(row.id); old != thumb_stamp_.end()) thumb_order_.erase(*old);
    if (!row.has_thumb) {
        thumb_stamp_.remove(row.id);
        return;
    }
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

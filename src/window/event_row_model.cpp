#include "window/event_row_model.h"

#include <algorithm>

namespace lro {

namespace {

// The roles whose values differ between two rows, so a changed count re-evaluates only that text.
QList<int> changed_roles(const EventRowData& a, const EventRowData& b) {
    QList<int> roles;
    if (a.counts != b.counts) roles << EventRowModel::CountsRole;
    if (a.name != b.name) roles << EventRowModel::NameRole;
    if (a.slug != b.slug) roles << EventRowModel::SlugRole;
    if (a.subtitle != b.subtitle) roles << EventRowModel::SubtitleRole;
    if (a.visibility != b.visibility) roles << EventRowModel::VisibilityRole;
    if (a.can_manage != b.can_manage) roles << EventRowModel::CanManageRole;
    return roles;
}

}  // namespace

EventRowModel::EventRowModel(QObject* parent) : QAbstractListModel(parent) {}

int EventRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant EventRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const EventRowData& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case CountsRole:
            return row.counts;
        case NameRole:
            return row.name;
        case SlugRole:
            return row.slug;
        case SubtitleRole:
            return row.subtitle;
        case VisibilityRole:
            return row.visibility;
        case CanManageRole:
            return row.can_manage;
        default:
            return {};
    }
}

QHash<int, QByteArray> EventRowModel::roleNames() const {
    return {
        {CountsRole, "counts"},
        {NameRole, "name"},
        {SlugRole, "slug"},
        {SubtitleRole, "subtitle"},
        {VisibilityRole, "visibility"},
        {CanManageRole, "can_manage"},
    };
}

void EventRowModel::apply_rows(const std::vector<EventRowData>& rows) {
    const std::size_t kept = std::min(rows.size(), rows_.size());
    for (std::size_t i = 0; i < kept; ++i) {
        if (rows_[i] == rows[i]) continue;
        const QList<int> roles = changed_roles(rows_[i], rows[i]);
        rows_[i] = rows[i];
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at, roles);
    }
    if (rows.size() > rows_.size()) {
        beginInsertRows(QModelIndex(), static_cast<int>(rows_.size()), static_cast<int>(rows.size()) - 1);
        rows_.insert(rows_.end(), rows.begin() + static_cast<std::ptrdiff_t>(rows_.size()), rows.end());
        endInsertRows();
    } else if (rows.size() < rows_.size()) {
        beginRemoveRows(QModelIndex(), static_cast<int>(rows.size()), static_cast<int>(rows_.size()) - 1);
        rows_.resize(rows.size());
        endRemoveRows();
    }
}

}  // namespace lro

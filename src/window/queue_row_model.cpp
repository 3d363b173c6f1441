#include "window/queue_row_model.h"

#include <algorithm>

namespace lro {

namespace {

// The roles whose values differ between two rows, so a progress tick only re-evaluates what it touched.
QList<int> changed_roles(const QueueRowData& a, const QueueRowData& b) {
    QList<int> roles;
    if (a.name != b.name) roles << QueueRowModel::NameRole;
    if (a.path != b.path) roles << QueueRowModel::PathRole;
    if (a.size != b.size) roles << QueueRowModel::SizeRole;
    if (a.status_id != b.status_id) roles << QueueRowModel::StatusIdRole;
    if (a.status != b.status) roles << QueueRowModel::StatusRole;
    if (a.id != b.id) roles << QueueRowModel::IdRole;
    if (a.progress != b.progress) roles << QueueRowModel::ProgressRole;
    return roles;
}

}  // namespace

QueueRowModel::QueueRowModel(QObject* parent) : QAbstractListModel(parent) {}

int QueueRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant QueueRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const QueueRowData& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case NameRole:
            return row.name;
        case PathRole:
            return row.path;
        case SizeRole:
            return row.size;
        case StatusIdRole:
            return row.status_id;
        case StatusRole:
            return row.status;
        case IdRole:
            return row.id;
        case ProgressRole:
            return row.progress;
        default:
            return {};
    }
}

QHash<int, QByteArray> QueueRowModel::roleNames() const {
    return {
        {NameRole, "name"},     {PathRole, "path"}, {SizeRole, "size"},         {StatusIdRole, "status_id"},
        {StatusRole, "status"}, {IdRole, "id"},     {ProgressRole, "progress"},
    };
}

void QueueRowModel::apply_rows(const std::vector<QueueRowData>& rows) {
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

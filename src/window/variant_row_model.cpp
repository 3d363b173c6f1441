/*
 * Serves a list of maps to Qt views: role numbers become positions in a key list fixed at
 * construction, and those keys look up values in the row's map. Changes to the rows are announced
 * through the matching model signals.
 */
#include "window/variant_row_model.h"

#include <utility>

namespace lro {

namespace {

constexpr int kFirstRole = Qt::UserRole + 1;

}  // namespace

VariantRowModel::VariantRowModel(QList<QByteArray> role_names, QObject* parent)
    : QAbstractListModel(parent), role_names_(std::move(role_names)) {
    role_keys_.reserve(role_names_.size());
    for (const QByteArray& name : role_names_) role_keys_.append(QString::fromUtf8(name));
}

int VariantRowModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent counts zero.
    return parent.isValid() ? 0 : count();
}

QVariant VariantRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const qsizetype key = role - kFirstRole;
    // Built-in roles such as Qt::DisplayRole (0) give a negative key and end here.
    if (key < 0 || key >= role_keys_.size()) return {};
    return rows_[index.row()].value(role_keys_[key]);
}

QHash<int, QByteArray> VariantRowModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < role_names_.size(); ++i)
        names.insert(kFirstRole + static_cast<int>(i), role_names_[i]);
    return names;
}

QVariantMap VariantRowModel::row(int i) const {
    if (i < 0 || i >= count()) return {};
    return rows_[i];
}

void VariantRowModel::set_rows(QList<QVariantMap> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void VariantRowModel::set_row(int i, QVariantMap row) {
    if (i < 0 || i >= count() || rows_[i] == row) return;
    rows_[i] = std::move(row);
    const QModelIndex at = index(i);
    // Without a role list, views reread every role of the row.
    emit dataChanged(at, at);
}

void VariantRowModel::append(QVariantMap row) {
    // The range is inclusive and taken before the append: with 3 rows, first and last are both 3.
    beginInsertRows(QModelIndex(), count(), count());
    rows_.append(std::move(row));
    endInsertRows();
}

void VariantRowModel::clear() {
    if (rows_.isEmpty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

}  // namespace lro

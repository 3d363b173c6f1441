#pragma once
// A list model of typed rows: a row struct and a table of its roles. It changes only the rows and roles
// that differ, so a view keeps its rows and scroll position.
#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QVariant>
#include <algorithm>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

namespace lro {

// Whether two values of a row's field are the same; images by identity, not pixel by pixel.
inline bool same_field(const QImage& a, const QImage& b) {
    return a.cacheKey() == b.cacheKey();
}
template <class T>
bool same_field(const T& a, const T& b) {
    return a == b;
}

// One role of a row type: the name the views read it by, its value in a row, and whether two rows
// differ in it.
template <class Row>
struct RowRole {
    const char* name;
    QVariant (*value)(const Row&);
    bool (*same)(const Row&, const Row&);
};

template <class M>
struct RowField;
template <class Row, class T>
struct RowField<T Row::*> {
    using row = Row;
};

// The role that reads one field of the row.
template <auto Field>
constexpr RowRole<typename RowField<decltype(Field)>::row> row_role(const char* name) {
    using Row = typename RowField<decltype(Field)>::row;
    return {name, [](const Row& r) { return QVariant::fromValue(r.*Field); },
            [](const Row& a, const Row& b) { return same_field(a.*Field, b.*Field); }};
}

// Role i of the table is Qt::UserRole + 1 + i; the table outlives the model (a static of the subclass).
template <class Row>
class RowModel : public QAbstractListModel {
  public:
    RowModel(std::span<const RowRole<Row>> roles, QObject* parent)
        : QAbstractListModel(parent), roles_(roles) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : count();
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        if (role <= Qt::UserRole || role > role_of(roles_.size() - 1)) return {};
        return roles_[static_cast<std::size_t>(role - Qt::UserRole - 1)].value(
            rows_[static_cast<std::size_t>(index.row())]);
    }

    QHash<int, QByteArray> roleNames() const override {
        QHash<int, QByteArray> names;
        for (std::size_t i = 0; i < roles_.size(); ++i) names.insert(role_of(i), roles_[i].name);
        return names;
    }

    // Makes the model hold these rows: a row is replaced only where a field differs, missing rows are
    // appended and surplus rows removed from the end. An empty model takes them in one insertion.
    void apply_rows(std::vector<Row>&& rows) {
        if (rows_.empty()) {
            append_rows(std::move(rows));
            return;
        }
        const std::size_t kept = std::min(rows.size(), rows_.size());
        for (std::size_t i = 0; i < kept; ++i) set_row(static_cast<int>(i), std::move(rows[i]));
        if (rows.size() > rows_.size()) {
            rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(rows_.size()));
            append_rows(std::move(rows));
        } else if (rows.size() < rows_.size()) {
            beginRemoveRows(QModelIndex(), static_cast<int>(rows.size()), count() - 1);
            rows_.resize(rows.size());
            endRemoveRows();
        }
    }
    void apply_rows(const std::vector<Row>& rows) { apply_rows(std::vector<Row>(rows)); }

    // Adds a batch (one page) at the end with one insertion.
    void append_rows(std::vector<Row>&& rows) {
        if (rows.empty()) return;
        beginInsertRows(QModelIndex(), count(), count() + static_cast<int>(rows.size()) - 1);
        if (rows_.empty()) {
            rows_ = std::move(rows);
        } else {
            rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                         std::make_move_iterator(rows.end()));
        }
        endInsertRows();
    }
    void append_rows(const std::vector<Row>& rows) { append_rows(std::vector<Row>(rows)); }

    // Stores one row back, notifying only the roles that differ; an index outside the model does nothing.
    void set_row(int index, const Row& row) { store_row(index, row); }
    void set_row(int index, Row&& row) { store_row(index, std::move(row)); }

    const std::vector<Row>& rows() const { return rows_; }
    int count() const { return static_cast<int>(rows_.size()); }

  protected:
    std::vector<Row> rows_;

  private:
    template <class R>
    void store_row(int index, R&& row) {
        if (index < 0 || index >= count()) return;
        Row& held = rows_[static_cast<std::size_t>(index)];
        QList<int> changed;
        for (std::size_t i = 0; i < roles_.size(); ++i) {
            if (!roles_[i].same(held, row)) changed << role_of(i);
        }
        if (changed.isEmpty()) return;
        held = std::forward<R>(row);
        const QModelIndex at = this->index(index);
        emit dataChanged(at, at, changed);
    }

    static int role_of(std::size_t i) { return Qt::UserRole + 1 + static_cast<int>(i); }

    std::span<const RowRole<Row>> roles_;
};

}  // namespace lro

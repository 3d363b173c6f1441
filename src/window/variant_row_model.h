#pragma once
// A list model whose rows are maps from role name to value, for lists whose roles the screens choose.
#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>

namespace lro {

class VariantRowModel : public QAbstractListModel {
    Q_OBJECT

  public:
    // Role i of role_names is Qt::UserRole + 1 + i and reads the row's value under that name.
    explicit VariantRowModel(QList<QByteArray> role_names, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(rows_.size()); }
    // The row at i; an empty map when there is none.
    QVariantMap row(int i) const;
    void set_rows(QList<QVariantMap> rows);
    // Replaces one row and tells the views about that row only; out of range or unchanged does nothing.
    void set_row(int i, QVariantMap row);
    void append(QVariantMap row);
    void clear();

  private:
    QList<QByteArray> role_names_;
    QList<QString> role_keys_;  // role_names_ as map keys
    QList<QVariantMap> rows_;
};

}  // namespace lro

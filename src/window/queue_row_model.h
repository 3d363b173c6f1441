#pragma once
// The list model of the queue rows, changed row by row so a view keeps its rows and scroll position.
#include <QAbstractListModel>
#include <vector>
#include "window/queue_row.h"

namespace lro {

class QueueRowModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PathRole,
        SizeRole,
        StatusIdRole,
        StatusRole,
        IdRole,
        ProgressRole,
    };

    explicit QueueRowModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Makes the model hold these rows: a row is replaced only where a field differs, missing rows are
    // appended and surplus rows removed from the end.
    void apply_rows(const std::vector<QueueRowData>& rows);
    const std::vector<QueueRowData>& rows() const { return rows_; }

  private:
    std::vector<QueueRowData> rows_;
};

}  // namespace lro

#pragma once
// The list model of the event rows, changed row by row so the list keeps its rows and scroll position.
#include <QAbstractListModel>
#include <vector>
#include "window/event_row.h"

namespace lro {

class EventRowModel : public QAbstractListModel {
    Q_OBJECT

  public:
    enum Role {
        CountsRole = Qt::UserRole + 1,
        NameRole,
        SlugRole,
        SubtitleRole,
        VisibilityRole,
        CanManageRole,
    };

    explicit EventRowModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Makes the model hold these rows: a row is replaced only where a field differs, missing rows are
    // appended and surplus rows removed from the end.
    void apply_rows(const std::vector<EventRowData>& rows);
    const std::vector<EventRowData>& rows() const { return rows_; }

  private:
    std::vector<EventRowData> rows_;
};

}  // namespace lro

#pragma once
// The list model of the queue rows, changed row by row so a view keeps its rows and scroll position.
#include "window/queue_row.h"
#include "window/row_model.h"

namespace lro {

class QueueRowModel : public RowModel<QueueRowData> {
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
};

}  // namespace lro

#pragma once
// The list model of the event rows, changed row by row so the list keeps its rows and scroll position.
#include "window/event_row.h"
#include "window/row_model.h"

namespace lro {

class EventRowModel : public RowModel<EventRowData> {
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
};

}  // namespace lro

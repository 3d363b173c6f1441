#pragma once
// The list models of the events screens that the application core creates and resets.
#include <QObject>
#include "window/variant_row_model.h"

namespace lro {

// A new, empty model of event-list rows.
VariantRowModel* new_event_rows_model(QObject* parent = nullptr);

// The photo-row model of the UI thread: created empty on first use, alive as long as that thread.
VariantRowModel* photo_rows_model();

}  // namespace lro

#pragma once
// The list models of the events screens that the application core creates and resets.
#include <QObject>
#include "window/variant_row_model.h"

namespace lro {

class EventsGlobal;

// Empties the event list, keeping its one model so the list's view stays the same object.
void clear_event_rows(EventsGlobal& events);

// The photo-row model of the UI thread: created empty on first use, alive as long as that thread.
VariantRowModel* photo_rows_model();

}  // namespace lro

/*
 * Empties the event rows and their badges together, so neither outlasts the other.
 */
#include "window/events_models.h"

#include "window/event_row_model.h"
#include "window/events_global.h"

namespace lro {

void clear_event_rows(EventsGlobal& events) {
    if (auto* rows = qobject_cast<EventRowModel*>(events.event_rows())) {
        rows->apply_rows({});
    } else {
        // Reached when event_rows is null or another model type.
        events.set_event_rows(new EventRowModel(&events));
    }
    events.set_event_badges({});
}

}  // namespace lro

#pragma once
// The event list's model, which the application core creates and resets.

namespace lro {

class EventsGlobal;

// Empties the event list, keeping its one model so the list's view stays the same object.
void clear_event_rows(EventsGlobal& events);

}  // namespace lro

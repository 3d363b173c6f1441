#pragma once
// What the photos, sharing and image handlers need from the rest of the events tab: the events API
// of the sign-in, the open event, and the way a changed record goes back into the list.
#include <functional>
#include <memory>
#include <optional>
#include "events/event_records.h"
#include "events/events_api.h"

namespace lro {

class MainWindow;

struct MediaContext {
    // The handle of the current sign-in; none before the first one.
    std::function<std::shared_ptr<EventsApi>()> events_api;
    // A copy of the event open in the detail area; none when no event is open.
    std::function<std::optional<ManagedEvent>()> open_event;
    // Stores a record the service returned after a change (UI thread).
    std::function<void(MainWindow&, const ManagedEvent&)> store_event;
};

}  // namespace lro

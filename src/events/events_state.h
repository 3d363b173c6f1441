#pragma once
// The events tab's data, owned by the events feature's context. UI thread only: no worker thread reads it.
#include <optional>
#include <string>
#include <vector>
#include "lro/events/event_records.h"

namespace lro {

struct EventsState {
    std::vector<ManagedEvent> events;  // the managed events in list order
    bool loaded = false;               // listed since the last sign-in
    std::optional<std::string> open_slug;
};

}  // namespace lro

#pragma once
// What the photos, sharing and image handlers need from the rest of the events tab: the events API
// of the sign-in, the open event, and the way a changed record goes back into the list.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "lro/events/event_records.h"
#include "lro/events/events_api.h"

namespace lro {

class MainWindow;

struct MediaContext {
    // The handle of the current sign-in; none before the first one.
    std::function<std::shared_ptr<EventsApi>()> events_api;
    // A copy of the event open in the detail area; none when no event is open.
    std::function<std::optional<ManagedEvent>()> open_event;
    // Stores a record the service returned after a change (UI thread).
    std::function<void(MainWindow&, const ManagedEvent&)> store_event;
    // The modal open panel for one file with one named filter of name patterns ("[pP][nN][gG]" for
    // "*.[pP][nN][gG]"); none when cancelled.
    std::function<std::optional<std::string>(const std::string& filter_name,
                                             const std::vector<std::string>& exts)>
        choose_file;
    // The modal save panel proposing a file name, with one filter for the extension; none when cancelled.
    std::function<std::optional<std::string>(const std::string& proposed_name, const std::string& ext)>
        choose_save_path;
    // Hands a checked https link to the system's opener without waiting for it (UI thread).
    std::function<void(const std::string& link)> open_link;
};

}  // namespace lro

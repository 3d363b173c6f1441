#pragma once
// Deleting the open event: the dialog that asks for its name, and the deletion itself.
#include <memory>
#include <string_view>
#include "events/events_runner.h"

namespace lro {

class MainWindow;

// True when the typed text is the event's name, each trimmed of white space; an empty name never matches.
bool delete_confirmation_matches(std::string_view typed, std::string_view event_name);

void open_delete_dialog(MainWindow& window, const EventsContext& context);
void confirm_delete_event(MainWindow& window, const std::shared_ptr<EventsContext>& context);

}  // namespace lro

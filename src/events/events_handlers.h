#pragma once
// Installs the handlers of the events screens' callbacks on the window's EventsGlobal.
#include <memory>
#include "events/events_runner.h"

namespace lro {

class MainWindow;

// Each handler holds a weak handle of the window and the shared context.
void install_events_handlers(MainWindow& window, const std::shared_ptr<EventsContext>& context);

// Rebuilds the event rows in the current language (after a language switch).
void retranslate_event_rows(MainWindow& window, AppState& state);

}  // namespace lro

#pragma once
// Installs the handlers of the events screens' callbacks on the window's EventsGlobal.
#include <memory>
#include "events/events_runner.h"

namespace lro {

class MainWindow;

// Each handler holds a weak handle of the window and the shared context.
void install_events_handlers(MainWindow& window, const std::shared_ptr<EventsContext>& context);

}  // namespace lro

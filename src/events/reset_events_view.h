#pragma once
// The events tab's part of ending a session: its data and its screens back to their signed-out state.
#include "events/events_runner.h"

namespace lro {

class MainWindow;

// Empties the events data, moves the view generation on (late photo results are dropped) and resets the
// events screens. UI thread.
void reset_events_view(MainWindow& window, EventsContext& context);

}  // namespace lro

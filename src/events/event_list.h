#pragma once
// The events tab's list of managed events: loading it, and the tab switch and refresh that start loads.
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include "events/events_runner.h"
#include "window/toast.h"

namespace lro {

class MainWindow;

// Loads the list in the background. The kept slug is reopened once the list arrives; with a toast timer
// a failure is a toast, without one it goes to the status line.
void load_managed_events(MainWindow& window, const std::shared_ptr<EventsContext>& context,
                         std::optional<std::string> keep_slug, const std::shared_ptr<ToastTimer>& toast);

// Shows the tab; the events tab loads its list the first time after each sign-in.
void switch_main_tab(MainWindow& window, const std::shared_ptr<EventsContext>& context, const QString& tab);

// Reloads the list, keeping the event open in mode "edit".
void refresh_managed_events(MainWindow& window, const std::shared_ptr<EventsContext>& context);

}  // namespace lro

#pragma once
// Opening an event in the detail area, and putting fresh records of events back into the list.
#include <memory>
#include <string>
#include "events/events_runner.h"
#include "events/media.h"
#include "lro/events/event_records.h"
#include "state/app_state.h"

namespace lro {

class EventsGlobal;
class MainWindow;

// Copies a record into the form fields; fill_event_form also clears the form's error line.
void fill_event_fields(EventsGlobal& events, const ManagedEvent& record);
void fill_event_form(EventsGlobal& events, const ManagedEvent& record);

// Opens the event with that slug in mode "edit": form, share fields and previews, no photos listed, and
// what the current sub-tab shows loaded; fetches its full record when the list gave a summary.
void select_event(MainWindow& window, const std::shared_ptr<EventsContext>& context, const std::string& slug);

// The handler of a click on an event row: opens that row's event; a row outside the list does nothing.
void select_event_row(MainWindow& window, const std::shared_ptr<EventsContext>& context, int row);

// Replaces (or appends) the event with the record's slug, keeps the order, and refreshes the rows and,
// when it is the open event, its share fields and previews (and the QR code on the share sub-tab); the
// previews as fetch says. Does not touch the form.
void store_event(MainWindow& window, const std::shared_ptr<EventsContext>& context, ManagedEvent record,
                 PreviewFetch fetch = PreviewFetch::again);

}  // namespace lro

#pragma once
// The event form: a new event, the organisation check, cancelling, and saving (create or update).
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include "events/events_runner.h"
#include "lro/events/events_api.h"
#include "text/text_key.h"

namespace lro {

class MainWindow;

// What the user typed, as the form holds it.
struct EventFormFields {
    std::optional<std::string> org_slug;  // none when no organisation applies
    std::string name;
    std::string date;
    std::string description;
    int visibility_index = 0;
};

// True for "YYYY-MM-DD" naming a real day of the years 2000 to 2100.
bool is_valid_event_date(std::string_view date);

// The translation key of the first check the fields fail (organisation, name, date, description
// length), or none when they may be sent.
std::optional<TextKey> event_form_problem(const EventFormFields& fields);

// The request of fields that passed the checks: texts trimmed, an empty date as none.
EventInput event_input_of(const EventFormFields& fields);

void start_new_event(MainWindow& window, const std::shared_ptr<EventsContext>& context);
// Asks whether the chosen organisation may create events; a refusal's reason goes to the error line.
void load_org_info(MainWindow& window, const std::shared_ptr<EventsContext>& context);
void cancel_event_edit(MainWindow& window, const EventsContext& context);
void save_event_form(MainWindow& window, const std::shared_ptr<EventsContext>& context);

}  // namespace lro

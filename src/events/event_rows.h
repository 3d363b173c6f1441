#pragma once
// The event list's order and rows, and the open event's record.
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "events/events_runner.h"
#include "lro/events/event_records.h"
#include "text/language.h"
#include "window/event_row.h"

namespace lro {

class EventsGlobal;

// Dated events first, newest date first (compared as text); then by lower-cased name.
bool event_is_listed_before(const ManagedEvent& a, const ManagedEvent& b);
// Stable: events equal under the order keep the service's order.
void sort_events(std::vector<ManagedEvent>& events);
// Replaces the event with the record's slug, or appends it, and keeps the order: one entry per slug.
void put_event(std::vector<ManagedEvent>& events, ManagedEvent record);

// The form index of a visibility word: "public" 0, "unlisted" 1, "private" 2, anything else 0.
int visibility_from_str(std::string_view word);

// One row per event, in order. Pure: runs on any thread.
std::vector<EventRowData> build_event_rows(const std::vector<ManagedEvent>& events, Language lang);

// The list measures each badge text it is given on every opening: a service that sends a visibility word
// per event gets the longest of them measured, not thousands.
inline constexpr int kMaxBadgeTexts = 32;
// The non-empty visibility texts of the rows, each once, in row order; past kMaxBadgeTexts, that many of
// the longest. Pure: runs on any thread.
QStringList distinct_badges(const std::vector<EventRowData>& rows);

// The event list as its rows show it, made off the UI thread from the service's answer: the events in
// list order, their rows in one language and the rows' badge texts.
struct ListedEvents {
    std::vector<ManagedEvent> events;
    std::vector<EventRowData> rows;
    QStringList badges;
    Language lang = kEnglish;
};
// Sorts the events and builds their rows. Pure: runs on any thread.
ListedEvents list_in_order(std::vector<ManagedEvent> events, Language lang);

// Brings event_rows, event_badges and selected_row in step with the events data (row by row).
void rebuild_event_rows(EventsGlobal& events, const EventsContext& context);
// The same with the rows (and their badge texts) already built from the events data in the current
// language, so that the UI thread only moves them into the model.
void show_event_rows(EventsGlobal& events, const EventsContext& context, std::vector<EventRowData>&& rows,
                     const QStringList& badges);

// A copy of the open event's record; none when no listed event is open.
std::optional<ManagedEvent> selected_event(const EventsContext& context);

}  // namespace lro

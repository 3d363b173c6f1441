/*
 * Opens an event in the detail area and puts newer records of it back into the list. select_event
 * fills the form, share fields and photo area from the record already listed, then asks the
 * service for the full one if that record is not marked detailed. The answer passes through
 * apply_event_details, which checks it against the record as it was at the opening, before
 * store_event puts it in the list. open_slug has to be set before the rows are rebuilt, because
 * the selected row is found from it.
 */
#include "events/event_open.h"

#include <algorithm>

#include "events/event_rows.h"
#include "events/events_runner.h"
#include "events/media.h"
#include "events/share_fields.h"
#include "lro/util/result.h"
#include "text/qt_text.h"
#include "window/events_global.h"
#include "window/main_window.h"
#include "window/toast.h"

namespace lro {

namespace {

// Converts the record exactly as fill_event_fields does, so a missing date matches an empty field
// and an unknown visibility word matches index 0. A false result means the form no longer holds
// what the record put there, such as when the user has typed.
bool form_shows(const EventsGlobal& g, const ManagedEvent& record) {
    return g.form_name() == qs(record.name) && g.form_date() == qs(record.date.value_or("")) &&
           g.form_description() == qs(record.description.value_or("")) &&
           g.form_visibility_index() == visibility_from_str(record.visibility);
}

bool is_open(const EventsContext& context, const std::string& slug) {
    return context.data.open_slug == slug;
}

// opened is the copy taken when the request started. It serves as the reference for both the list
// entry and the form, so each is overwritten only if it still matches that copy.
void apply_event_details(MainWindow& window, const std::shared_ptr<EventsContext>& context,
                         Result<ManagedEvent>&& result, const ManagedEvent& opened) {
    EventsGlobal& g = *window.events_global();
    const bool still_open = is_open(*context, opened.slug) && g.detail_mode() == QLatin1String("edit");
    if (!result.ok()) {
        // Another event's failure must not land on the form now showing.
        const Language lang = context->state->settings.current_language();
        if (still_open) g.set_form_error(qs(error_message(result.error(), lang)));
        return;
    }
    ManagedEvent fresh = std::move(result).value();
    // The details tell the event as it stood when they were asked for: a save or a refresh that changed
    // the record since is newer and stays, and an event deleted meanwhile does not come back.
    const std::vector<ManagedEvent>& events = context->data.events;
    const auto stored = std::find_if(events.begin(), events.end(),
                                     [&](const ManagedEvent& e) { return e.slug == opened.slug; });
    // The end() test comes first, since the comparison dereferences the iterator.
    if (stored == events.end() || !(*stored == opened)) return;
    // The fields only: a message shown meanwhile (a save that failed) is still to be read.
    if (still_open && fresh.slug == opened.slug && form_shows(g, opened)) fill_event_fields(g, fresh);
    // The previews asked for at the opening are on their way, or shown.
    store_event(window, context, std::move(fresh), PreviewFetch::unless_asked);
}

}  // namespace

void fill_event_fields(EventsGlobal& g, const ManagedEvent& record) {
    g.set_form_name(qs(record.name));
    g.set_form_date(qs(record.date.value_or("")));
    g.set_form_description(qs(record.description.value_or("")));
    g.set_form_visibility_index(visibility_from_str(record.visibility));
}

// Used when an event is opened, where an error left by the previous one would be misleading.
void fill_event_form(EventsGlobal& g, const ManagedEvent& record) {
    fill_event_fields(g, record);
    g.set_form_error(QString());
}

void select_event(MainWindow& window, const std::shared_ptr<EventsContext>& context,
                  const std::string& slug) {
    const std::shared_ptr<AppState>& state = context->state;
    context->data.open_slug = slug;
    // load_fitted_image notes this number when it starts and drops its image if the number has
    // changed. Raising it discards previews still loading for the previous event, and has to
    // happen before this event's own are requested.
    state->session.view_generation.fetch_add(1);
    const auto record = selected_event(*context);
    if (!record) return;

    EventsGlobal& g = *window.events_global();
    g.set_confirm_open(false);
    g.set_delete_dialog_open(false);
    g.set_busy(false);
    g.set_detail_mode(QStringLiteral("edit"));
    // The sub-tab is kept from one event to the next; only an empty one gets the default.
    if (g.detail_tab().isEmpty()) g.set_detail_tab(QStringLiteral("details"));
    fill_event_form(g, *record);
    fill_share_fields(window, context->media, *record);
    rebuild_event_rows(g, *context);
    reset_photos(*context->media);
    g.set_selected_photo_count(0);
    g.set_qr_ready(false);
    // Comes after the resets above, so that they cannot undo what the sub-tab sets up.
    enter_detail_tab(window, context->media, g.detail_tab());

    if (record->detailed) return;
    const auto api = state->session.events_api();
    if (!api) return;
    // The record is captured by value, because the listed one may be replaced or removed before
    // the answer arrives.
    run_events_call<Result<ManagedEvent>>(
        window, state, [api, slug] { return api->get_event(slug); },
        [context, opened = *record](MainWindow& w, Result<ManagedEvent> result) {
            apply_event_details(w, context, std::move(result), opened);
        });
}

void select_event_row(MainWindow& window, const std::shared_ptr<EventsContext>& context, int row) {
    const std::vector<ManagedEvent>& events = context->data.events;
    if (row < 0 || static_cast<std::size_t>(row) >= events.size()) return;
    // A copy, so the slug does not depend on the list's storage while the event opens.
    const std::string slug = events[static_cast<std::size_t>(row)].slug;
    select_event(window, context, slug);
}

void store_event(MainWindow& window, const std::shared_ptr<EventsContext>& context, ManagedEvent record,
                 PreviewFetch fetch) {
    // Passed as a copy, because the record is still needed below.
    put_event(context->data.events, record);
    const bool open = context->data.open_slug == record.slug;
    EventsGlobal& g = *window.events_global();
    // Needed even when another event is open: a new date or name can move rows, and the selected
    // index with them.
    rebuild_event_rows(g, *context);
    if (!open) return;
    fill_share_fields(window, context->media, record, fetch);
    if (g.detail_tab() == QLatin1String("share")) load_qr_preview(window, context->media, record.slug);
}

}  // namespace lro

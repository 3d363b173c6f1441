/*
 * Deletes the open event once its name has been typed into a dialog. open_delete_dialog prepares
 * the dialog, confirm_delete_event checks the typed name and sends the request through
 * run_events_call, and apply_deleted_event brings the outcome to the list and the window. The slug
 * is copied when the request starts and travels with it, because the user may open another event
 * before the answer comes.
 */
#include "events/event_delete.h"

#include <algorithm>

#include "events/event_rows.h"
#include "lro/util/result.h"
#include "text/formatting.h"
#include "text/qt_text.h"
#include "window/events_global.h"
#include "window/main_window.h"
#include "window/toast.h"

namespace lro {

namespace {

void apply_deleted_event(MainWindow& window, const std::shared_ptr<EventsContext>& context, Status result,
                         const std::string& slug) {
    EventsGlobal& g = *window.events_global();
    g.set_busy(false);
    const Language lang = context->state->settings.current_language();
    if (!result.ok()) {
        // Opening another event closes the dialog: one open now asks about that other event.
        if (g.delete_dialog_open() && context->data.open_slug == slug)
            g.set_delete_error(qs(error_message(result.error(), lang)));
        return;
    }
    // The event leaves the list before the rows are rebuilt from the context, or its row would
    // come back.
    std::erase_if(context->data.events, [&](const ManagedEvent& e) { return e.slug == slug; });
    context->data.open_slug.reset();
    g.set_delete_dialog_open(false);
    g.set_detail_mode(QStringLiteral("none"));
    rebuild_event_rows(g, *context);
    show_toast(context->toast, window, std::string(tr(lang, TextKey::ev_deleted)));
    if (context->reload_upload_events) context->reload_upload_events(window);
}

}  // namespace

bool delete_confirmation_matches(std::string_view typed, std::string_view event_name) {
    const std::string name = trim_unicode_space(event_name);
    // The comparison is exact after trimming: " Gala " matches "Gala", but "gala" does not.
    return !name.empty() && trim_unicode_space(typed) == name;
}

void open_delete_dialog(MainWindow& window, const EventsContext& context) {
    const auto open = selected_event(context);
    if (!open) return;
    EventsGlobal& g = *window.events_global();
    // A name typed or an error shown for an earlier event must not carry over to this one.
    g.set_delete_confirm_text(QString());
    g.set_delete_error(QString());
    const Language lang = context.state->settings.current_language();
    g.set_delete_hint(qs(trf(lang, TextKey::ev_delete_hint, {open->name})));
    g.set_delete_dialog_open(true);
}

void confirm_delete_event(MainWindow& window, const std::shared_ptr<EventsContext>& context) {
    const std::shared_ptr<AppState>& state = context->state;
    const auto api = state->session.events_api();
    const auto open = selected_event(*context);
    if (!api || !open || !open->can_delete) return;
    EventsGlobal& g = *window.events_global();
    if (!delete_confirmation_matches(g.delete_confirm_text().toStdString(), open->name)) {
        g.set_delete_error(qtr(state->settings.current_language(), TextKey::ev_delete_mismatch));
        return;
    }
    // Busy is set only after the checks, since apply_deleted_event is what clears it and an early
    // return never gets there.
    g.set_busy(true);
    run_events_call<Status>(
        window, state, [api, slug = open->slug] { return api->delete_event(slug); },
        [context, slug = open->slug](MainWindow& w, Status r) {
            apply_deleted_event(w, context, std::move(r), slug);
        });
}

}  // namespace lro

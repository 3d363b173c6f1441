/*
 * Loads the user's events and puts them into the shared context and the window's list.
 * load_managed_events fetches, sorts and builds rows in the background call, then
 * apply_loaded_events replaces the stored list and settles what stays open. A switch to the events
 * tab loads only until a load has succeeded, while a refresh always does and asks to keep the
 * event being edited.
 */
#include "events/event_list.h"

#include <algorithm>
#include <vector>

#include "events/event_open.h"
#include "events/event_rows.h"
#include "events/events_runner.h"
#include "lro/util/result.h"
#include "text/qt_text.h"
#include "window/events_global.h"
#include "window/main_window.h"

namespace lro {

namespace {

bool means_no_event_management(const ApiError& error) {
    // These statuses are read as a service without event management, which gets a lasting status
    // text even when the caller asked for a toast.
    return error.is_http_status(404) || error.is_http_status(405) || error.is_http_status(501);
}

void apply_loaded_events(MainWindow& window, const std::shared_ptr<EventsContext>& context,
                         Result<ListedEvents> result, const std::optional<std::string>& keep, bool with_toast,
                         const std::weak_ptr<ToastTimer>& weak_toast) {
    const std::shared_ptr<AppState>& state = context->state;
    EventsGlobal& g = *window.events_global();
    g.set_events_list_loading(false);
    if (!result.ok()) {
        const Language lang = state->settings.current_language();
        if (means_no_event_management(result.error())) {
            g.set_events_status(qtr(lang, TextKey::ev_unavailable));
        } else if (with_toast) {
            // If the toast timer is gone by now, the error is dropped. The list loaded before
            // stays in either case.
            if (auto toast = weak_toast.lock())
                show_toast(toast, window, error_message(result.error(), lang));
        } else {
            g.set_events_status(qs(error_message(result.error(), lang)));
        }
        return;
    }
    ListedEvents listed = std::move(result).value();
    std::vector<ManagedEvent>& list = listed.events;
    struct After {
        bool kept_listed = false;
        bool kept_still_open = false;
    };
    const After after = [&](EventsState& s) {
        auto listed = [&](const std::string& slug) {
            return std::any_of(list.begin(), list.end(),
                               [&](const ManagedEvent& e) { return e.slug == slug; });
        };
        After a;
        // Must be read before open_slug may be reset two lines down. If "a" was to be kept and the
        // user has opened "b" since, this is false and "b" is left alone.
        a.kept_still_open = keep && s.open_slug == keep;
        // Has to look before the list is moved into the state, after which it would find nothing.
        a.kept_listed = keep && listed(*keep);
        // An event the service no longer lists cannot stay open.
        if (s.open_slug && !listed(*s.open_slug)) s.open_slug.reset();
        s.events = std::move(list);
        // Set only on success, so after a failed first load the next switch to the tab tries
        // again.
        s.loaded = true;
        return a;
    }(context->data);
    g.set_events_status(QString());
    // Rows built in another language than the window's now are built again.
    if (listed.lang == state->settings.current_language()) {
        // Only the events were moved out of the result above; its rows and badges are still
        // intact.
        show_event_rows(g, *context, std::move(listed.rows), listed.badges);
    } else {
        rebuild_event_rows(g, *context);
    }
    // The kept event is reopened only while the user still has it open: one opened or started since
    // the refresh stays where it is.
    if (after.kept_still_open && after.kept_listed) {
        select_event(window, context, *keep);
        return;
    }
    // Closes an edit form whose event has vanished; a new event's form has no listed event and
    // stays.
    if (!selected_event(*context) && g.detail_mode() == QLatin1String("edit")) {
        g.set_detail_mode(QStringLiteral("none"));
    }
}

}  // namespace

void load_managed_events(MainWindow& window, const std::shared_ptr<EventsContext>& context,
                         std::optional<std::string> keep_slug, const std::shared_ptr<ToastTimer>& toast) {
    const std::shared_ptr<AppState>& state = context->state;
    const auto api = state->session.events_api();
    if (!api) return;
    window.events_global()->set_events_list_loading(true);
    const bool with_toast = toast != nullptr;
    // Held weakly, so a running request does not keep the timer alive.
    std::weak_ptr<ToastTimer> weak_toast = toast;
    // Read before the background call starts; the answer is compared with the language in use when
    // it arrives.
    const Language lang = state->settings.current_language();
    // Sorting a long list and building its rows stay off the UI thread, which only hands them on.
    run_events_call<Result<ListedEvents>>(
        window, state,
        [api, lang]() -> Result<ListedEvents> {
            Result<std::vector<ManagedEvent>> listed = api->list_events();
            if (!listed.ok()) return listed.error();
            return list_in_order(std::move(listed).value(), lang);
        },
        [context, keep = std::move(keep_slug), with_toast, weak_toast](MainWindow& w,
                                                                       Result<ListedEvents> r) {
            apply_loaded_events(w, context, std::move(r), keep, with_toast, weak_toast);
        });
}

void switch_main_tab(MainWindow& window, const std::shared_ptr<EventsContext>& context, const QString& tab) {
    window.events_global()->set_main_tab(tab);
    if (tab != QLatin1String("events")) return;
    if (!context->data.loaded) load_managed_events(window, context, std::nullopt, nullptr);
}

void refresh_managed_events(MainWindow& window, const std::shared_ptr<EventsContext>& context) {
    const bool editing = window.events_global()->detail_mode() == QLatin1String("edit");
    std::optional<std::string> keep = context->data.open_slug;
    // The slug is kept only in edit mode, so a refresh does not reopen anything over a new event's
    // form.
    load_managed_events(window, context, editing ? keep : std::nullopt, context->toast);
}

}  // namespace lro

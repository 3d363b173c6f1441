/*
 * Turns each window callback into a call to one feature's function, handing it the shared state it
 * needs. install_callbacks builds the events context first, because the session-end resets refer
 * to it, and then sets the window's own callbacks and the settings failure toast. Handlers that
 * need the window are wrapped by with_window, while the queue commands work on the session alone.
 * The retry timer is set up separately and belongs to whoever receives it.
 */
#include "app/wiring.h"

#include "app/link_opener.h"
#include "app/settings_commands.h"
#include "events/event_open.h"
#include "events/event_rows.h"
#include "events/events_handlers.h"
#include "events/media.h"
#include "events/reset_events_view.h"
#include "session/account_events.h"
#include "session/session.h"
#include "text/qt_text.h"
#include "upload/file_drops.h"
#include "upload/session_reset.h"
#include "upload/upload_commands.h"
#include "window/events_global.h"
#include "window/main_window.h"
#include "window/with_window.h"

namespace lro {

namespace {

// The events API of the current sign-in for the photos, sharing and image handlers.
MediaContext media_context(const std::shared_ptr<AppState>& state, std::weak_ptr<EventsContext> events) {
    MediaContext ctx;
    // The session is kept rather than its API: each call asks again, so the handlers do not hold
    // on to the API of an earlier sign-in.
    ctx.events_api = [session = session_of(state)]() -> std::shared_ptr<EventsApi> {
        return session->events_api();
    };
    // Gives no event both when none is selected and when the events context is gone.
    ctx.open_event = [events]() -> std::optional<ManagedEvent> {
        auto context = events.lock();
        return context ? selected_event(*context) : std::nullopt;
    };
    // Weak: the events context holds the media, which must not hold it back.
    ctx.store_event = [events](MainWindow& w, const ManagedEvent& record) {
        if (auto context = events.lock()) store_event(w, context, record);
    };
    // A missing chooser, a panel without an answer and an empty list all give nullopt, so the
    // caller has one case for nothing chosen. The panel may return several files, but only the
    // first is used: a.png and b.png give a.png.
    ctx.choose_file = [state](const std::string& filter_name,
                              const std::vector<std::string>& exts) -> std::optional<std::string> {
        const std::shared_ptr<FileChooser> chooser = state->env().chooser;
        if (!chooser) return std::nullopt;
        const auto paths = chooser->choose_files(filter_name, exts);
        if (!paths || paths->empty()) return std::nullopt;
        return paths->front().string();
    };
    ctx.choose_save_path = [state](const std::string& proposed,
                                   const std::string& ext) -> std::optional<std::string> {
        // This copy of the pointer keeps the chooser alive until its panel returns.
        const std::shared_ptr<FileChooser> chooser = state->env().chooser;
        if (!chooser) return std::nullopt;
        const auto path = chooser->choose_save_path(proposed, ext);
        // An empty path counts as no choice, so the caller never receives an empty string as a
        // place to save.
        if (!path || path->empty()) return std::nullopt;
        return path->string();
    };
    ctx.open_link = [state](const std::string& link) { open_with_system_opener(state->runtime(), link); };
    return ctx;
}

std::shared_ptr<EventsContext> install_events_callbacks(MainWindow& window,
                                                        const std::shared_ptr<AppState>& state,
                                                        const std::shared_ptr<UploadState>& upload,
                                                        const std::shared_ptr<ToastTimer>& toast) {
    auto context = std::make_shared<EventsContext>();
    context->state = state;
    context->toast = toast;
    // The upload tab's picker learns of created and deleted events, with the account reloaded first.
    context->reload_upload_events = [state, upload, toast](MainWindow& w) {
        load_events(w, state, upload, toast, true);
    };
    // The order matters: the media context takes a weak handle of the events context, which must
    // therefore exist already, and the media is stored before install_events_handlers receives the
    // context.
    context->media = install_media_handlers(window, state, toast, media_context(state, context));
    install_events_handlers(window, context);
    return context;
}

// Each feature resets its own signed-in state when a session ends.
void install_session_resets(MainWindow& window, AppState& state, const std::shared_ptr<UploadState>& upload,
                            std::weak_ptr<EventsContext> events) {
    // The state is passed in at the call instead of being captured: a shared pointer to it inside
    // its own list of callbacks would keep it from ever being freed.
    state.on_session_end(with_window(
        window, [upload](MainWindow& w, AppState& s) { reset_account_view(w, s.session, *upload); }));
    state.on_session_end(
        with_window(window, [upload](MainWindow& w, AppState&) { reset_queue_view(w, *upload); }));
    state.on_session_end(with_window(window, [events](MainWindow& w, AppState&) {
        // Held weakly, so this registration does not prolong the events context; once that is gone
        // there is no events view to reset.
        if (auto context = events.lock()) reset_events_view(w, *context);
    }));
}

}  // namespace

std::shared_ptr<EventsContext> install_callbacks(MainWindow& window, const std::shared_ptr<AppState>& state,
                                                 const std::shared_ptr<UploadState>& upload,
                                                 const std::shared_ptr<ToastTimer>& toast) {
    std::shared_ptr<EventsContext> events = install_events_callbacks(window, state, upload, toast);
    install_session_resets(window, *state, upload, events);
    // Short names for the captures below. Capturing a reference by value copies the shared pointer
    // it refers to, so each handler owns a share and does not point at this function's parameters.
    const std::shared_ptr<AppState>& s = state;
    const std::shared_ptr<UploadState>& u = upload;
    window.on_sign_in(with_window(window, [s, u, toast](MainWindow& w) { sign_in(w, s, u, toast); }));
    window.on_toggle_language(with_window(window, [s, u](MainWindow& w) { toggle_language(w, s, u); }));
    window.on_sign_out(with_window(window, [s](MainWindow& w) { sign_out(w, s); }));
    window.on_select_upload_event(
        with_window(window, [s, u](MainWindow& w, int row) { select_upload_event(w, *s, *u, row); }));
    window.on_refresh_events(
        with_window(window, [s, u, toast](MainWindow& w) { refresh_events(w, s, u, toast); }));
    window.on_open_files_dialog(
        with_window(window, [s, u, toast](MainWindow& w) { open_files_dialog(w, s, *u, toast); }));
    window.on_open_folder_dialog(
        with_window(window, [s, u, toast](MainWindow& w) { open_folder_dialog(w, s, *u, toast); }));
    // The four queue commands below take no window, so they are set without with_window and hold
    // only the session, plus the upload state for a removal.
    const std::shared_ptr<SessionState> session = session_of(state);
    window.on_toggle_pause([session] { toggle_pause(*session); });
    window.on_retry_uploads([session] { retry_uploads(*session); });
    window.on_clear_uploads([session] { clear_uploads(*session); });
    window.on_remove_upload([session, u](int id) { remove_upload(*session, *u, id); });
    const std::shared_ptr<SettingsStore> settings = settings_of(state);
    // Opening only reads the store, while applying takes the whole state because it also changes
    // the queue and the translated texts.
    window.on_open_settings(with_window(window, [settings](MainWindow& w) { open_settings(w, *settings); }));
    window.on_apply_settings(with_window(window, [s, u](MainWindow& w) { apply_settings(w, s, u); }));
    install_settings_failure_toast(window, settings, toast);
    return events;
}

std::unique_ptr<QTimer> start_retry_timer(const std::shared_ptr<AppState>& state,
                                          const std::shared_ptr<UploadState>& upload,
                                          QPointer<MainWindow> window) {
    // The timer has no parent, so the returned pointer is its only owner, and destroying it ends
    // the ticks.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(2000);
    // Shared by all ticks of this timer, so what auto_retry_tick records in one is there for the
    // next.
    auto retry = std::make_shared<RetryState>();
    // The connection holds the state and the upload state for as long as the timer exists, which
    // is why stop_app drops the timer before releasing them. The window is only a QPointer, which
    // turns null when the window is destroyed.
    QObject::connect(timer.get(), &QTimer::timeout,
                     [retry, state, upload, window] { auto_retry_tick(*retry, state, upload, window); });
    timer->start();
    return timer;
}

}  // namespace lro

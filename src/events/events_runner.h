#pragma once
// How the events screens call the service: the call runs on the runtime, its result is applied on the UI
// thread only while the window exists and the sign-in that started it is still the current one.
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include "events/events_state.h"
#include "state/app_state.h"
#include "threading/background.h"
#include "window/main_window.h"
#include "window/toast.h"

namespace lro {

struct EventsMedia;

// The shared pieces every events handler holds.
struct EventsContext {
    std::shared_ptr<AppState> state;
    std::shared_ptr<ToastTimer> toast;
    // The open event's photos, share fields, QR code and images.
    std::shared_ptr<EventsMedia> media;
    // The list and the open event; emptied when a session ends.
    EventsState data;
    // Reloads the account and the upload tab's event list (after an event was created or deleted).
    std::function<void(MainWindow&)> reload_upload_events;
};

// Runs call off the UI thread; apply gets its result unless the window is gone or the session has ended
// (a sign-out or a new sign-in) since the call started. A call that throws still reaches apply, as the
// error task_failed, so the flags it set are cleared and the user is told. T is a Result.
template <class T>
void run_events_call(MainWindow& window, const std::shared_ptr<AppState>& state, std::function<T()> call,
                     std::function<void(MainWindow&, T)> apply) {
    QPointer<MainWindow> weak_window(&window);
    run_in_background<T>(state->runtime(), &window, current_session(session_of(state)), std::move(call),
                         [weak_window, apply = std::move(apply)](std::optional<T> result) {
                             if (!weak_window) return;
                             apply(*weak_window, result ? std::move(*result) : T(ApiError::task_failed()));
                         });
}

}  // namespace lro

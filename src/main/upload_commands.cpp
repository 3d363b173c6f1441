/*
 * Passes queue commands and the retry tick to whichever queue the AppState holds at that moment;
 * each function fetches it afresh and does nothing when there is none.
 */
#include "upload_commands.h"

#include "main_window.h"
#include "queue_session.h"

namespace lro {

void toggle_pause(AppState& state) {
    auto queue = state.current_queue();
    if (!queue) return;
    if (queue->snapshot_queue().paused) {
        queue->resume_queue();
    } else {
        queue->pause_queue();
    }
}

void retry_uploads(AppState& state) {
    if (auto queue = state.current_queue()) queue->retry_failed();
}

void clear_uploads(AppState& state) {
    if (auto queue = state.current_queue()) queue->clear_finished();
}

void remove_upload(AppState& state, std::int32_t row_id) {
    if (auto queue = state.current_queue()) queue->remove_item(state.item_id_of_row(row_id));
}

void auto_retry_tick(RetryState& retry, const std::shared_ptr<AppState>& state, QPointer<MainWindow> window,
                     std::chrono::steady_clock::time_point now) {
    auto queue = state->current_queue();
    if (!queue) return;
    const std::uint64_t generation = state->session_generation.load();
    // The retry decision and the view share this one snapshot, so the view refreshed below still
    // shows the queue as it was before a retry_failed in the same tick.
    const QueueSnapshot snapshot = queue->snapshot_queue();
    if (auto_retry_due(retry, snapshot, now)) queue->retry_failed();
    refresh_queue_view(state, std::move(window), snapshot, generation);
}

}  // namespace lro

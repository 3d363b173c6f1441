#include "upload/upload_commands.h"

#include "upload/queue_session.h"
#include "window/main_window.h"

namespace lro {

// Each command runs off the UI thread: several of them save the queue file, which waits on the disk.

void toggle_pause(SessionState& session) {
    // Read and acted on together, so two quick clicks pause and resume in that order.
    session.run_queue_command([](UploadQueue& queue) {
        if (queue.snapshot_queue().paused) {
            queue.resume_queue();
        } else {
            queue.pause_queue();
        }
    });
}

void retry_uploads(SessionState& session) {
    session.run_queue_command([](UploadQueue& queue) { queue.retry_failed(); });
}

void clear_uploads(SessionState& session) {
    session.run_queue_command([](UploadQueue& queue) { queue.clear_finished(); });
}

void remove_upload(SessionState& session, const UploadState& upload, std::int32_t row_id) {
    // The row's item as shown when the user clicked.
    const std::uint64_t id = upload.item_id_of_row(row_id);
    session.run_queue_command([id](UploadQueue& queue) { queue.remove_item(id); });
}

void auto_retry_tick(RetryState& retry, const std::shared_ptr<AppState>& state,
                     const std::shared_ptr<UploadState>& upload, QPointer<MainWindow> window,
                     std::chrono::steady_clock::time_point now) {
    auto queue = state->session.current_queue();
    if (!queue) return;
    const SessionTicket session = current_session(session_of(state));
    const QueueSnapshot snapshot = queue->snapshot_queue();
    if (auto_retry_due(retry, snapshot, now)) retry_uploads(state->session);
    refresh_queue_view(state, upload, std::move(window), snapshot, session);
}

}  // namespace lro

// The upload tab's reset when a session ends, and the loss of a session.
#include "upload/session_reset.h"

#include "text/qt_text.h"
#include "window/main_window.h"
#include "window/photo_row_model.h"
#include "window/queue_row_model.h"

namespace lro {

void reset_queue_view(MainWindow& window, UploadState& upload) {
    upload.set_row_ids({});
    window.set_queue_rows(new QueueRowModel(&window));
    window.set_queue_more(QString());
    window.set_queue_status(QString());
    window.set_queue_detail(QString());
    window.set_queue_progress(0.0f);
    window.set_queue_active(false);
    window.set_queue_has_failed(false);
    window.set_queue_paused(false);
}

void end_lost_session(MainWindow& window, AppState& state) {
    // The adds under way still land in the user's queue file: the sign-in page says the queue is kept.
    state.end_session(SessionEnd::lost);
    window.set_login_message(qtr(state.settings.current_language(), TextKey::signed_out));
    window.set_login_password(QString());
    window.set_screen(QStringLiteral("login"));
}

}  // namespace lro

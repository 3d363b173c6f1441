// The reset of the signed-in window when a session ends, by sign-out or by a lost sign-in.
#include "upload/session_reset.h"

#include <QStringListModel>

#include "text/qt_text.h"
#include "window/events_global.h"
#include "window/events_models.h"
#include "window/kinds.h"
#include "window/main_window.h"
#include "window/queue_row_model.h"

namespace lro {

void reset_session_ui(MainWindow& window, AppState& state) {
    state.set_upload_events({});
    state.set_orgs_by_slug({});
    state.set_row_ids({});

    window.set_upload_event_rows(new QStringListModel(&window));
    window.set_upload_event_index(0);
    window.set_queue_rows(new QueueRowModel(&window));
    window.set_queue_more(QString());
    window.set_queue_status(QString());
    window.set_queue_detail(QString());
    window.set_queue_progress(0.0f);
    window.set_queue_active(false);
    window.set_queue_has_failed(false);
    window.set_queue_paused(false);
    window.set_plan_visible(false);
    window.set_plan_notice(QString());
    window.set_account_text(QString());

    state.set_events_state(EventsState{});
    state.view_generation.fetch_add(1);

    EventsGlobal* events = window.events_global();
    events->set_main_tab(kinds::tab_upload);
    events->set_event_rows(new_event_rows_model(events));
    if (auto* photos = photo_rows_model()) photos->clear();
    events->set_detail_mode(kinds::mode_none);
    events->set_may_create_events(false);
    events->set_delete_dialog_open(false);
    events->set_confirm_open(false);
    events->set_qr_ready(false);
    // A result dropped by the reset must not leave the events screens disabled.
    events->set_busy(false);
}

void end_lost_session(MainWindow& window, AppState& state) {
    state.take_queue_worker();
    reset_session_ui(window, state);
    window.set_login_message(qtr(state.current_language(), TextKey::signed_out));
    window.set_login_password(QString());
    window.set_screen(QStringLiteral("login"));
}

}  // namespace lro

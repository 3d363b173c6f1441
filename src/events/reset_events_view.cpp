/*
 * Takes the events tab back to signed out in one pass: the stored data is replaced first, the view
 * generation moves on, and then rows, modes, rights and dialogs are cleared.
 */
#include "events/reset_events_view.h"

#include "window/events_global.h"
#include "window/events_models.h"
#include "window/main_window.h"
#include "window/photo_row_model.h"

namespace lro {

void reset_events_view(MainWindow& window, EventsContext& context) {
    context.data = EventsState{};
    context.state->session.view_generation.fetch_add(1);

    EventsGlobal* events = window.events_global();
    events->set_main_tab(QStringLiteral("upload"));
    clear_event_rows(*events);
    // With another model type, or none, the cast gives null and this step is skipped.
    if (auto* photos = qobject_cast<PhotoRowModel*>(events->photo_rows())) photos->clear();
    events->set_detail_mode(QStringLiteral("none"));
    events->set_may_create_events(false);
    events->set_delete_dialog_open(false);
    events->set_confirm_open(false);
    events->set_qr_ready(false);
    // A result dropped by the reset must not leave the events screens disabled.
    events->set_busy(false);
}

}  // namespace lro

/*
 * Connects the callbacks of the window's EventsGlobal to the functions that do the work of the
 * events screens, and rebuilds the rows when the shown texts change. The lambdas only pass on
 * their arguments and the shared context.
 */
#include "events/events_handlers.h"

#include "events/event_delete.h"
#include "events/event_form.h"
#include "events/event_list.h"
#include "events/event_open.h"
#include "events/event_rows.h"
#include "window/events_global.h"
#include "window/main_window.h"
#include "window/strings_record.h"
#include "window/with_window.h"

namespace lro {

void install_events_handlers(MainWindow& window, const std::shared_ptr<EventsContext>& context) {
    EventsGlobal& g = *window.events_global();
    // Each lambda that captures c copies the shared pointer, so the handlers keep the context
    // alive.
    const std::shared_ptr<EventsContext>& c = context;
    g.on_switch_main_tab(
        with_window(window, [c](MainWindow& w, const QString& tab) { switch_main_tab(w, c, tab); }));
    g.on_refresh_managed_events(with_window(window, [c](MainWindow& w) { refresh_managed_events(w, c); }));
    g.on_select_event_row(with_window(window, [c](MainWindow& w, int row) { select_event_row(w, c, row); }));
    g.on_start_new_event(with_window(window, [c](MainWindow& w) { start_new_event(w, c); }));
    g.on_org_changed(with_window(window, [c](MainWindow& w) { load_org_info(w, c); }));
    g.on_cancel_event_edit(with_window(window, [c](MainWindow& w) { cancel_event_edit(w, *c); }));
    g.on_save_event_form(with_window(window, [c](MainWindow& w) { save_event_form(w, c); }));
    g.on_open_delete_dialog(with_window(window, [c](MainWindow& w) { open_delete_dialog(w, *c); }));
    g.on_confirm_delete_event(with_window(window, [c](MainWindow& w) { confirm_delete_event(w, c); }));
    // The rows speak the language of the texts shown.
    QObject::connect(window.strings(), &Strings::texts_changed, &g,
                     [&g, weak = std::weak_ptr<EventsContext>(context)] {
                         // Row texts are finished strings in one language, so they must be built
                         // again. The weak pointer keeps this connection from holding the context,
                         // and Qt drops the connection with g, its receiver.
                         if (auto c = weak.lock()) rebuild_event_rows(g, *c);
                     });
}

}  // namespace lro

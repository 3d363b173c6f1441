// Confirmations, new codes, and copying or opening the open event's links.
#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include "events/events_runner.h"
#include "events/media.h"
#include "text/qt_text.h"
#include "text/translations.h"
#include "threading/background.h"
#include "window/events_global.h"
#include "window/main_window.h"

namespace lro {

namespace {

using Regenerate = Result<ManagedEvent> (EventsApi::*)(std::string);

// One path for both kinds of new code: op points to the EventsApi method to call. The closure
// holds its own api pointer and slug, so the call does not depend on the event staying open. The
// answer goes to apply_changed_event, which clears the busy flag set by run_confirmed_action.
void regenerate(MainWindow& w, const std::shared_ptr<EventsMedia>& m, std::shared_ptr<EventsApi> api,
                std::string slug, Regenerate op) {
    run_events_call<Result<ManagedEvent>>(
        w, m->state, [api, slug, op] { return ((*api).*op)(slug); },
        [m](MainWindow& window, Result<ManagedEvent> result) {
            apply_changed_event(window, *m, std::move(result), TextKey::ev_saved);
        });
}

}  // namespace

void apply_changed_event(MainWindow& w, EventsMedia& m, Result<ManagedEvent>&& result, TextKey toast_key) {
    // Cleared before the result is looked at, so a failed call enables the screens again too.
    w.events_global()->set_busy(false);
    const Language lang = m.state->settings.current_language();
    if (!result) {
        show_toast(m.toast, w, error_message(result.error(), lang));
        return;
    }
    if (m.ctx.store_event) m.ctx.store_event(w, result.value());
    show_toast(m.toast, w, std::string(tr(lang, toast_key)));
}

// The kind is kept with the dialog, and its strings must match those in run_confirmed_action. An
// unknown kind returns before anything is written, so no dialog opens.
void ask_confirm(MainWindow& w, EventsMedia& m, const QString& kind) {
    const Language lang = m.state->settings.current_language();
    std::string title, text, button;
    if (kind == QLatin1String("regen-code")) {
        title = tr(lang, TextKey::ev_regen_code_title);
        text = tr(lang, TextKey::ev_regen_code_text);
        button = tr(lang, TextKey::ev_regenerate);
    } else if (kind == QLatin1String("regen-passcode")) {
        title = tr(lang, TextKey::ev_regen_pass_title);
        text = tr(lang, TextKey::ev_regen_pass_text);
        button = tr(lang, TextKey::ev_regenerate);
    } else if (kind == QLatin1String("delete-photos")) {
        // No row model counts as nothing selected, and then there is no question to ask.
        const qsizetype selected = m.rows ? m.rows->selected_ids().size() : 0;
        if (selected == 0) return;
        title = tr(lang, TextKey::ph_delete_title);
        text = trf(lang, TextKey::ph_delete_text, {std::to_string(selected)});
        button = tr(lang, TextKey::ph_delete_selected);
    } else {
        return;
    }
    EventsGlobal* g = w.events_global();
    g->set_confirm_title(qs(title));
    g->set_confirm_text(qs(text));
    g->set_confirm_button(qs(button));
    g->set_confirm_kind(kind);
    // Opened last, when the texts and the kind already belong to this question.
    g->set_confirm_open(true);
}

void run_confirmed_action(MainWindow& w, const std::shared_ptr<EventsMedia>& m, const QString& kind) {
    std::shared_ptr<EventsApi> api = m->api();
    const std::optional<ManagedEvent> event = m->open_event();
    // Checked at the time of the answer, because the sign-in or the open event may have changed
    // while the dialog was up.
    if (!api || !event || !event->can_manage) return;
    EventsGlobal* g = w.events_global();
    if (kind == QLatin1String("regen-passcode")) {
        g->set_busy(true);
        regenerate(w, m, api, event->slug, &EventsApi::regenerate_access_code);
    } else if (kind == QLatin1String("regen-code")) {
        g->set_busy(true);
        regenerate(w, m, api, event->slug, &EventsApi::regenerate_event_code);
    } else if (kind == QLatin1String("delete-photos")) {
        // The dialog carries only the kind, so the ids are read from the rows here. If the
        // selection has become empty, this ends before the busy flag is set, as no call would
        // follow to clear it.
        const QStringList ids = m->rows ? m->rows->selected_ids() : QStringList();
        if (ids.isEmpty()) return;
        g->set_busy(true);
        delete_photos(w, m, event->slug, ids);
    }
}

// Copies the text the share fields currently hold, as fill_share_fields wrote it, rather than
// building it again from the event.
void copy_to_clipboard(MainWindow& w, EventsMedia& m, const QString& kind) {
    if (!m.open_event()) return;
    const EventsGlobal* g = w.events_global();
    QString text;
    if (kind == QLatin1String("short"))
        text = g->share_short_link();
    else if (kind == QLatin1String("event"))
        text = g->share_event_link();
    else if (kind == QLatin1String("code"))
        text = g->share_code();
    else if (kind == QLatin1String("passcode"))
        text = g->share_passcode();
    // Reached with empty text for an unknown kind or a field without a value; the clipboard then
    // keeps its content and no message appears.
    if (text.isEmpty()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    // The clipboard reports no outcome; once the text is handed over it counts as copied.
    clipboard->setText(text);
    show_toast(m.toast, w, std::string(tr(m.state->settings.current_language(), TextKey::ev_copied)));
}

void open_event_link(MainWindow& w, EventsMedia& m, const QString& kind) {
    if (!m.open_event()) return;
    const EventsGlobal* g = w.events_global();
    // Any kind other than "short" means the event link.
    const QString link = kind == QLatin1String("short") ? g->share_short_link() : g->share_event_link();
    // Only a secure web link goes to the browser; anything else from the service is not opened.
    const QByteArray bytes = link.toUtf8();
    if (bytes.size() < 8 || !bytes.startsWith("https://")) return;
    const QUrl url(link, QUrl::StrictMode);
    // The prefix alone does not make a link well formed; strict parsing also turns down text that
    // Qt would otherwise try to repair.
    if (!url.isValid() || url.scheme() != QLatin1String("https")) return;
    if (m.ctx.open_link) m.ctx.open_link(bytes.toStdString());
}

}  // namespace lro

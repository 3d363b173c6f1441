/*
 * Fills, checks and sends the event form, for a new event or for the open one; detail_mode, "new"
 * or "edit", tells which. save_event_form gathers the fields, event_form_problem stops at the
 * first failed check, and event_input_of turns what passed into the request. The answer comes back
 * to apply_created_event or apply_saved_event, which write an error into the form only while it is
 * still the form that was sent. For a new event that test rests on view_generation, which
 * start_new_event raises.
 */
#include "events/event_form.h"

#include <QStringList>
#include <algorithm>

#include "events/event_open.h"
#include "events/event_rows.h"
#include "lro/util/result.h"
#include "text/formatting.h"
#include "text/qt_text.h"
#include "window/events_global.h"
#include "window/main_window.h"
#include "window/toast.h"

namespace lro {

namespace {

// The bounds the name's error text states.
constexpr std::size_t kNameMinChars = 3;
constexpr std::size_t kNameMaxChars = 120;
constexpr std::size_t kDescriptionMaxChars = 2000;

// Characters as the user counts them: code points, whatever their UTF-8 length.
std::size_t char_count(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8) {
        // Bytes of the form 10xxxxxx continue a code point, so only its first byte counts: "é" is
        // the two bytes C3 A9 and counts as one.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

int days_in_month(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Within the accepted years this makes 2000 a leap year (divisible by 400) and 2100 not
    // (divisible by 100 only).
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must be 1 to 12, since it indexes the table; is_valid_event_date checks that
    // before it calls.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string text_of(const QString& s) {
    return s.toStdString();
}

// The organisation chosen in the form's drop-down; none past the offered ones.
std::optional<std::string> chosen_org_slug(EventsGlobal& g, const SessionState& session) {
    // A negative index, as with nothing selected, counts as the first organisation; with an empty
    // list the size check below still gives none.
    const int index = std::max(0, g.form_org_index());
    const std::vector<Org> orgs = session.managed_orgs();
    if (static_cast<std::size_t>(index) >= orgs.size()) return std::nullopt;
    return orgs[static_cast<std::size_t>(index)].slug;
}

// The organisation the form saves to: the chosen one for a new event, the open event's otherwise.
std::optional<std::string> form_org_slug(EventsGlobal& g, const EventsContext& context) {
    if (g.detail_mode() == QLatin1String("new")) return chosen_org_slug(g, context.state->session);
    const auto open = selected_event(context);
    if (!open || open->org.empty()) return std::nullopt;
    return open->org;
}

// A new event's form is still the one a result was meant for: same form, same organisation.
bool same_new_form(EventsGlobal& g, const EventsContext& context, std::uint64_t view,
                   const std::string& org) {
    // The generation tells two new forms of the same organisation apart: if one was sent at
    // generation 7 and the user started another, the count has moved on and the late answer is
    // ignored.
    return g.detail_mode() == QLatin1String("new") && context.state->session.view_generation.load() == view &&
           form_org_slug(g, context) == org;
}

void apply_created_event(MainWindow& window, const std::shared_ptr<EventsContext>& context,
                         Result<ManagedEvent>&& result, std::uint64_t view, const std::string& org) {
    EventsGlobal& g = *window.events_global();
    g.set_busy(false);
    const Language lang = context->state->settings.current_language();
    if (!result.ok()) {
        // Only the error depends on the form still being there. A created event exists on the
        // service whatever the user did since, so success goes on to the list in any case.
        if (same_new_form(g, *context, view, org)) g.set_form_error(qs(error_message(result.error(), lang)));
        return;
    }
    ManagedEvent created = std::move(result).value();
    // Copied first, because the record is moved into the list before the slug is needed to select
    // it.
    const std::string slug = created.slug;
    // A list load that ran meanwhile may already hold the new event.
    put_event(context->data.events, std::move(created));
    g.set_detail_tab(QStringLiteral("share"));
    select_event(window, context, slug);
    show_toast(context->toast, window, std::string(tr(lang, TextKey::ev_created)));
    if (context->reload_upload_events) context->reload_upload_events(window);
}

void apply_saved_event(MainWindow& window, const std::shared_ptr<EventsContext>& context,
                       Result<ManagedEvent>&& result, const std::string& slug) {
    EventsGlobal& g = *window.events_global();
    g.set_busy(false);
    const Language lang = context->state->settings.current_language();
    // The user may have opened another event or started a new one while the save ran; then neither
    // the error nor the saved values may overwrite that form.
    const bool still_open = g.detail_mode() == QLatin1String("edit") && context->data.open_slug == slug;
    if (!result.ok()) {
        if (still_open) g.set_form_error(qs(error_message(result.error(), lang)));
        return;
    }
    ManagedEvent saved = std::move(result).value();
    // The form is filled before the record is moved away below. The record is stored even when the
    // form has moved on.
    if (still_open && saved.slug == slug) fill_event_form(g, saved);
    store_event(window, context, std::move(saved));
    show_toast(context->toast, window, std::string(tr(lang, TextKey::ev_saved)));
}

}  // namespace

bool is_valid_event_date(std::string_view date) {
    // The length comes first, so the fixed positions used below exist.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
    int digits[10] = {};
    for (std::size_t i = 0; i < 10; ++i) {
        if (i == 4 || i == 7) continue;
        if (date[i] < '0' || date[i] > '9') return false;
        digits[i] = date[i] - '0';
    }
    const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const int month = digits[5] * 10 + digits[6];
    const int day = digits[8] * 10 + digits[9];
    // The month range has to be settled before days_in_month uses it as an index. "2023-02-29"
    // then fails on 29 > 28, while "2024-02-29" passes.
    if (year < 2000 || year > 2100 || month < 1 || month > 12) return false;
    return day >= 1 && day <= days_in_month(year, month);
}

std::optional<TextKey> event_form_problem(const EventFormFields& fields) {
    // The order of the checks decides which message the user sees when several fields are wrong.
    if (!fields.org_slug || fields.org_slug->empty()) return TextKey::ev_need_org;
    const std::string name = trim_unicode_space(fields.name);
    const std::size_t name_chars = char_count(name);
    // The name is counted after trimming, as it will be sent: "  ab  " has two characters and is
    // refused.
    if (name_chars < kNameMinChars || name_chars > kNameMaxChars) return TextKey::ev_bad_name;
    const std::string date = trim_unicode_space(fields.date);
    // The date is optional: blank text passes here and event_input_of leaves the date unset.
    if (!date.empty() && !is_valid_event_date(date)) return TextKey::ev_bad_date;
    // Unlike the name, the description is counted with its outer white space.
    if (char_count(fields.description) > kDescriptionMaxChars) return TextKey::ev_long_desc;
    return std::nullopt;
}

EventInput event_input_of(const EventFormFields& fields) {
    static const char* const kVisibility[] = {"public", "unlisted", "private"};
    EventInput input;
    input.org_slug = fields.org_slug.value_or("");
    input.name = trim_unicode_space(fields.name);
    input.description = trim_unicode_space(fields.description);
    const bool known = fields.visibility_index >= 0 && fields.visibility_index <= 2;
    // The table follows the form's visibility index, so 1 is sent as "unlisted"; an index outside
    // 0 to 2 takes the first entry.
    input.visibility = kVisibility[known ? fields.visibility_index : 0];
    std::string date = trim_unicode_space(fields.date);
    if (!date.empty()) input.date = std::move(date);
    return input;
}

void start_new_event(MainWindow& window, const std::shared_ptr<EventsContext>& context) {
    context->data.open_slug.reset();
    // Answers still on their way for the previous view now carry an older generation and no longer
    // match this form.
    context->state->session.view_generation.fetch_add(1);
    EventsGlobal& g = *window.events_global();
    ManagedEvent blank;
    blank.visibility = "private";
    fill_event_form(g, blank);
    // The index and the "new" mode must be in place before load_org_info, which reads the index at
    // once and checks the mode when its answer comes.
    g.set_form_org_index(0);
    g.set_may_edit_event(true);
    g.set_may_delete_event(false);
    g.set_detail_tab(QStringLiteral("details"));
    g.set_detail_mode(QStringLiteral("new"));
    rebuild_event_rows(g, *context);
    load_org_info(window, context);
}

void load_org_info(MainWindow& window, const std::shared_ptr<EventsContext>& context) {
    const std::shared_ptr<AppState>& state = context->state;
    EventsGlobal& g = *window.events_global();
    // Cleared ahead of the early returns, so a refusal from the organisation chosen before does
    // not stay on screen.
    g.set_form_error(QString());
    const auto api = state->session.events_api();
    if (!api) return;
    const auto slug = chosen_org_slug(g, state->session);
    if (!slug) return;
    const std::uint64_t view = state->session.view_generation.load();
    run_events_call<Result<OrgInfo>>(
        window, state, [api, org = *slug] { return api->get_org(org); },
        [context, view, org = *slug](MainWindow& w, Result<OrgInfo> result) {
            EventsGlobal& events = *w.events_global();
            // A refusal speaks only about the new event's form of that organisation.
            if (!result.ok() || !same_new_form(events, *context, view, org)) return;
            const OrgInfo& info = result.value();
            // The form shows a refusal only when it comes with a text; a failed request or a
            // refusal without one leaves the error line empty.
            if (!info.can_create_events && info.create_refusal && !info.create_refusal->detail.empty()) {
                events.set_form_error(qs(info.create_refusal->detail));
            }
        });
}

void cancel_event_edit(MainWindow& window, const EventsContext& context) {
    EventsGlobal& g = *window.events_global();
    const auto open = selected_event(context);
    // Cancelling an edit puts the stored values back and keeps the event open; a new form, or one
    // whose event is gone, is closed.
    if (open && g.detail_mode() == QLatin1String("edit")) {
        fill_event_form(g, *open);
    } else {
        g.set_detail_mode(QStringLiteral("none"));
    }
}

void save_event_form(MainWindow& window, const std::shared_ptr<EventsContext>& context) {
    const std::shared_ptr<AppState>& state = context->state;
    const auto api = state->session.events_api();
    if (!api) return;
    EventsGlobal& g = *window.events_global();
    const bool creating = g.detail_mode() == QLatin1String("new");
    const EventFormFields fields{form_org_slug(g, *context), text_of(g.form_name()), text_of(g.form_date()),
                                 text_of(g.form_description()), g.form_visibility_index()};
    if (const auto problem = event_form_problem(fields)) {
        g.set_form_error(qtr(state->settings.current_language(), *problem));
        return;
    }
    EventInput input = event_input_of(fields);
    std::optional<std::string> slug;
    if (!creating) {
        // The slug is fixed now, so the update and its answer stay tied to this event even if
        // another is opened meanwhile.
        slug = context->data.open_slug;
        if (!slug) return;
    }
    g.set_form_error(QString());
    // Nothing returns early after this point: the apply function clears the flag when the answer
    // arrives.
    g.set_busy(true);
    if (creating) {
        const std::uint64_t view = state->session.view_generation.load();
        // Copied before the input is moved into the request, because the answer needs it for
        // same_new_form.
        const std::string org = input.org_slug;
        run_events_call<Result<ManagedEvent>>(
            window, state, [api, input = std::move(input)] { return api->create_event(input); },
            [context, view, org](MainWindow& w, Result<ManagedEvent> r) {
                apply_created_event(w, context, std::move(r), view, org);
            });
    } else {
        run_events_call<Result<ManagedEvent>>(
            window, state, [api, s = *slug, input = std::move(input)] { return api->update_event(s, input); },
            [context, s = *slug](MainWindow& w, Result<ManagedEvent> r) {
                apply_saved_event(w, context, std::move(r), s);
            });
    }
}

}  // namespace lro

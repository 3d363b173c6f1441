// The account, the plans and the upload tab's event picker.
#include "session/account_events.h"

#include <QPointer>
#include <QStringListModel>
#include <algorithm>
#include <optional>
#include <string_view>

#include "lro/api/account_calls.h"
#include "text/formatting.h"
#include "text/qt_text.h"
#include "threading/background.h"
#include "upload/queue_session.h"
#include "window/events_global.h"
#include "window/events_models.h"
#include "window/kinds.h"
#include "window/main_window.h"

namespace lro {

namespace {

std::map<std::string, Org> orgs_map(const std::vector<Org>& orgs) {
    std::map<std::string, Org> by_slug;
    for (const Org& o : orgs) by_slug[o.slug] = o;  // a later duplicate wins
    return by_slug;
}

// What one background load brings back. An empty account means the load did not ask for it, which
// differs from a request that failed. The two results stand apart, so a failed account request
// does not hold back the events.
struct LoadOutcome {
    std::optional<Result<Login>> account;
    Result<std::vector<Event>> events;
};

// The text of a plan level; none for a level this version does not know.
std::optional<TextKey> plan_level_key(std::string_view level) {
    if (level == "ok") return TextKey::lvl_ok;
    if (level == "warn") return TextKey::lvl_warn;
    if (level == "over") return TextKey::lvl_over;
    if (level == "blocked") return TextKey::lvl_blocked;
    if (level == "inactive") return TextKey::lvl_inactive;
    return std::nullopt;
}

}  // namespace

std::vector<Org> managed_organisations(const Login& login) {
    const bool superadmin = login.user.role == "superadmin";
    std::vector<Org> managed;
    for (const Org& o : login.orgs) {
        if (o.status != "active") continue;
        // A superadmin gets each active organisation whatever the role in it. Anyone else needs a
        // role that is neither empty nor viewer, so a role name unknown here counts as managing.
        if (superadmin || (!o.role.empty() && o.role != "viewer")) managed.push_back(o);
    }
    // Names that are equal once lower-cased keep the order of the login. Comparing UTF-8 bytes
    // orders by code point, not by locale: "Zebra" comes before "Ähre", since z is 0x7A and ä
    // starts with 0xC3.
    std::stable_sort(managed.begin(), managed.end(), [](const Org& a, const Org& b) {
        return qs(a.name).toLower().toUtf8() < qs(b.name).toLower().toUtf8();
    });
    return managed;
}

void apply_events(MainWindow& window, const std::shared_ptr<AppState>& state,
                  const std::shared_ptr<UploadState>& upload, const std::shared_ptr<ToastTimer>& toast,
                  const Login& login) {
    window.set_account_text(qs(login.user.username));
    window.set_login_password(QString());
    window.set_login_message(QString());
    window.set_signing_in(false);
    window.set_screen(QStringLiteral("app"));

    const std::vector<Org> managed = managed_organisations(login);
    state->session.set_managed_orgs(managed);

    EventsGlobal* events = window.events_global();
    QStringList names;
    // Built in the order of the list handed to the session above, so a row of the names stands for
    // the organisation at the same position there.
    for (const Org& o : managed) names << qs(o.name);
    events->set_may_create_events(!managed.empty());
    events->set_org_names(new QStringListModel(names, events));
    clear_event_rows(*events);
    events->set_events_status(QString());
    events->set_detail_mode(kinds::mode_none);
    events->set_busy(false);
    // Showing the events tab loads its list, as a switch to the tab would.
    if (events->main_tab() == QLatin1String("events")) events->switch_main_tab(events->main_tab());

    // Has to come before load_events: called without the account, that load leaves the
    // organisations alone, and filling the picker ends in show_plan, which looks them up.
    state->session.set_orgs_by_slug(orgs_map(login.orgs));

    // The queue's view and its files from before are shown once its file has been read.
    load_events(window, state, upload, toast, false);
}

void load_events(MainWindow& window, const std::shared_ptr<AppState>& state,
                 const std::shared_ptr<UploadState>& upload, const std::shared_ptr<ToastTimer>& toast,
                 bool with_account) {
    const auto client = state->session.current_client();
    // Leaves before the loading flag is raised, as no answer would follow to lower it.
    if (!client) return;
    window.set_events_loading(true);
    // Held weakly, so a pending load does not keep the toast timer alive; an error that arrives
    // after the timer is gone is not shown.
    std::weak_ptr<ToastTimer> weak_toast = toast;
    run_in_background<LoadOutcome>(
        state->runtime(), &window, current_session(session_of(state)),
        [client = *client, with_account] {
            // This part works on its own copy of the client and touches neither the window nor the
            // shared state; the second lambda applies the answer.
            std::optional<Result<Login>> account;
            if (with_account) account.emplace(fetch_account(client));
            return LoadOutcome{std::move(account), fetch_events(client)};
        },
        [w = &window, state, upload, weak_toast](std::optional<LoadOutcome> outcome) {
            if (!outcome) return;
            w->set_events_loading(false);
            // A failed account request is passed over without a message and the earlier
            // organisations stay. New ones are stored before the picker is filled, so that the
            // plan shown with it is current.
            if (outcome->account && outcome->account->ok()) {
                state->session.set_orgs_by_slug(orgs_map(outcome->account->value().orgs));
            }
            if (outcome->events.ok()) {
                std::vector<Event> uploadable;
                for (const Event& e : outcome->events.value()) {
                    if (e.can_upload) uploadable.push_back(e);
                }
                // The picker's rows are built from this filtered list, so it is replaced first.
                upload->set_events(std::move(uploadable));
                fill_upload_event_picker(*w, *state, *upload);
            } else {
                // The stored events were not replaced, so the picker is rebuilt from the previous
                // ones, with the plan of any organisations refreshed above.
                fill_upload_event_picker(*w, *state, *upload);
                if (auto t = weak_toast.lock()) {
                    show_toast(t, *w,
                               error_message(outcome->events.error(), state->settings.current_language()));
                }
            }
        });
}

void refresh_events(MainWindow& window, const std::shared_ptr<AppState>& state,
                    const std::shared_ptr<UploadState>& upload, const std::shared_ptr<ToastTimer>& toast) {
    load_events(window, state, upload, toast, true);
}

void fill_upload_event_picker(MainWindow& window, const AppState& state, const UploadState& upload) {
    const std::vector<Event>& events = upload.events();
    QStringList rows;
    for (const Event& e : events) rows << qs(e.name + " \u00b7 " + e.org_name);
    window.set_upload_event_rows(new QStringListModel(rows, &window));

    // Row 0 stands when no event was remembered or its slug is no longer listed. With slugs a, b,
    // c and b remembered, the loop stops at 1. The setting itself is left alone, so the choice
    // returns if the event does.
    int index = 0;
    if (const auto last = state.settings.settings_snapshot().last_event) {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i].slug == *last) {
                index = static_cast<int>(i);
                break;
            }
        }
    }
    // Set before show_plan, which reads the chosen row back from the window.
    window.set_upload_event_index(index);
    show_plan(window, state.session, upload, state.settings.current_language());
}

void reset_account_view(MainWindow& window, SessionState& session, UploadState& upload) {
    upload.set_events({});
    session.set_orgs_by_slug({});
    session.set_managed_orgs({});
    window.set_upload_event_rows(new QStringListModel(&window));
    window.set_upload_event_index(0);
    // A load of the ended session never reports back, so its busy state ends here.
    window.set_events_loading(false);
    // Hiding is enough for the usage, level and fraction, because show_plan sets them anew each
    // time it runs.
    window.set_plan_visible(false);
    window.set_plan_notice(QString());
    window.set_account_text(QString());
}

void select_upload_event(MainWindow& window, AppState& state, const UploadState& upload, int row) {
    if (const auto event = upload.event_at(row)) {
        // The slug is kept rather than the row, since an event's row can change with the next
        // load. A row without an event leaves the remembered choice as it was.
        state.settings.update_settings([&](Settings& s) { s.last_event = event->slug; });
        state.settings.save_settings();
    }
    // The plan follows the window's current index, not the row argument, so the window must
    // already hold the new row when this is called.
    show_plan(window, state.session, upload, state.settings.current_language());
}

void show_plan(MainWindow& window, const SessionState& session, const UploadState& upload, Language lang) {
    const auto event = upload.event_at(window.upload_event_index());
    const auto org = event ? session.org(event->org) : std::nullopt;
    // Reached both when no event is chosen and when its organisation is not known to the session.
    // Each plan property is reset, so nothing of the previous event's plan remains.
    if (!org) {
        window.set_plan_visible(false);
        window.set_plan_usage(QString());
        window.set_plan_level_text(QString());
        window.set_plan_notice(QString());
        window.set_plan_level(QStringLiteral("ok"));
        window.set_plan_fraction(0.0f);
        return;
    }
    const Plan& plan = org->plan;
    const bool waiting = org->status != "active";
    std::string usage;
    // The first case that fits wins: an organisation that is not active shows the waiting text
    // whatever its plan, and a plan without a credit figure reads as unlimited. In the last case a
    // missing used count is shown as 0.
    if (waiting) {
        usage = tr(lang, TextKey::plan_waiting);
    } else if (!plan.credits || plan.unlimited) {
        usage = tr(lang, TextKey::plan_unlimited);
    } else {
        usage = trf(lang, TextKey::plan_used,
                    {format_count(plan.used.value_or(0), lang), format_count(*plan.credits, lang)});
    }
    const std::string level = plan.level.value_or("ok");
    const std::optional<TextKey> level_key = plan_level_key(level);
    const QString level_text = level_key ? qtr(lang, *level_key) : QString();
    // A missing level has become ok above; warn and over share warn. Everything else is bad,
    // including a level without a text of its own, which then shows an empty level text.
    const char* level_class = level == "ok" ? "ok" : (level == "warn" || level == "over") ? "warn" : "bad";
    float fraction = 0.0f;
    // Needs credits above zero, which also rules out a division by zero; otherwise the fraction
    // stays 0. The result is kept within 0 and 1: 30 used of 120 gives 0.25, while 150 of 120
    // gives 1.25 and is cut to 1.
    if (plan.credits && *plan.credits > 0 && !plan.unlimited) {
        const float used = static_cast<float>(plan.used.value_or(0));
        fraction = std::min(1.0f, std::max(0.0f, used / static_cast<float>(*plan.credits)));
    }
    window.set_plan_visible(true);
    window.set_plan_usage(qs(usage));
    window.set_plan_level_text(level_text);
    window.set_plan_level(QString::fromLatin1(level_class));
    window.set_plan_fraction(fraction);
    window.set_plan_notice(waiting ? qtr(lang, TextKey::waiting_approval) : QString());
}

}  // namespace lro

// The events tab's list: loading it once per sign-in, its order, and where a failed load is reported.
#include <functional>

#include "events_fixture.h"
#include "text/qt_text.h"
#include "text/translations.h"

namespace lro::test {
namespace {

using json = nlohmann::json;

using EventListTest = EventsTabTest;

TEST_F(EventListTest, FirstSwitchLoadsOnceInListOrder) {
    service.set_events(json::array({
        club_event("undated", "Undated"),
        club_event("may", "May Day", "2026-05-01"),
        club_event("beta", "beta", "2026-05-01"),
        club_event("dec", "December", "2026-12-31"),
        club_event("alpha", "Alpha", "2026-05-01"),
        club_event("alpha-2", "alpha", "2026-05-01"),
    }));
    sign_in();
    open_tab();
    // Newest date first, undated last; equal dates by lower-cased name; "Alpha" and "alpha" tie and keep
    // the service's order.
    EXPECT_EQ(row_names(), QStringList({"December", "Alpha", "alpha", "beta", "May Day", "Undated"}));
    // The second line of a row joins the organisation's name and the date with a middle dot.
    EXPECT_EQ(rows().rows().at(0).subtitle, QString("Run Club \u00b7 2026-12-31"));
    EXPECT_EQ(g().selected_row(), -1);
    EXPECT_TRUE(g().events_status().isEmpty());

    g().switch_main_tab("upload");
    g().switch_main_tab("events");
    // A load would set this flag within the switch itself, so checking it without a wait is enough
    // to show that coming back started none.
    EXPECT_FALSE(g().events_list_loading());
    EXPECT_EQ(sent(), std::vector<std::string>({"GET /api/v1/app/events"}));
}

// A 405 on the list is taken to mean that the service has no event management. It gets a fixed
// translated text in the status line, not the service's own words in a toast, and the rows already
// loaded stay.
TEST_F(EventListTest, ServiceWithoutEventManagementSaysSoInTheStatusLineEvenOnRefresh) {
    service.set_events(json::array({club_event("a", "A")}));
    sign_in();
    open_tab();
    ASSERT_EQ(row_names(), QStringList({"A"}));
    for (const bool refresh : {false, true}) {
        SCOPED_TRACE(refresh);
        // Both passes expect the same text, so the line is emptied first; otherwise the second
        // wait would end on the message of the first.
        g().set_events_status(QString());
        service.script("events", {Fault::error(405, "Method Not Allowed")});
        if (refresh) {
            g().refresh_managed_events();
        } else {
            // The tab loads only while this flag is false. Clearing it makes the switch load again
            // as on the first visit, which is the other way to reach the error besides a refresh.
            app->events->data.loaded = false;
            g().switch_main_tab("events");
        }
        ASSERT_TRUE(qt_wait_until([&] { return !g().events_status().isEmpty(); }));
        EXPECT_EQ(g().events_status().toStdString(), tr(kEnglish, TextKey::ev_unavailable));
        EXPECT_TRUE(app->window->toast_text().isEmpty());
        EXPECT_EQ(row_names(), QStringList({"A"}));
    }
}

TEST_F(EventListTest, FailedRefreshToastsAndKeepsTheListAndTheOpenEvent) {
    service.set_events(json::array({club_event("a", "A"), club_event("b", "B")}));
    sign_in();
    open_tab();
    open_row(1);
    service.script("events", {Fault::error(500, "Database down")});
    g().refresh_managed_events();
    ASSERT_TRUE(qt_wait_until([&] { return !app->window->toast_text().isEmpty(); }));
    // Any other failure, here a 500, goes the opposite way to the 405 above: the service's text in
    // a toast and an empty status line.
    EXPECT_EQ(app->window->toast_text(), "Database down");
    EXPECT_TRUE(g().events_status().isEmpty());
    EXPECT_FALSE(g().events_list_loading());
    EXPECT_EQ(row_names(), QStringList({"A", "B"}));
    EXPECT_EQ(g().detail_mode(), "edit");
    EXPECT_EQ(g().selected_row(), 1);
}

// The open event is followed by its slug and not by its row number. In "kept", the new event "0"
// sorts before "A", so "B" moves from row 1 to row 2 and the selection moves with it. In "lost",
// "B" takes over row 0, where "a" was open, but must not be selected in its place.
TEST_F(EventListTest, RefreshKeepsTheOpenEventOnItsRowOrClosesTheDetailAreaWhenItIsGone) {
    const struct {
        const char* what;
        int open_row;
        std::function<void(EventState&)> change;
        QStringList names;
        const char* mode;
        int selected;
        // Null skips the check of the name, since no form is open in that case.
        const char* form_name;
        bool still_open;
    } cases[] = {
        {"lost", 0, [](EventState& s) { s.remove_event("a"); }, {"B"}, "none", -1, nullptr, false},
        {"kept",
         1,
         [](EventState& s) { s.add_event(club_event("0", "0")); },
         {"0", "A", "B"},
         "edit",
         2,
         "B",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own app, so no open event or loaded list carries over, while the
        // service is shared and has its events set again.
        app = std::make_unique<AppHarness>();
        service.set_events(json::array({club_event("a", "A"), club_event("b", "B")}));
        sign_in();
        open_tab();
        open_row(c.open_row);
        // The store is changed behind the app's back, so the app learns of it only through the
        // refresh.
        c.change(service.events());
        g().refresh_managed_events();
        ASSERT_TRUE(qt_wait_until([&] { return row_names() == c.names; }));
        EXPECT_EQ(g().detail_mode(), c.mode);
        EXPECT_EQ(g().selected_row(), c.selected);
        if (c.form_name) {
            EXPECT_EQ(g().form_name(), c.form_name);
        }
        EXPECT_EQ(app->events->data.open_slug.has_value(), c.still_open);
    }
}

TEST_F(EventListTest, LanguageSwitchRelabelsTheRowsInPlace) {
    service.set_events(json::array({club_event("a", "A")}));
    sign_in();
    open_tab();
    // The model's address is kept to show that a language switch changes the texts inside the same
    // model; a replaced model would make a view bound to it start again.
    QAbstractItemModel* model = g().event_rows();
    ASSERT_EQ(rows().rows().at(0).visibility, "Public");
    app->window->toggle_language();
    EXPECT_EQ(g().event_rows(), model);
    EXPECT_EQ(rows().rows().at(0).visibility.toStdString(), tr(kVietnamese, TextKey::vis_public));
    EXPECT_EQ(rows().rows().at(0).counts.toStdString(), trf(kVietnamese, TextKey::n_photos, {"0"}));
}

// The list measures its widest badge from event_badges: each visibility text of the rows once, in row order,
// relabelled with the rows and emptied with them.
TEST_F(EventListTest, BadgeTextsFollowTheRows) {
    // The day is the length of the slug, so "a" falls on 2026-05-01 and "eeeee" on 2026-05-05, and
    // the newest-first list runs in the reverse of the order given here.
    auto with_visibility = [](const std::string& slug, const char* visibility) {
        json e = club_event(slug, slug, "2026-05-0" + std::to_string(slug.size()));
        e["visibility"] = visibility;
        return e;
    };
    service.set_events(json::array({with_visibility("a", "public"), with_visibility("bb", "private"),
                                    with_visibility("ccc", "public"), with_visibility("dddd", "members only"),
                                    with_visibility("eeeee", "")}));
    sign_in();
    open_tab();
    // Five rows give three badges: "eeeee" has no visibility and adds none, "members only" has no
    // translation and is shown as it came, and the second "public", from "a", is already there.
    ASSERT_EQ(rows().count(), 5);
    // Newest date first: eeeee, dddd, ccc, bb, a.
    EXPECT_EQ(g().event_badges(), QStringList({"members only", "Public", "Private"}));
    app->window->toggle_language();
    // Only the known values change with the language; "members only" stays as the service sent it.
    EXPECT_EQ(g().event_badges(), QStringList({"members only", qs(tr(kVietnamese, TextKey::vis_public)),
                                               qs(tr(kVietnamese, TextKey::vis_private))}));
    app->window->sign_out();
    ASSERT_TRUE(qt_wait_until([&] { return rows().count() == 0; }));
    EXPECT_TRUE(g().event_badges().isEmpty());
}

// The list's rows are built with its answer, off the UI thread, in the language of the request: a
// language switched while the list loads still shows the list in the new language.
TEST_F(EventListTest, ListAnsweredAfterALanguageSwitchShowsTheNewLanguage) {
    service.set_events(json::array({club_event("a", "A", "2026-05-01"), club_event("b", "B")}));
    sign_in();
    hold("events", [this](FakeRequest&, FakeReply& reply) {
        reply.json(200, {{"events", service.events().events()}});
    });
    g().switch_main_tab("events");
    // The request must be out before the language changes, so that the rows are built in the old
    // language and have to be relabelled when they arrive.
    ASSERT_TRUE(service.wait_until([&] { return service.count("events") >= 1; }));
    app->window->toggle_language();
    gate.release();
    ASSERT_TRUE(qt_wait_until([&] { return !g().events_list_loading(); }));
    ASSERT_EQ(row_names(), QStringList({"A", "B"}));
    EXPECT_EQ(rows().rows().at(0).visibility.toStdString(), tr(kVietnamese, TextKey::vis_public));
    // Both events are public, so one badge is left, and it too must be in the new language.
    EXPECT_EQ(g().event_badges(), QStringList({qs(tr(kVietnamese, TextKey::vis_public))}));
}

}  // namespace
}  // namespace lro::test

// Deleting the open event through the dialog that asks for its name.
#include "events/event_delete.h"
#include "events_fixture.h"
#include "text/translations.h"

namespace lro::test {
namespace {

using json = nlohmann::json;

using EventDeleteTest = EventsTabTest;

// Both sides are trimmed and then compared exactly, and a name that trims to nothing is refused: "
// " against "   " is equal yet does not match, so a blank box can never confirm a deletion. The
// last row shows that trimming takes off a no-break space as well as ASCII blanks.
TEST(DeleteConfirmation, TypedNameMustMatchTrimmedWithCaseAndInnerSpacing) {
    struct Case {
        const char* typed;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"Summer Run", "Summer Run", true},
        {"  Summer Run\t", "Summer Run", true},
        {"Summer Run", " Summer Run ", true},
        {"summer run", "Summer Run", false},
        {"Summer  Run", "Summer Run", false},
        {"", "Summer Run", false},
        {"   ", "   ", false},
        {"", "", false},
        {"\u00a0Summer Run", "Summer Run", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + "|" + c.name);
        EXPECT_EQ(delete_confirmation_matches(c.typed, c.name), c.matches);
    }
}

TEST_F(EventDeleteTest, MismatchSendsNothingAndMatchDeletes) {
    service.set_events(json::array({club_event("a", "Summer Run"), club_event("b", "B")}));
    sign_in();
    open_tab();
    // Undated events are listed by lower-cased name, so "B" is row 0 and "Summer Run" is row 1,
    // although the service gave them the other way round.
    open_row(1);
    g().open_delete_dialog();
    EXPECT_TRUE(g().delete_dialog_open());
    EXPECT_EQ(g().delete_hint().toStdString(), trf(kEnglish, TextKey::ev_delete_hint, {"Summer Run"}));
    g().set_delete_confirm_text("summer run");
    g().confirm_delete_event();
    EXPECT_EQ(g().delete_error().toStdString(), tr(kEnglish, TextKey::ev_delete_mismatch));
    // The mismatch is found before a request is made, so these checks need no wait.
    EXPECT_FALSE(g().busy());
    EXPECT_EQ(service.count("events.delete"), 0u);

    g().open_delete_dialog();  // starts afresh
    EXPECT_TRUE(g().delete_confirm_text().isEmpty());
    EXPECT_TRUE(g().delete_error().isEmpty());
    g().set_delete_confirm_text(" Summer Run ");
    g().confirm_delete_event();
    // Busy is set before the call returns; otherwise the wait below could end before the deletion
    // had started.
    EXPECT_TRUE(g().busy());
    ASSERT_TRUE(qt_wait_until([&] { return !g().busy(); }));
    const auto deletes = service.requests("events.delete");
    ASSERT_EQ(deletes.size(), 1u);
    // The body confirms with the event's slug, not with the typed " Summer Run ", which is only
    // compared inside the app.
    EXPECT_EQ(deletes[0].body, R"({"confirm":"a"})");
    EXPECT_EQ(row_names(), QStringList({"B"}));
    EXPECT_EQ(g().detail_mode(), "none");
    // "B" moves up to row 0, but the selection does not pass to it.
    EXPECT_EQ(g().selected_row(), -1);
    EXPECT_FALSE(g().delete_dialog_open());
    EXPECT_EQ(app->window->toast_text().toStdString(), tr(kEnglish, TextKey::ev_deleted));
    ASSERT_TRUE(service.wait_until([&] { return service.count("events") >= 1; }));
}

TEST_F(EventDeleteTest, RefusedDeletionShowsInTheDialogAndKeepsTheEvent) {
    service.set_events(json::array({club_event("a", "A")}));
    sign_in();
    open_tab();
    open_row(0);
    g().open_delete_dialog();
    g().set_delete_confirm_text("A");
    service.script("events.delete", {Fault::error(403, "Only owners may delete events")});
    g().confirm_delete_event();
    ASSERT_TRUE(qt_wait_until([&] { return !g().busy(); }));
    EXPECT_EQ(g().delete_error(), "Only owners may delete events");
    EXPECT_TRUE(g().delete_dialog_open());
    EXPECT_EQ(g().detail_mode(), "edit");
    EXPECT_EQ(row_names(), QStringList({"A"}));
    EXPECT_TRUE(app->window->toast_text().isEmpty());
}

TEST_F(EventDeleteTest, ALateRefusalShowsOnlyInTheDialogOfItsOwnEvent) {
    service.set_events(json::array({club_event("a", "A"), club_event("b", "B")}));
    sign_in();
    open_tab();
    open_row(0);
    g().open_delete_dialog();
    g().set_delete_confirm_text("A");
    hold("events.delete", [](FakeRequest&, FakeReply& reply) { reply.error(403, "Only owners may delete"); });
    g().confirm_delete_event();
    // The deletion of "A" must have reached the service before the other event is opened, or its
    // answer would not be late.
    ASSERT_TRUE(qt_wait_until([&] { return gate.arrived() == 1; }));
    open_row(1);
    g().open_delete_dialog();
    ASSERT_EQ(g().delete_hint().toStdString(), trf(kEnglish, TextKey::ev_delete_hint, {"B"}));
    gate.release();
    ASSERT_TRUE(service.wait_until([&] { return answered("events.delete") == 1; }));
    // The service has answered, but the app may not have handled it yet. Nothing visible should
    // change, so there is no condition to wait for, only time to give.
    qt_spin(std::chrono::milliseconds(200));
    EXPECT_TRUE(g().delete_error().isEmpty());
    EXPECT_TRUE(g().delete_dialog_open());
    EXPECT_EQ(row_names(), QStringList({"A", "B"}));
}

}  // namespace
}  // namespace lro::test

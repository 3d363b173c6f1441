// Opening an event: the form, the highlighted row, and late details that must not overwrite an edit or
// land on another event's form.
#include "events_fixture.h"

namespace lro::test {
namespace {

using json = nlohmann::json;

using EventOpenTest = EventsTabTest;

TEST_F(EventOpenTest, OpeningFillsTheFormAndAWholeRecordIsNotFetchedAgain) {
    json a = club_event("a", "A", "2026-03-03");
    a["description"] = "Hills";
    a["visibility"] = "unlisted";
    a["can_delete"] = false;
    service.set_events(json::array({a, club_event("b", "B")}));
    sign_in();
    open_tab();
    open_row(0);
    EXPECT_EQ(g().form_name(), "A");
    EXPECT_EQ(g().form_date(), "2026-03-03");
    EXPECT_EQ(g().form_visibility_index(), 1);
    EXPECT_EQ(g().selected_row(), 0);
    EXPECT_EQ(g().open_event_title(), "A");
    EXPECT_TRUE(g().may_edit_event());
    EXPECT_FALSE(g().may_delete_event());
    EXPECT_EQ(g().form_description(), "Hills");

    // A fetched record is whole: opening it again sends nothing.
    open_row(1);
    ASSERT_TRUE(qt_wait_until([&] {
        const auto events = app->state->events_state().events;
        return std::all_of(events.begin(), events.end(), [](const ManagedEvent& e) { return e.detailed; });
    }));
    EXPECT_EQ(service.count("events.get"), 2u);
    service.clear_requests();
    g().select_event_row(0);
    g().select_event_row(2);   // past the end
    g().select_event_row(-1);  // before the start
    EXPECT_EQ(g().form_name(), "A");
    qt_spin(std::chrono::milliseconds(100));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(EventOpenTest, LateDetailsKeepAnEditedFormButUpdateTheRow) {
    service.set_events(json::array({club_event("a", "A")}));
    sign_in();
    open_tab();
    hold("events.get", stored_event());
    open_row(0);
    g().set_form_name("My edit");
    service.events().change_event("a", [](json& e) {
        e["photo_count"] = 5;
        e["processed_count"] = 5;
    });
    gate.release();
    ASSERT_TRUE(qt_wait_until([&] { return rows().rows().at(0).counts == "5 photos"; }));
    EXPECT_EQ(g().form_name(), "My edit");
    EXPECT_EQ(g().selected_row(), 0);
}

TEST_F(EventOpenTest, FailedDetailsOfAnEarlierEventLeaveTheOpenFormAlone) {
    service.set_events(json::array({club_event("a", "A"), club_event("b", "B")}));
    sign_in();
    open_tab();
    hold("events.get", [this](FakeRequest& req, FakeReply& reply) {
        if (req.params.at(0) == "a") return reply.error(500, "Details failed");
        stored_event()(req, reply);
    });
    open_row(0);
    open_row(1);
    gate.release();
    ASSERT_TRUE(service.wait_until([&] { return answered("events.get") == 2; }));
    qt_spin(std::chrono::milliseconds(200));
    EXPECT_TRUE(g().form_error().isEmpty());
    EXPECT_EQ(g().form_name(), "B");

    // The open event's own failure is shown.
    service.set_handler_override("events.get", nullptr);
    service.script("events.get", {Fault::error(500, "Details failed")});
    open_row(0);
    ASSERT_TRUE(qt_wait_until([&] { return !g().form_error().isEmpty(); }));
    EXPECT_EQ(g().form_error(), "Details failed");
}

}  // namespace
}  // namespace lro::test

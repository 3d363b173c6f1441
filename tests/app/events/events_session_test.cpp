// Results of the events screens that arrive after the sign-in that asked for them has ended.
#include <atomic>

#include "events_fixture.h"

namespace lro::test {
namespace {

using json = nlohmann::json;

using EventsSessionTest = EventsTabTest;

// Holds a save at the service, signs out, then lets the answer through and checks that the screen
// ignores it. The second pass signs the same account in again first, so a late result must be told
// apart by its sign-in, not by the user.
TEST_F(EventsSessionTest, ResultOfAnEndedSignInChangesNothing) {
    for (const bool signs_in_again : {false, true}) {
        SCOPED_TRACE(signs_in_again);
        // The previous pass left the gate open with an arrival counted, so without this the update
        // would not be held.
        gate.reset();
        service.set_events(json::array({club_event("a", "A")}));
        sign_in();
        open_tab();
        open_row(0);
        ASSERT_TRUE(service.wait_until([&] { return answered("events.get") >= 1; }));
        // Set on the service's side while the test polls it, hence atomic. The handler keeps a
        // reference to it, so the override is removed before the pass ends.
        std::atomic<bool> answered_update{false};
        hold("events.update", [this, &answered_update](FakeRequest&, FakeReply& reply) {
            service.events().change_event("a", [](json& e) { e["name"] = "Changed"; });
            reply.json(200, *service.events().event("a"));
            answered_update = true;
        });
        g().set_form_name("Changed");
        g().save_event_form();
        ASSERT_TRUE(g().busy());
        // The change is in the service's hands before the sign-out, which revokes the tokens.
        ASSERT_TRUE(service.wait_until([&] { return gate.arrived() > 0; }));

        app->window->sign_out();
        ASSERT_TRUE(qt_wait_until([&] { return app->window->screen() == "login"; }));
        EXPECT_FALSE(g().busy());
        if (signs_in_again) {
            sign_in();
            g().switch_main_tab("events");
            ASSERT_TRUE(qt_wait_until([&] { return !g().events_list_loading(); }));
        }
        // Taken before the release, because the held handler renames the stored event only
        // afterwards. A leaked result would show as "Changed".
        const QStringList rows_before = row_names();
        app->window->set_toast_text(QString());
        gate.release();
        ASSERT_TRUE(service.wait_until([&] { return answered_update.load(); }));
        // Something that must not happen cannot be waited for, so the event loop gets time to
        // deliver a late result.
        qt_spin(std::chrono::milliseconds(200));
        EXPECT_FALSE(g().busy());
        EXPECT_TRUE(app->window->toast_text().isEmpty());
        EXPECT_EQ(row_names(), rows_before);
        EXPECT_NE(g().detail_mode(), "edit");

        service.set_handler_override("events.update", nullptr);
        app->window->sign_out();
        ASSERT_TRUE(qt_wait_until([&] { return app->window->screen() == "login"; }));
        service.events().change_event("a", [](json& e) { e["name"] = "A"; });
    }
}

TEST_F(EventsSessionTest, NothingIsSentBeforeASignIn) {
    g().switch_main_tab("events");
    g().refresh_managed_events();
    g().start_new_event();
    // Gives the form a name, so a blank one cannot be why nothing is sent.
    g().set_form_name("Run");
    g().save_event_form();
    EXPECT_FALSE(g().events_list_loading());
    EXPECT_FALSE(g().busy());
    qt_spin(std::chrono::milliseconds(100));
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace lro::test

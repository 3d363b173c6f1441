// Signing in and out through the window's callbacks, the keychain entry and the restore at start-up.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app_fixture.h"
#include "config/app_config.h"
#include "lro/queue/queue_file.h"
#include "lro/util/atomic_file.h"
#include "session/session.h"
#include "slow_keychain.h"
#include "text/translations.h"
#include "window/events_global.h"

namespace lro::test {
namespace {

// Drives the whole application against a fake service and checks what signing in, restoring and
// signing out leave behind in the window, the settings file, the keychain and the session. Most of
// the work runs in the background, so a test gives a command, spins the event loop until the
// expected state shows, and only then compares. Tests that need another keychain replace the
// harness before they sign in. A restart goes through restart_with_restore(), which must find what
// the earlier sign-in, or the test itself, has stored.
class SignInFlowTest : public testing::Test {
  protected:
    // The plan's numbers come back in the last test: 250 used of 1000 is the fraction 0.25, and
    // the level "warn" is expected there as "Almost full".
    void SetUp() override {
        // A password with spaces, which must be sent as typed; a plan that is almost full.
        add_club_account(service, "pw  ",
                         {{"unlimited", false}, {"credits", 1000}, {"used", 250}, {"level", "warn"}});
    }

    // Reads through the keychain of the current harness, so it follows a replaced app. The slow
    // keychain's test looks into slow->memory instead, because a read through the store would cost
    // the full delay.
    std::optional<std::string> stored_refresh(const std::string& server, const std::string& user) {
        return load_keychain_entry(app->keychain(), server, user);
    }

    // Gives an empty string both without a client and for a client without tokens, so a comparison
    // with it proves a stored token only if the value is also known not to be empty.
    std::string current_refresh() {
        auto client = app->state->session.current_client();
        if (!client || !client->current_tokens()) return "";
        return client->current_tokens()->refresh_token;
    }

    // The extra slashes and the blanks round the name are there on purpose: tests check that the
    // saved server and user name come out without them.
    void sign_in_ana() {
        app->sign_in(service.base_url() + "//", "  ana  ", "pw  ");
        ASSERT_TRUE(app->wait_signed_in());
    }

    // Declared before app and therefore destroyed after it, so the service outlives the
    // application that talks to it.
    FakeService service;
    // Held by pointer so that a test can swap it. Those tests call reset() first, because a plain
    // assignment would build the new harness while the old one still ran.
    std::unique_ptr<AppHarness> app = std::make_unique<AppHarness>();
};

TEST_F(SignInFlowTest, SignInTrimsTheUserKeepsTheRefreshTokenAndClearsThePassword) {
    sign_in_ana();
    const std::string server = service.base_url();
    EXPECT_EQ(app->window->account_text(), "ana");
    EXPECT_TRUE(app->window->login_password().isEmpty());
    EXPECT_TRUE(app->window->login_message().isEmpty());

    // The settings file is read only after this; the window's fields above are right as soon as
    // the sign-in is done.
    ASSERT_TRUE(app->settle());
    const Settings saved = read_settings();
    EXPECT_EQ(saved.server, server);  // no trailing "/"
    EXPECT_EQ(saved.username, "ana");
    // The password is sent as typed, spaces included.
    EXPECT_EQ(nlohmann::json::parse(service.requests("auth.login").at(0).body)["password"], "pw  ");
    EXPECT_EQ(nlohmann::json::parse(service.requests("auth.login").at(0).body)["username"], "ana");
    EXPECT_EQ(stored_refresh(server, "ana"), current_refresh());
    // Rules out that the comparison above matched two empty tokens.
    EXPECT_FALSE(current_refresh().empty());
}

TEST_F(SignInFlowTest, FieldsAreCheckedBeforeAnythingIsSent) {
    struct Case {
        const char* server;
        const char* user;
        const char* password;
        TextKey key;
    };
    const Case cases[] = {
        {"", "   ", "pw", TextKey::need_login},
        {"", "ana", "", TextKey::need_login},
        {"http://example.com", "ana", "pw", TextKey::bad_server},
        {"http://localhost:1@other.host", "ana", "pw", TextKey::bad_server},
        {"https://", "ana", "pw", TextKey::bad_server},
        {"ftp://x.org", "ana", "pw", TextKey::bad_server},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " / " + c.user);
        app->sign_in(c.server, c.user, c.password);
        // Compared without waiting: the check of the fields has to finish within the sign_in()
        // call.
        EXPECT_EQ(app->window->login_message().toStdString(), tr(kEnglish, c.key));
        EXPECT_FALSE(app->window->signing_in());
    }
    // Gives a request sent by mistake time to reach the service before the logins are counted.
    qt_spin(std::chrono::milliseconds(100));
    EXPECT_EQ(service.count("auth.login"), 0u);
}

TEST_F(SignInFlowTest, WrongPasswordShowsTheServicesMessageAndChangesNothing) {
    // The Secret Service is the whole run's: an earlier test's fake on the same port may have left an
    // entry under this address, which the refused sign-in must leave as it was.
    const auto stored_before = stored_refresh(service.base_url(), "ana");
    app->sign_in(service.base_url(), "ana", "nope");
    ASSERT_TRUE(qt_wait_until([&] { return !app->window->login_message().isEmpty(); }));
    EXPECT_FALSE(app->window->signing_in());
    EXPECT_EQ(app->window->screen(), "login");
    // A refused password stays in the field, while a successful sign-in clears it.
    EXPECT_EQ(app->window->login_password(), "nope");
    EXPECT_FALSE(read_settings().username.has_value());
    EXPECT_EQ(stored_refresh(service.base_url(), "ana"), stored_before);
}

TEST_F(SignInFlowTest, RestartRestoresTheSessionWithExactlyOneRefresh) {
    sign_in_ana();
    // Forgets the first sign-in's own login, so the counts below cover the restart alone.
    service.clear_requests();
    app->restart_with_restore();
    EXPECT_TRUE(app->window->signing_in());
    ASSERT_TRUE(app->wait_signed_in());
    EXPECT_EQ(service.count("auth.refresh"), 1u);
    EXPECT_EQ(service.count("auth.login"), 0u);
    EXPECT_EQ(app->window->account_text(), "ana");
    EXPECT_EQ(stored_refresh(service.base_url(), "ana"), current_refresh());
}

TEST_F(SignInFlowTest, ARefusedRestoreDeletesTheEntryAndKeepsTheUserName) {
    sign_in_ana();
    // The token stays in the keychain but the service no longer takes it, so the restore gets a
    // refusal rather than a network failure.
    service.revoke_refresh_tokens();
    app->restart_with_restore();
    ASSERT_TRUE(qt_wait_until([&] { return !app->window->signing_in(); }));
    EXPECT_EQ(app->window->screen(), "login");
    EXPECT_EQ(app->window->login_message().toStdString(), tr(kEnglish, TextKey::signed_out));
    EXPECT_EQ(app->window->login_username(), "ana");
    EXPECT_FALSE(stored_refresh(service.base_url(), "ana"));
    // Unlike signing out, a refused restore leaves the user name in the settings.
    EXPECT_EQ(read_settings().username, "ana");
}

TEST_F(SignInFlowTest, ARestoreWithoutNetworkKeepsTheEntry) {
    sign_in_ana();
    const auto kept = stored_refresh(service.base_url(), "ana");
    // With nobody answering, the restore fails without a verdict on the token, so the entry must
    // survive for a later start.
    service.stop();
    app->restart_with_restore();
    ASSERT_TRUE(qt_wait_until([&] { return !app->window->signing_in(); }, std::chrono::seconds(30)));
    EXPECT_EQ(app->window->screen(), "login");
    // Only the beginning is compared; the rest describes the particular network error.
    EXPECT_TRUE(app->window->login_message().startsWith("network problem: "));
    EXPECT_EQ(stored_refresh(service.base_url(), "ana"), kept);
}

TEST_F(SignInFlowTest, SignOutForgetsTheSignInButKeepsTheServerAndTheUserNameField) {
    sign_in_ana();
    app->window->sign_out();
    EXPECT_EQ(app->window->screen(), "login");
    // The field keeps the text as typed, blanks included, although the trimmed "ana" was the name
    // in use.
    EXPECT_EQ(app->window->login_username(), "  ana  ");
    EXPECT_TRUE(app->window->login_password().isEmpty());
    ASSERT_TRUE(app->settle());
    // The entry is deleted in the background, so its absence is waited for.
    ASSERT_TRUE(qt_wait_until([&] { return !stored_refresh(service.base_url(), "ana"); }));
    const Settings saved = read_settings();
    EXPECT_FALSE(saved.username.has_value());
    EXPECT_EQ(saved.server, service.base_url());
    EXPECT_FALSE(stored_refresh(service.base_url(), "ana"));
    ASSERT_TRUE(service.wait_until([&] { return service.count("auth.logout") == 1; }));
    EXPECT_FALSE(app->state->session.current_queue());
}

TEST_F(SignInFlowTest, SignOutEmptiesTheSignedInStateOfEveryTab) {
    sign_in_ana();
    ASSERT_TRUE(qt_wait_until([&] { return app->window->upload_event_rows()->rowCount() == 1; }));
    EventsGlobal* events = app->window->events_global();
    // Tab and busy are moved away from the values expected after the sign-out, so the checks below
    // can see them being reset.
    events->set_main_tab(QStringLiteral("events"));
    events->set_busy(true);
    const std::uint64_t view = app->state->session.view_generation.load();
    app->window->refresh_events();  // still loading when the session ends
    ASSERT_TRUE(app->window->events_loading());

    app->window->sign_out();

    // Nothing is waited for from here on: sign_out() itself has to clear all of this before it
    // returns.
    EXPECT_EQ(app->window->upload_event_rows()->rowCount(), 0);
    EXPECT_TRUE(app->upload->events().empty());
    EXPECT_FALSE(app->state->session.org("club"));
    EXPECT_FALSE(app->window->plan_visible());
    EXPECT_TRUE(app->window->account_text().isEmpty());
    EXPECT_FALSE(app->window->events_loading());
    EXPECT_EQ(app->window->queue_rows()->rowCount(), 0);
    EXPECT_EQ(events->main_tab(), "upload");
    EXPECT_FALSE(events->busy());
    EXPECT_FALSE(events->may_create_events());
    EXPECT_TRUE(app->state->session.managed_orgs().empty());
    // Only a change of the number is asked for, not by how much.
    EXPECT_NE(app->state->session.view_generation.load(), view);
}

TEST_F(SignInFlowTest, ASlowKeychainHoldsNeitherTheRestoreNorTheSignOut) {
    using namespace std::chrono_literals;
    constexpr auto kSlow = 2000ms;  // a single call on the UI thread shows in the time a command takes
    auto slow = std::make_shared<SlowKeychain>(kSlow);
    app.reset();
    app = std::make_unique<AppHarness>(slow);
    Settings saved = settings_default();
    saved.server = service.base_url();
    saved.username = "ana";
    ASSERT_TRUE(write_settings_file(settings_path(), saved));
    // Written straight into the inner keychain, which skips the delay. Together with the settings
    // file it stands in for an earlier sign-in.
    slow->memory.put(BUNDLE_ID, keychain_account(service.base_url(), "ana"),
                     service.issue_tokens("ana").refresh);

    // The saved sign-in is read, written back and refreshed in the background; the page is busy.
    auto started = std::chrono::steady_clock::now();
    app->restart_with_restore();
    // One keychain call sleeps at least 2000 ms, so a single call on this thread would already
    // break the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, kSlow);
    EXPECT_TRUE(app->window->signing_in());
    ASSERT_TRUE(
        qt_wait_until([&] { return app->window->screen() == "app" && !app->window->signing_in(); }, 30s));

    started = std::chrono::steady_clock::now();
    app->window->sign_out();
    EXPECT_LT(std::chrono::steady_clock::now() - started, kSlow);
    EXPECT_EQ(app->window->screen(), "login");
    EXPECT_TRUE(qt_wait_until(
        [&] { return !slow->memory.secret(BUNDLE_ID, keychain_account(service.base_url(), "ana")); }, 30s));
}

TEST_F(SignInFlowTest, AStaleClientNeverDeletesANewerSessionsEntry) {
    sign_in_ana();
    // Taken before the second sign-in, so the first session's client can still be used once the
    // session has moved on to a new one.
    ApiClient old_client = *app->state->session.current_client();
    // The same user signs in again: a new client writes its own refresh token.
    app->sign_in(service.base_url(), "ana", "pw  ");
    // The first session still counts as signed in, so waiting for that alone could end too early;
    // a changed token shows that the new client is in place.
    ASSERT_TRUE(
        qt_wait_until([&] { return current_refresh() != old_client.current_tokens()->refresh_token; }));
    ASSERT_TRUE(app->wait_signed_in());
    const std::string fresh = current_refresh();
    // The old session's tokens are cleared late (its sign-out request ended after the new sign-in).
    old_client.set_tokens(std::nullopt);
    EXPECT_EQ(stored_refresh(service.base_url(), "ana"), fresh);
}

TEST_F(SignInFlowTest, WithoutAKeychainTheSignInWorksAndSaysItWillNotBeRemembered) {
    auto keychain = std::make_shared<MemoryKeychain>();
    keychain->set_unavailable(true);
    app.reset();
    app = std::make_unique<AppHarness>(keychain);
    app->sign_in(service.base_url(), "ana", "pw  ");
    ASSERT_TRUE(app->wait_signed_in());
    // Searched for with contains(), since a toast can hold more than one message.
    EXPECT_TRUE(
        app->window->toast_text().contains(QString::fromStdString(keychain_unavailable_text(kEnglish))));
}

// The queue file is read after the sign-in, off the UI thread; what it holds from before is then shown
// and told, after what the sign-in told already.
TEST_F(SignInFlowTest, FilesFromBeforeAreToldOnceTheQueueFileIsRead) {
    auto keychain = std::make_shared<MemoryKeychain>();
    // Gives the sign-in something to tell, so the test can see that the later message about
    // waiting files does not replace it.
    keychain->set_unavailable(true);
    app.reset();
    app = std::make_unique<AppHarness>(keychain);
    std::vector<Item> before;
    // Item 1 is done and items 2 and 3 are queued, which makes the "2 file(s)" of the message,
    // while the queue keeps all three. Their files are never created.
    for (std::uint64_t id = 1; id <= 3; ++id) {
        Item item;
        item.id = id;
        item.path = (app->data_dir() / ("gone-" + std::to_string(id) + ".jpg")).string();
        item.name = "gone-" + std::to_string(id) + ".jpg";
        item.size = 10;
        item.event = "spring-run";
        item.status = id == 1 ? ItemStatus::done : ItemStatus::queued;
        before.push_back(item);
    }
    // The file must be in place before the sign-in, which is when the queue of this user is
    // loaded.
    ASSERT_TRUE(write_file_atomically(app->data_dir() / "queue-ana.json", serialize_queue(before).value()));

    app->sign_in(service.base_url(), "ana", "pw  ");
    ASSERT_TRUE(app->wait_signed_in());
    ASSERT_TRUE(qt_wait_until([&] {
        return app->window->toast_text().contains("2 file(s) from last time are waiting. They continue now.");
    }));
    EXPECT_TRUE(
        app->window->toast_text().contains(QString::fromStdString(keychain_unavailable_text(kEnglish))));
    EXPECT_EQ(app->state->session.current_queue()->queue_items().size(), 3u);
}

TEST_F(SignInFlowTest, SignInShowsThePickerAndThePlanOfTheChosenEvent) {
    sign_in_ana();
    ASSERT_TRUE(qt_wait_until([&] { return app->window->upload_event_rows()->rowCount() == 1; }));
    EXPECT_EQ(app->window->upload_event_rows()->index(0, 0).data().toString(),
              QString::fromUtf8("Spring Run · Run Club"));
    EXPECT_TRUE(app->window->plan_visible());
    EXPECT_EQ(app->window->plan_usage(), "250 of 1,000 photos used");
    EXPECT_EQ(app->window->plan_level(), "warn");
    EXPECT_EQ(app->window->plan_level_text(), "Almost full");
    EXPECT_FLOAT_EQ(app->window->plan_fraction(), 0.25f);
    EXPECT_TRUE(app->window->events_global()->may_create_events());
    // The text already shown must follow the language, digits included: 1,000 becomes 1.000.
    app->window->toggle_language();
    EXPECT_EQ(app->window->plan_usage(), QString::fromUtf8("Đã dùng 250 / 1.000 ảnh"));
}

}  // namespace
}  // namespace lro::test

// The real program's window under Xvfb, driven like a user against the fake service: sign in by
// typing, drop a folder, watch three files upload, pause and resume, remove one, sign out. Throughout,
// the UI thread answers, also while a slow keychain takes its time.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "window_fixture.h"

namespace lro::test {
namespace {

TEST_F(WindowTest, SignInDropUploadPauseResumeRemoveAndSignOut) {
    Responsiveness ui;
    const fs::path folder = data_dir / "photos" / "day1";
    fs::create_directories(folder);
    for (int i = 0; i < 3; ++i) write_file(folder / ("p" + std::to_string(i) + ".jpg"), 2'000'000, 'a' + i);
    write_file(folder / "q.jpg", 4'000'000, 'q');

    ASSERT_NO_FATAL_FAILURE(sign_in_by_typing());
    ASSERT_TRUE(qt_wait_until([&] { return window().upload_event_rows()->rowCount() == 1; }));

    // Three files upload to the end.
    app->state->session.current_queue()->set_speed_limit(1'500'000);
    drop_folder(folder);
    ASSERT_TRUE(qt_wait_until([&] { return window().queue_rows()->rowCount() == 4; }));

    click("pause_button");
    ASSERT_TRUE(qt_wait_until([&] { return window().queue_paused(); }));
    click("pause_button");
    ASSERT_TRUE(qt_wait_until([&] { return !window().queue_paused(); }));

    // Remove the lowest row: the queued file, which leaves at once; then let the rest finish.
    const int rows_before = window().queue_rows()->rowCount();
    std::vector<QQuickItem*> removes;
    find_all(app->platform_window->contentItem(), "remove_cell", removes);
    ASSERT_EQ(removes.size(), static_cast<std::size_t>(rows_before)) << "every row is shown once";
    QQuickItem* lowest = *std::max_element(removes.begin(), removes.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    click_at(lowest);
    ASSERT_TRUE(qt_wait_until([&] { return window().queue_rows()->rowCount() == rows_before - 1; }, 30s));
    app->state->session.current_queue()->set_speed_limit(0);
    ASSERT_TRUE(qt_wait_until([&] { return window().queue_detail() == "All files are uploaded"; }, 60s));
    EXPECT_EQ(app->state->session.current_queue()->snapshot_queue().done_count, 3u);

    click("signout_button");
    ASSERT_TRUE(qt_wait_until([&] { return window().screen() == "login"; }));
    std::printf("slowest answer of the UI thread: %lld ms\n", static_cast<long long>(ui.worst().count()));
    EXPECT_LT(ui.worst(), kUiAnswerBound) << "the UI thread was held";
}

// A keychain that takes its time, as a locked or busy Secret Service does, with a saved sign-in of the
// test account in it.
class SlowKeychainWindowTest : public WindowTest {
  protected:
    // Far past what the window may take, so a single call on the UI thread shows.
    static constexpr std::chrono::milliseconds kSlow{3000};

    void SetUp() override {
        prepare();
        Settings saved = settings_default();
        saved.server = service.base_url();
        saved.username = "ana";
        saved.lang = "en";
        ASSERT_TRUE(write_settings_file(settings_path(), saved));
        slow->memory.put(BUNDLE_ID, account(), service.issue_tokens("ana").refresh);
        launch(slow);
    }

    std::string account() const { return keychain_account(service.base_url(), "ana"); }

    std::shared_ptr<SlowKeychain> slow = std::make_shared<SlowKeychain>(kSlow);
};

TEST_F(SlowKeychainWindowTest, RestoreSettingsAndSignOutNeverHoldTheUiThread) {
    // The restore reads, writes back and refreshes through the keychain while the window shows the
    // sign-in page busy; start-up itself never waited for it.
    Responsiveness ui;
    QObject watch;  // ends the connection before the probe
    QObject::connect(&window(), &MainWindow::screen_changed, &watch, [&ui] { ui.page_switched(); });
    EXPECT_LT(start_took, kSlow) << "start-up waited for the keychain";
    EXPECT_TRUE(window().signing_in());
    // A settings save while the restore waits on the keychain.
    window().open_settings();
    window().set_settings_parallel(2);
    window().apply_settings();
    ASSERT_TRUE(qt_wait_until([&] { return window().screen() == "app" && !window().signing_in(); }, 60s));
    EXPECT_GE(slow->begun(), 3);

    click("signout_button");
    ASSERT_TRUE(qt_wait_until([&] { return window().screen() == "login"; }));
    ASSERT_TRUE(qt_wait_until([&] { return !slow->memory.secret(BUNDLE_ID, account()); }, 30s));
    EXPECT_TRUE(qt_wait_until([&] { return read_settings().concurrency == 2; }));
    std::printf("slowest answer of the UI thread: %lld ms, across a page switch: %lld ms\n",
                static_cast<long long>(ui.worst().count()),
                static_cast<long long>(ui.worst_across_page_switch().count()));
    EXPECT_LT(ui.worst(), kUiAnswerBound) << "the UI thread waited for the keychain";
    EXPECT_LT(ui.worst_across_page_switch(), kSlow / 2) << "a page switch waited for the keychain";
}

// A returning user: the program starts with the user name remembered from the last sign-in.
class RememberedUserWindowTest : public WindowTest {
  protected:
    void before_start() override {
        std::ofstream(data_dir / "settings.json")
            << nlohmann::json{{"server", service.base_url()}, {"username", "ana"}}.dump();
    }
};

TEST_F(RememberedUserWindowTest, TypingAtStartGoesIntoThePassword) {
    ASSERT_EQ(window().login_username(), "ana");
    ASSERT_TRUE(qt_wait_until([&] {
        QQuickItem* focused = app->platform_window->activeFocusItem();
        return focused && focused->objectName() == "input";
    })) << "a field has the keyboard focus";
    for (const char c : std::string("pw")) QTest::keyClick(app->platform_window, c);
    EXPECT_EQ(window().login_username(), "ana") << "the password was typed onto the user name";
    EXPECT_EQ(window().login_password(), "pw");
}

}  // namespace
}  // namespace lro::test

// The real program's window under Xvfb, driven like a user against the fake service: sign in by
// typing, drop a folder, watch three files upload, pause and resume, remove one, sign out. Throughout,
// the UI thread must answer within 100 ms; with a keychain that answers slowly, within 50 ms.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "../app/app_fixture.h"
#include "../app/slow_keychain.h"
#include "app/app_config.h"
#include "app/startup.h"

namespace lro::test {
namespace {

using namespace std::chrono_literals;

// Nanoseconds a thread has spent runnable but waiting for a CPU (Linux schedstat); 0 when unknown.
std::uint64_t runqueue_wait_ns(const std::string& schedstat_path) {
    std::ifstream in(schedstat_path);
    std::uint64_t on_cpu = 0, waiting = 0;
    if (!(in >> on_cpu >> waiting)) return 0;
    return waiting;
}

// Measures how long the UI thread takes to run a posted call, every 20 ms, from another thread. Time the
// UI thread or the probe spent ready to run while the machine gave the CPU to others is not the
// window's doing: it is left out, so a loaded machine does not read as a frozen window. Time the UI
// thread spent working or waiting on anything else counts whole. Made on the UI thread.
class Responsiveness {
  public:
    Responsiveness()
        : ui_schedstat_("/proc/self/task/" + std::to_string(::gettid()) + "/schedstat"),
          thread_([this] { run(); }) {}
    ~Responsiveness() {
        stop_ = true;
        thread_.join();
    }
    std::chrono::milliseconds worst() const { return std::chrono::milliseconds(worst_ms_.load()); }
    // Building and first drawing a page is the window's own work: an answer delayed while the window
    // switched pages (told by page_switched, on the UI thread) or within a second after counts apart.
    std::chrono::milliseconds worst_across_page_switch() const {
        return std::chrono::milliseconds(worst_switch_ms_.load());
    }
    void page_switched() {
        last_switch_ms_ = now_ms();
        ++switches_;
    }

  private:
    void run() {
        while (!stop_) {
            auto answered = std::make_shared<std::atomic<bool>>(false);
            const int switches_before = switches_.load();
            const std::uint64_t ui_wait_before = runqueue_wait_ns(ui_schedstat_);
            const std::uint64_t own_wait_before = runqueue_wait_ns("/proc/thread-self/schedstat");
            const auto sent = std::chrono::steady_clock::now();
            QMetaObject::invokeMethod(
                qApp, [answered] { *answered = true; }, Qt::QueuedConnection);
            while (!*answered && !stop_) std::this_thread::sleep_for(1ms);
            const auto wall = std::chrono::steady_clock::now() - sent;
            const std::uint64_t descheduled =
                (runqueue_wait_ns(ui_schedstat_) - ui_wait_before) +
                (runqueue_wait_ns("/proc/thread-self/schedstat") - own_wait_before);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                wall - std::min<std::chrono::nanoseconds>(wall, std::chrono::nanoseconds(descheduled)));
            const bool near_switch = switches_.load() != switches_before ||
                                     (switches_before > 0 && now_ms() - last_switch_ms_.load() < 1000);
            std::atomic<long>& worst = near_switch ? worst_switch_ms_ : worst_ms_;
            if (took.count() > worst) worst = took.count();
            std::this_thread::sleep_for(20ms);
        }
    }
    std::atomic<bool> stop_{false};
    const std::string ui_schedstat_;
    static long now_ms() {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
    }
    std::atomic<long> worst_ms_{0};
    std::atomic<long> worst_switch_ms_{0};
    std::atomic<long> last_switch_ms_{0};
    std::atomic<int> switches_{0};
    std::thread thread_;
};

class WindowTest : public testing::Test {
  protected:
    void SetUp() override {
        prepare();
        launch(keychain);
    }

    // A data folder of its own and the test account on the fake service.
    void prepare() {
        data_dir = fs::temp_directory_path() / ("lro-e2e-" + std::to_string(::getpid()));
        fs::remove_all(data_dir);
        fs::create_directories(data_dir / "photos");
        ::setenv("LRO_UPLOADER_DATA_DIR", data_dir.c_str(), 1);
        add_club_account(service, "secret", {{"unlimited", false}, {"credits", 1000}, {"used", 10}});
    }

    // Starts the program's window as the program does, and waits until it is on screen.
    void launch(std::shared_ptr<KeychainStore> store) {
        before_start();
        AppEnv env;
        env.runtime = &runtime;
        env.keychain = std::move(store);
        env.chooser = chooser;
        const auto started = std::chrono::steady_clock::now();
        app = start_app(std::move(env));
        start_took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->platform_window));
    }

    // What a test leaves in the data folder before the program starts.
    virtual void before_start() {}

    void TearDown() override {
        if (app) stop_app(std::move(app));
        runtime.shutdown();
        fs::remove_all(data_dir);
    }

    // The first item of that name in the visual tree (as a user sees it), depth first.
    static QQuickItem* find_visual(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name && from->isVisible()) return from;
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = find_visual(child, name)) return found;
        }
        return nullptr;
    }
    QQuickItem* item(const char* name) {
        return find_visual(app->platform_window->contentItem(), QString::fromLatin1(name));
    }
    // Every visible item of that name, in visual-tree order.
    static void find_all(QQuickItem* from, const QString& name, std::vector<QQuickItem*>& out) {
        if (!from || !from->isVisible()) return;
        if (from->objectName() == name && from->width() > 0) out.push_back(from);
        for (QQuickItem* child : from->childItems()) find_all(child, name, out);
    }
    void click_at(QQuickItem* target) {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(app->platform_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // Waits for a visible item with that name, then clicks its centre.
    void click(const char* name) {
        QQuickItem* target = nullptr;
        ASSERT_TRUE(qt_wait_until([&] {
            target = item(name);
            return target && target->isVisible() && target->width() > 0;
        })) << name;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(app->platform_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    void type_into(const char* name, const QString& text) {
        click(name);
        // The click places the caret; focus it explicitly too, since synthetic clicks on an inactive
        // Xvfb window do not always move keyboard focus.
        QMetaObject::invokeMethod(item(name), "focusField");
        for (const QChar c : text) QTest::keyClick(app->platform_window, c.toLatin1());
    }

    void drop_folder(const fs::path& folder) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
        const QPoint at(300, 300);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(app->platform_window, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(app->platform_window, &drop);
    }

    MainWindow& window() { return *app->window; }

    FakeService service;
    Runtime runtime{4};
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    std::shared_ptr<ScriptedChooser> chooser = std::make_shared<ScriptedChooser>();
    std::unique_ptr<RunningApp> app;
    std::chrono::milliseconds start_took{0};
    fs::path data_dir;
};

TEST_F(WindowTest, SignInDropUploadPauseResumeRemoveAndSignOut) {
    Responsiveness ui;
    const fs::path folder = data_dir / "photos" / "day1";
    fs::create_directories(folder);
    for (int i = 0; i < 3; ++i) write_file(folder / ("p" + std::to_string(i) + ".jpg"), 2'000'000, 'a' + i);
    write_file(folder / "q.jpg", 4'000'000, 'q');

    // Sign in by typing: the server in the advanced field, then user name and password, then Return.
    click("advanced_toggle");
    type_into("server_input", QString::fromStdString(service.base_url()));
    type_into("username_field", "ana");
    type_into("password_field", "secret");
    QTest::keyClick(app->platform_window, Qt::Key_Return);
    ASSERT_TRUE(qt_wait_until([&] { return window().screen() == "app"; }))
        << "server '" << window().login_server().toStdString() << "' user '"
        << window().login_username().toStdString() << "' password '"
        << window().login_password().toStdString() << "' message '" << window().login_message().toStdString()
        << "'";
    ASSERT_TRUE(qt_wait_until([&] { return window().upload_event_rows()->rowCount() == 1; }));

    // Three files upload to the end.
    app->state->current_queue()->set_speed_limit(1'500'000);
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
    app->state->current_queue()->set_speed_limit(0);
    ASSERT_TRUE(qt_wait_until([&] { return window().queue_detail() == "All files are uploaded"; }, 60s));
    EXPECT_EQ(app->state->current_queue()->snapshot_queue().done_count, 3u);

    click("signout_button");
    ASSERT_TRUE(qt_wait_until([&] { return window().screen() == "login"; }));
    std::printf("slowest answer of the UI thread: %lld ms\n", static_cast<long long>(ui.worst().count()));
    EXPECT_LT(ui.worst(), 100ms) << "the UI thread did not answer within 100 ms";
}

// A keychain that takes its time, as a locked or busy Secret Service does, with a saved sign-in of the
// test account in it.
class SlowKeychainWindowTest : public WindowTest {
  protected:
    static constexpr std::chrono::milliseconds kSlow{1500};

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
    EXPECT_LT(ui.worst(), 50ms) << "the UI thread did not answer within 50 ms";
    EXPECT_LT(ui.worst_across_page_switch(), kSlow / 3) << "a page switch waited for the keychain";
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

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The real program's window under Xvfb, driven like a user against the fake service: sign in by
// typing, drop a folder, watch three files upload, pause and resume, remove one, sign out. Throughout,
// the UI thread must answer within 100 ms.
#include <gtest/gtest.h>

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
#include <thread>

#include "../app/app_fixture.h"
#include "startup.h"

namespace lro::test {
namespace {

using namespace std::chrono_literals;

// Measures how long the UI thread takes to run a posted call, every 20 ms, from another thread.
class Responsiveness {
  public:
    Responsiveness() : thread_([this] { run(); }) {}
    ~Responsiveness() {
        stop_ = true;
        thread_.join();
    }
    std::chrono::milliseconds worst() const { return std::chrono::milliseconds(worst_ms_.load()); }

  private:
    void run() {
        while (!stop_) {
            auto answered = std::make_shared<std::atomic<bool>>(false);
            const auto sent = std::chrono::steady_clock::now();
            QMetaObject::invokeMethod(
                qApp, [answered] { *answered = true; }, Qt::QueuedConnection);
            while (!*answered && !stop_) std::this_thread::sleep_for(1ms);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - sent);
            if (took.count() > worst_ms_) worst_ms_ = took.count();
            std::this_thread::sleep_for(20ms);
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<long> worst_ms_{0};
    std::thread thread_;
};

class WindowTest : public testing::Test {
  protected:
    void SetUp() override {
        data_dir = fs::temp_directory_path() / ("lro-e2e-" + std::to_string(::getpid()));
        fs::remove_all(data_dir);
        fs::create_directories(data_dir / "photos");
        ::setenv("LRO_UPLOADER_DATA_DIR", data_dir.c_str(), 1);
        add_club_account(service, "secret", {{"unlimited", false}, {"credits", 1000}, {"used", 10}});
        before_start();
        AppEnv env;
        env.runtime = &runtime;
        env.keychain = keychain;
        env.chooser = chooser;
        app = start_app(std::move(env));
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

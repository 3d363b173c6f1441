// The window's commands never wait on the disk: settings saves and queue commands run in the
// background, in the order they were asked for, and a settings file that cannot be written is told.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "app_fixture.h"

namespace lro::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kStall = 3s;      // how long a stalled write holds whoever waits on it
constexpr auto kPrompt = 500ms;  // a command that waits on no disk returns well within this

// How long a command took on the calling (UI) thread.
template <class F>
std::chrono::milliseconds time_of(F f) {
    QElapsedTimer clock;
    clock.start();
    f();
    return std::chrono::milliseconds(clock.elapsed());
}

class BackgroundWritesTest : public testing::Test {
  protected:
    bool settle() { return app.settle(); }

    FakeService service;
    AppHarness app;
};

TEST_F(BackgroundWritesTest, SettingsCommandsReturnWhileTheDiskStallsAndTheLastChangeWins) {
    app.disk.stall(kStall);

    // The language switch twice and the dialog once: each saves, the first save stalls.
    EXPECT_LT(time_of([&] { app.window->toggle_language(); }), kPrompt);
    EXPECT_LT(time_of([&] { app.window->toggle_language(); }), kPrompt);
    app.window->open_settings();
    app.window->set_settings_parallel(5);
    EXPECT_LT(time_of([&] { app.window->apply_settings(); }), kPrompt);

    app.disk.release();
    ASSERT_TRUE(settle());
    const Settings saved = read_settings();
    EXPECT_EQ(saved.lang, "en");
    EXPECT_EQ(saved.concurrency, 5u);
}

TEST_F(BackgroundWritesTest, QueueCommandsReturnWhileTheQueueFileStalls) {
    add_club_account(service);
    app.sign_in(service.base_url(), "ana", "pw");
    ASSERT_TRUE(app.wait_signed_in());
    ASSERT_TRUE(settle());

    struct Case {
        const char* command;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"retry", [&] { app.window->retry_uploads(); }},
        {"clear", [&] { app.window->clear_uploads(); }},
        {"remove", [&] { app.window->remove_upload(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        app.disk.stall(kStall);
        EXPECT_LT(time_of(c.run), kPrompt);
        app.disk.release();
        ASSERT_TRUE(settle());
    }
}

TEST_F(BackgroundWritesTest, AFailedSettingsSaveIsToldOncePerCauseAndRetriedOnTheNextChange) {
    const fs::path data = app.data_dir();
    const fs::path tmp = data / "settings.tmp";
    const fs::path plain_file = data / "not-a-folder";
    write_file(plain_file, 1);
    enum class Cause { blocked_temporary_file, data_folder_under_a_file, none };
    // In order; each step saves once through the settings dialog.
    struct Step {
        Cause cause;
        int language_row;   // 1 English, 0 Vietnamese
        const char* toast;  // empty: nothing new is told
    };
    const Step steps[] = {
        {Cause::blocked_temporary_file, 1, "The settings could not be saved: Is a directory"},
        {Cause::blocked_temporary_file, 1, ""},  // the same cause: told already
        {Cause::data_folder_under_a_file, 1, "The settings could not be saved: Not a directory"},
        {Cause::none, 1, ""},
        {Cause::blocked_temporary_file, 0, "Không thể lưu cài đặt: Is a directory"},  // told again
        {Cause::none, 0, ""},
    };
    int parallel = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(++parallel);
        fs::remove_all(tmp);
        if (step.cause == Cause::blocked_temporary_file) fs::create_directory(tmp);
        const fs::path folder = step.cause == Cause::data_folder_under_a_file ? plain_file / "data" : data;
        ::setenv("LRO_UPLOADER_DATA_DIR", folder.c_str(), 1);
        app.window->set_toast_text(QString());
        app.window->open_settings();
        app.window->set_settings_parallel(parallel);
        app.window->set_settings_language(step.language_row);
        app.window->apply_settings();
        ASSERT_TRUE(settle());
        QCoreApplication::sendPostedEvents();  // the report, posted to the UI thread
        EXPECT_EQ(app.window->toast_text().toStdString(), step.toast);
    }
    // Each change was tried again: the last one is in the file.
    EXPECT_EQ(read_settings().concurrency, 6u);
}

}  // namespace
}  // namespace lro::test

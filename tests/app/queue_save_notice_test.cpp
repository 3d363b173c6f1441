// A queue save that fails is told in the toast, after the toast of the files added, once per cause: again
// only after a save has succeeded in between.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "lro/queue/queue_file.h"
#include "lro/queue/queue_journal.h"
#include "queue_test_hook.h"

namespace lro::test {
namespace {

using namespace std::chrono_literals;

// A signed-in window whose queue is paused, so only the additions save the queue file.
struct SignedIn {
    explicit SignedIn(Language lang) : app(std::make_unique<AppHarness>(nullptr, lang)) {
        add_club_account(service);
        photos = app->data_dir() / "photos";
        fs::create_directories(photos);
        app->sign_in(service.base_url(), "ana", "pw");
        signed_in = app->wait_signed_in() &&
                    qt_wait_until([&] { return app->window->upload_event_rows()->rowCount() == 1; });
        if (signed_in) app->state->session.current_queue()->pause_queue();
    }

    // Adds one photo as the open panel would; the toast once it reads told (the queue file takes the add
    // in on the queue's saving thread, whose outcome comes later) and everything posted has been shown.
    std::string add(const std::string& name, const std::string& told) {
        write_file(photos / name, 10);
        app->window->set_toast_text(QString());
        app->chooser->files = std::vector<fs::path>{photos / name};
        app->window->open_files_dialog();
        EXPECT_TRUE(qt_wait_until(
            [&] { return !app->window->adding_files() && app->window->toast_text().toStdString() == told; }));
        qt_spin(200ms);
        return app->window->toast_text().toStdString();
    }

    FakeService service;
    std::unique_ptr<AppHarness> app;
    fs::path photos;
    bool signed_in = false;
};

TEST(QueueSaveNoticeTest, AFailedSaveIsToldOncePerCause) {
    struct Case {
        Language lang;
        const char* added;
        const char* notice;
    };
    const Case cases[] = {
        {kEnglish, "1 file(s) added", "The queue could not be saved: Is a directory"},
        {kVietnamese, "Đã thêm 1 ảnh", "Không thể lưu hàng đợi: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.lang));
        SignedIn session(c.lang);
        ASSERT_TRUE(session.signed_in);
        const std::string added = c.added;
        const std::string told = added + "\n" + c.notice;
        // Directories where the journal and the temporary file must go make every save fail, even for
        // root.
        const fs::path queue_file = session.app->data_dir() / "queue-ana.json";
        const fs::path blockers[] = {QueueJournal::path_for(queue_file), queue_temp_path(queue_file)};
        for (const fs::path& blocker : blockers) fs::create_directory(blocker);

        EXPECT_EQ(session.add("a.jpg", told), told);
        EXPECT_EQ(session.add("b.jpg", added), added) << "the same cause is told once";
        EXPECT_FALSE(fs::exists(session.app->data_dir() / "queue-ana.json"));

        for (const fs::path& blocker : blockers) fs::remove(blocker);
        EXPECT_EQ(session.add("c.jpg", added), added);
        const fs::path file = session.app->data_dir() / "queue-ana.json";
        ASSERT_TRUE(qt_wait_until([&] {
            const auto saved = parse_queue(slurp(file));
            return saved && saved->size() == 3;
        }));
        ASSERT_TRUE(qt_wait_until([&] {
            return session.app->state->session.current_queue()->snapshot_queue().save_error.empty();
        }));
        // A view taken after that success reaches the window.
        UploadQueue& queue = *session.app->state->session.current_queue();
        const std::uint64_t before = queue.snapshot_queue().seq;
        QueueTestHook::notify_listener(queue, true);
        ASSERT_TRUE(qt_wait_until([&] { return session.app->upload->shown_view.seq > before; }));

        for (const fs::path& blocker : blockers) fs::create_directory(blocker);
        EXPECT_EQ(session.add("d.jpg", told), told) << "failing again after a success is told again";
    }
}

}  // namespace
}  // namespace lro::test

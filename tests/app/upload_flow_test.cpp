// The road of a photo through the window's commands: adding files, uploading them, the queue view,
// sign-out in the middle, the automatic retry and the long queue.
#include <gtest/gtest.h>

#include <future>

#include <nlohmann/json.hpp>

#include "app_fixture.h"
#include "curl_call.h"
#include "lro/queue/queue_file.h"
#include "saved_queue.h"
#include "tus_peer.h"
#include "upload/upload_commands.h"

namespace lro::test {
namespace {

using namespace std::chrono_literals;

// Holds the answers of the upload check until it is opened (or goes).
class CheckGate {
  public:
    // The handler keeps its own shared_future, so several requests can wait on the one gate and
    // the handler does not depend on the gate object still being there.
    explicit CheckGate(FakeService& service) {
        service.set_handler_override("uploads.check",
                                     [opened = opened_.get_future().share()](FakeRequest&, FakeReply& reply) {
                                         // The wait has a limit, so a gate that is never opened
                                         // delays the answer by a minute instead of blocking the
                                         // service for good.
                                         opened.wait_for(60s);
                                         // An empty "known" list means that the event has none of
                                         // the files, so the whole add goes ahead.
                                         reply.json(200, {{"known", nlohmann::json::array()}});
                                     });
    }
    CheckGate(const CheckGate&) = delete;
    CheckGate& operator=(const CheckGate&) = delete;
    // A failed ASSERT leaves the test early; opening here releases a waiting handler before the
    // fixture's service is torn down.
    ~CheckGate() { open(); }
    void open() {
        // A promise throws when its value is set twice, and open() runs again from the destructor
        // after a test has called it.
        if (open_) return;
        open_ = true;
        opened_.set_value();
    }

  private:
    std::promise<void> opened_;
    bool open_ = false;
};

// Each test gets a new fake service, a new app and an empty photo folder. Uploads run against the
// fake, and the tests watch them from three sides: the window's texts, the requests the service
// has counted and the queue file on disk.
class UploadFlowTest : public testing::Test {
  protected:
    void SetUp() override {
        add_club_account(service);
        photos = app->data_dir() / "photos";
        fs::create_directories(photos);
    }

    // Returns void because the ASSERT macros leave the function without a value. It also waits for
    // the event row, since an add without a chosen event is refused.
    void sign_in() {
        app->sign_in(service.base_url(), "ana", "pw");
        ASSERT_TRUE(app->wait_signed_in());
        ASSERT_TRUE(qt_wait_until([&] { return app->window->upload_event_rows()->rowCount() == 1; }));
    }

    // Adds paths as a drop would, and waits for the toast of the result.
    std::string add(std::vector<fs::path> paths) {
        // Cleared first, so the wait below cannot end on the toast of an earlier add.
        app->window->set_toast_text(QString());
        app->chooser->files = std::move(paths);
        app->window->open_files_dialog();
        EXPECT_TRUE(qt_wait_until(
            [&] { return !app->window->adding_files() && !app->window->toast_text().isEmpty(); }));
        return app->window->toast_text().toStdString();
    }

    // Reads the saved file rather than the queue in memory, so it also works after a sign-out,
    // when the session's queue is gone. The user name is part of the file name.
    std::vector<Item> queue_file_items() { return saved_queue_items(app->data_dir() / "queue-ana.json"); }

    // Declared before the app, so it is destroyed after it and the app never outlives the service
    // it talks to.
    FakeService service;
    std::unique_ptr<AppHarness> app = std::make_unique<AppHarness>();
    fs::path photos;
};

TEST_F(UploadFlowTest, AFolderGivesOneCheckAndTheToastCountsWhatHappened) {
    sign_in();
    const fs::path folder = photos / "day1";
    fs::create_directories(folder);
    write_file(folder / "a.jpg", 10);
    write_file(folder / "B.PNG", 10);
    write_file(folder / ".hidden.jpg", 10);
    write_file(folder / "notes.txt", 10);
    write_file(folder / "x.webp", 0);
    { std::ofstream big(folder / "y.jpg"); }
    // Sets the length without writing 60 MB of content; the size alone makes the file too large.
    fs::resize_file(folder / "y.jpg", 60'000'000);
    // Paused, so neither file starts to upload while the rows are checked.
    app->state->session.current_queue()->pause_queue();

    app->chooser->folders = std::vector<fs::path>{folder};
    app->window->open_folder_dialog();
    // Must come straight after the command, before the event loop runs again and can finish the
    // add.
    EXPECT_TRUE(app->window->adding_files());
    ASSERT_TRUE(qt_wait_until([&] { return !app->window->adding_files(); }));
    // Of the six files two are added and three ignored: notes.txt by type, x.webp as empty and
    // y.jpg by size. The hidden one appears in neither number.
    EXPECT_EQ(
        app->window->toast_text(),
        QString::fromUtf8("2 file(s) added · 3 file(s) ignored (not JPG/PNG/WebP, empty or too large)"));
    EXPECT_EQ(service.count("uploads.check"), 1u);
    ASSERT_TRUE(qt_wait_until([&] { return app->rows()->rows().size() == 2; }));
    // Names are in byte order, where "B" (0x42) comes before "a" (0x61).
    EXPECT_EQ(app->rows()->rows()[0].name, "B.PNG");
    EXPECT_EQ(app->rows()->rows()[1].name, "a.jpg");
}

// Nobody signs in here, so there is no event to choose.
TEST_F(UploadFlowTest, WithoutAChosenEventNothingIsAdded) {
    app->chooser->files = std::vector<fs::path>{photos / "a.jpg"};
    app->window->open_files_dialog();
    EXPECT_EQ(app->window->toast_text(), "Choose an event first");
    EXPECT_FALSE(app->window->adding_files());
    // The chooser has recorded its filter, which shows that the panel opens even though no event
    // is chosen.
    EXPECT_EQ(app->chooser->last_filter_name, "Photos");
    EXPECT_EQ(app->chooser->last_extensions, (std::vector<std::string>{"jpg", "jpeg", "png", "webp"}));

    // Cancelling the panel does nothing at all.
    app->window->set_toast_text(QString());
    // An unset list stands for a cancelled panel.
    app->chooser->files.reset();
    app->window->open_files_dialog();
    EXPECT_TRUE(app->window->toast_text().isEmpty());
}

TEST_F(UploadFlowTest, FilesTheEventHasAreQueuedAsSkippedAndNotShown) {
    sign_in();
    write_file(photos / "old.jpg", 100);
    write_file(photos / "new.jpg", 200);
    // A file is known by name together with size, so the 100 here has to equal the length written
    // above.
    service.set_known_files("spring-run", {{"old.jpg", 100}});
    app->state->session.current_queue()->pause_queue();
    EXPECT_EQ(add({photos / "old.jpg", photos / "new.jpg"}),
              "1 file(s) added · 1 already in the event, skipped");
    ASSERT_TRUE(qt_wait_until([&] { return app->rows()->rows().size() == 1; }));
    EXPECT_EQ(app->rows()->rows()[0].name, "new.jpg");
    // The saved queue holds both files; only the list on screen leaves out the skipped one.
    const auto items = queue_file_items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].status, ItemStatus::skipped);
}

TEST_F(UploadFlowTest, ThreeFilesUploadToTheTusPeerWithProgressSpeedAndAllDone) {
    sign_in();
    // The peer accepts the fake's access token; the fake creates each upload on the peer, whose
    // address the client then uses for every HEAD and PATCH.
    TusPeer peer(app->state->session.current_client()->current_tokens()->access_token);
    ASSERT_TRUE(peer.start());
    service.set_handler_override("tus.create", [&](FakeRequest& req, FakeReply& reply) {
        CurlRequest forward;
        forward.method = "POST";
        forward.url = peer.base_url() + req.path;
        // Only headers the client really sent are passed on, so a missing one stays missing for
        // the peer instead of arriving empty.
        for (const char* h : {"tus-resumable", "upload-length", "upload-metadata", "authorization"}) {
            if (req.has_header(h)) forward.headers.emplace_back(h, req.header(h));
        }
        const CurlResult r = curl_call(forward);
        reply.status = static_cast<int>(r.status);
        // The peer's own address goes back to the client unchanged, which takes the later requests
        // past the fake service.
        if (auto loc = r.header("location")) reply.set_header("Location", *loc);
        reply.set_header("Tus-Resumable", "1.0.0");
    });

    std::vector<fs::path> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(photos / ("p" + std::to_string(i) + ".jpg"));
        // Each file has its own fill letter and a length one byte apart, so swapped or mixed
        // contents show up in the comparison at the end.
        write_file(files.back(), 3'000'000 + static_cast<std::size_t>(i), static_cast<char>('a' + i));
    }
    // A slow speed at first, so the queue view shows uploads under way.
    app->state->session.current_queue()->set_speed_limit(2'000'000);
    EXPECT_EQ(add(files), "3 file(s) added");

    // The two flags stay set once seen, so progress and speed need not show up in the same poll.
    bool saw_progress = false;
    bool saw_speed = false;
    ASSERT_TRUE(qt_wait_until(
        [&] {
            for (const auto& row : app->rows()->rows()) {
                if (row.status_id == "uploading" && row.progress > 0.0f && row.progress < 1.0f)
                    saw_progress = true;
            }
            if (app->window->queue_detail().contains("/s · ") &&
                app->window->queue_detail().contains(" left")) {
                saw_speed = true;
            }
            return saw_progress && saw_speed;
        },
        30s));
    // Zero lifts the limit, so the rest need not crawl at the slow speed.
    app->state->session.current_queue()->set_speed_limit(0);
    ASSERT_TRUE(qt_wait_until([&] { return app->window->queue_detail() == "All files are uploaded"; }, 60s));
    // The sizes add up to 9,000,003 bytes; divided by 1,048,576 that is 8.58, shown as 8.6.
    EXPECT_EQ(app->window->queue_status(), QString::fromUtf8("3 of 3 files · 8.6 MB of 8.6 MB"));
    EXPECT_FLOAT_EQ(app->window->queue_progress(), 1.0f);
    EXPECT_FALSE(app->window->queue_active());
    for (const auto& row : app->rows()->rows()) EXPECT_EQ(row.status, "Done");

    // The window can say that all is done before the queue file does, so the file is polled as
    // well.
    ASSERT_TRUE(qt_wait_until([&] {
        auto items = queue_file_items();
        return items.size() == 3 && std::all_of(items.begin(), items.end(),
                                                [](const Item& it) { return it.status == ItemStatus::done; });
    }));
    ASSERT_EQ(peer.files().size(), 3u);
    for (const auto& f : files) {
        auto stored = peer.file_by_filename(f.filename().string());
        ASSERT_TRUE(stored);
        EXPECT_EQ(TusPeer::read_data(*stored), slurp(f));
    }
}

TEST_F(UploadFlowTest, SignOutMidUploadKeepsTheQueueAndTheNextSignInResumesAtTheByte) {
    sign_in();
    write_file(photos / "big.jpg", 20'000'000, 'z');
    // At this speed 20 MB take about 13 seconds, which leaves time to sign out in the middle.
    app->state->session.current_queue()->set_speed_limit(1'500'000);
    EXPECT_EQ(add({photos / "big.jpg"}), "1 file(s) added");
    // A second PATCH follows an answered first one, so the server already holds bytes to resume
    // from.
    ASSERT_TRUE(service.wait_until([&] { return service.count("tus.patch") >= 2; }, 30s));

    // The sign-out's request is slow to arrive; when it does, the service ends every session of the
    // user, so the next sign-in must not get ahead of it.
    service.script("auth.logout", {Fault::delayed(1500ms)});
    app->window->sign_out();
    // Checked without waiting: the login page and the empty list must not depend on the slow
    // logout request.
    EXPECT_EQ(app->window->screen(), "login");
    EXPECT_EQ(app->rows()->rows().size(), 0u);
    // The upload's address has to be in the saved file, as without it the next session could only
    // create the upload again.
    ASSERT_TRUE(qt_wait_until([&] {
        auto items = queue_file_items();
        return items.size() == 1 && items[0].url.has_value();
    }));
    const std::size_t posts = service.count("tus.create");

    // From here on the counts cover the second session only, which is what makes the zero
    // creations below meaningful.
    service.clear_requests();
    app->window->set_login_password("pw");
    app->window->sign_in();
    ASSERT_TRUE(app->wait_signed_in());
    app->state->session.current_queue()->set_speed_limit(0);
    // Kept as a value instead of asserted at once, so that the lines below can first report
    // whether the session was lost or the queue got stuck.
    const bool finished =
        qt_wait_until([&] { return app->window->queue_detail() == "All files are uploaded"; }, 60s);
    const auto queue = app->state->session.current_queue();
    ASSERT_TRUE(queue) << "signed out again: \"" << app->window->login_message().toStdString() << "\"";
    const auto done = queue->snapshot_queue();
    ASSERT_TRUE(finished) << "detail \"" << app->window->queue_detail().toStdString() << "\", "
                          << done.queued_count << " queued, " << done.uploading_count << " uploading, "
                          << done.done_count << " done, " << done.failed_count << " failed, paused "
                          << done.paused << ", signed out " << done.signed_out;
    ASSERT_EQ(done.done_count, 1u) << queue->queue_items().at(0).error.value_or("");
    EXPECT_EQ(service.count("tus.create"), 0u) << "resumed, not created again (" << posts << " before)";
    // HEAD is how a tus client asks for the stored offset, and the first PATCH must then start
    // from there and not from 0.
    ASSERT_GE(service.count("tus.head"), 1u);
    const auto patches = service.requests("tus.patch");
    ASSERT_FALSE(patches.empty());
    EXPECT_NE(patches.front().header("upload-offset"), "0");
    auto upload = service.upload_by_filename("big.jpg");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->offset, 20'000'000u);
}

TEST_F(UploadFlowTest, ALostSignInDuringALargeAddKeepsEveryFile) {
    sign_in();
    std::vector<fs::path> files;
    for (int i = 0; i < 1203; ++i) {
        files.push_back(photos / ("p" + std::to_string(i) + ".jpg"));
        write_file(files.back(), 10);
    }
    // With the access token expired and the refresh refused, the add's own check is the request
    // that loses the session.
    service.expire_access_tokens();
    service.revoke_refresh_tokens();

    app->chooser->files = files;
    app->window->open_files_dialog();
    ASSERT_TRUE(
        qt_wait_until([&] { return app->window->screen() == "login" && !app->window->adding_files(); }));
    EXPECT_EQ(app->window->login_message(),
              "You were signed out. Sign in again to continue; your queue is kept.");
    // The files count as added although the check got no answer; an unanswered check must not cost
    // the user files.
    EXPECT_EQ(app->window->toast_text(), "1203 file(s) added");
    EXPECT_EQ(queue_file_items().size(), 1203u);

    // The next sign-in finds them all.
    app->window->set_login_password("pw");
    app->window->sign_in();
    ASSERT_TRUE(app->wait_signed_in());
    EXPECT_EQ(app->state->session.current_queue()->queue_items().size(), 1203u);
}

// Another request meets the refused refresh and ends the session while an add waits for its check: the
// add still lands in the user's queue file, as the sign-in page says.
TEST_F(UploadFlowTest, AnAddWaitingOnItsCheckWhenAnotherRequestLosesTheSignInKeepsEveryFile) {
    sign_in();
    write_file(photos / "first.jpg", 10);
    // Keeps first.jpg waiting, so that its upload can later be the other request that finds the
    // session gone.
    app->state->session.current_queue()->pause_queue();
    EXPECT_EQ(add({photos / "first.jpg"}), "1 file(s) added");
    std::vector<fs::path> files;
    for (int i = 0; i < 1203; ++i) {
        files.push_back(photos / ("p" + std::to_string(i) + ".jpg"));
        write_file(files.back(), 10);
    }
    // Set up after the first add, whose check would otherwise be held as well.
    CheckGate gate(service);
    app->window->set_toast_text(QString());
    app->chooser->files = files;
    app->window->open_files_dialog();
    // The first add made check number one, so two means that the held check has arrived. The
    // tokens may be expired only after this, or the check itself would be refused.
    ASSERT_TRUE(service.wait_until([&] { return service.count("uploads.check") == 2; }));

    // The waiting upload goes out and meets the refused refresh.
    service.expire_access_tokens();
    service.revoke_refresh_tokens();
    app->state->session.current_queue()->resume_queue();
    ASSERT_TRUE(qt_wait_until([&] { return app->window->screen() == "login"; }, 30s));
    // The session has ended, yet the add is still open, which is the state this test is about.
    EXPECT_TRUE(app->window->adding_files());
    gate.open();
    ASSERT_TRUE(qt_wait_until([&] { return !app->window->adding_files(); }, 30s));
    EXPECT_EQ(app->window->login_message(),
              "You were signed out. Sign in again to continue; your queue is kept.");
    EXPECT_EQ(app->window->toast_text(), "1203 file(s) added");
    // The 1203 new files plus first.jpg, which was already queued.
    EXPECT_EQ(queue_file_items().size(), 1204u);

    // The next sign-in opens the file again and finds them all.
    app->window->set_login_password("pw");
    app->window->sign_in();
    ASSERT_TRUE(app->wait_signed_in());
    EXPECT_EQ(app->state->session.current_queue()->queue_items().size(), 1204u);
}

// The opposite of a lost session: when the user signs out on purpose, the pending add is dropped
// without a toast and nothing reaches the queue file.
TEST_F(UploadFlowTest, ASignOutDropsAnAddStillWaitingOnItsCheck) {
    sign_in();
    write_file(photos / "a.jpg", 10);
    CheckGate gate(service);
    app->chooser->files = std::vector<fs::path>{photos / "a.jpg"};
    app->window->open_files_dialog();
    ASSERT_TRUE(service.wait_until([&] { return service.count("uploads.check") == 1; }));

    app->window->sign_out();
    // Cleared after the sign-out, so that text found below could only come from the dropped add.
    app->window->set_toast_text(QString());
    gate.open();
    ASSERT_TRUE(qt_wait_until([&] { return !app->window->adding_files(); }, 30s));
    EXPECT_TRUE(app->window->toast_text().isEmpty());
    EXPECT_TRUE(queue_file_items().empty());
}

TEST_F(UploadFlowTest, NetworkFailuresAreRetriedAfterSixtySecondsAndHttpRefusalsNever) {
    sign_in();
    write_file(photos / "n.jpg", 1000);
    write_file(photos / "h.jpg", 1000);
    auto queue = app->state->session.current_queue();
    // The first file fails by the network (the service goes away during its creation).
    service.script("tus.create", {Fault::error(400, "bad file")});
    EXPECT_EQ(add({photos / "h.jpg"}), "1 file(s) added");
    ASSERT_TRUE(qt_wait_until([&] { return queue->snapshot_queue().failed_count == 1; }, 30s));

    RetryState retry;
    const auto t0 = std::chrono::steady_clock::now();
    // The clock is passed in, so 41 ticks of two seconds cover 0 to 80 s without real waiting,
    // well past the 60 s after which a network failure is retried.
    for (int tick = 0; tick <= 40; ++tick)
        auto_retry_tick(retry, app->state, app->upload, app->window.get(), t0 + tick * 2s);
    ASSERT_TRUE(app->settle());
    EXPECT_EQ(queue->snapshot_queue().failed_count, 1u) << "an HTTP refusal is never retried automatically";

    // Removes the refused h.jpg, so a failed count of 1 further down can only mean n.jpg.
    queue->clear_finished();
    service.script("tus.create",
                   {Fault::cut_after_bytes(0), Fault::cut_after_bytes(0), Fault::cut_after_bytes(0),
                    Fault::cut_after_bytes(0), Fault::cut_after_bytes(0), Fault::cut_after_bytes(0),
                    Fault::cut_after_bytes(0), Fault::cut_after_bytes(0), Fault::cut_after_bytes(0)});
    EXPECT_EQ(add({photos / "n.jpg"}), "1 file(s) added");
    ASSERT_TRUE(qt_wait_until([&] { return queue->snapshot_queue().failed_count == 1; }, 30s));
    ASSERT_TRUE(queue->queue_items().back().error->starts_with("network problem"));
    // Drops the cut answers that were not used up, so the retry meets a working service.
    service.clear_scripts();

    // A new state makes the 60 seconds count from t1, not from the ticks above.
    retry = RetryState{};
    const auto t1 = std::chrono::steady_clock::now();
    for (int tick = 0; tick < 30; ++tick) {  // 0 .. 58 s after the first sight
        auto_retry_tick(retry, app->state, app->upload, app->window.get(), t1 + tick * 2s);
        // Lets the work started by this tick finish, so a retry made too early would show in the
        // count.
        ASSERT_TRUE(app->settle());
        ASSERT_EQ(queue->snapshot_queue().failed_count, 1u) << "retried too early, at " << tick * 2 << " s";
    }
    // Exactly 60 s after the first sight is already enough; the last tick of the loop was at 58 s.
    auto_retry_tick(retry, app->state, app->upload, app->window.get(), t1 + 60s);
    ASSERT_TRUE(app->settle());
    EXPECT_EQ(queue->snapshot_queue().failed_count, 0u);
    ASSERT_TRUE(qt_wait_until([&] { return queue->snapshot_queue().done_count == 1; }, 30s));
}

TEST_F(UploadFlowTest, ALongQueueShowsTwoHundredFiftyRowsAndALanguageSwitchRewritesThemAtOnce) {
    sign_in();
    auto queue = app->state->session.current_queue();
    queue->pause_queue();
    std::vector<fs::path> files;
    for (int i = 0; i < 251; ++i) {
        // Counting from 1000 gives all names the same number of digits, so byte order and number
        // order agree.
        files.push_back(photos / ("f" + std::to_string(1000 + i) + ".jpg"));
        write_file(files.back(), 10);
    }
    EXPECT_EQ(add(files), "251 file(s) added");
    ASSERT_TRUE(qt_wait_until([&] { return app->rows()->rows().size() == 250; }));
    // 251 queued less the 250 rows shown.
    EXPECT_EQ(app->window->queue_more(), "+ 1 more");
    EXPECT_EQ(app->window->queue_detail(), "Paused");
    EXPECT_EQ(app->rows()->rows()[0].status, "Waiting");

    app->window->toggle_language();
    ASSERT_TRUE(
        qt_wait_until([&] { return app->rows()->rows()[0].status == QString::fromUtf8("Đang chờ"); }));
    EXPECT_EQ(app->window->queue_more(), QString::fromUtf8("+ 1 ảnh nữa"));
    EXPECT_EQ(app->window->queue_detail(), QString::fromUtf8("Đã tạm dừng"));
    // The status counts the whole queue, not just the rows on screen.
    EXPECT_TRUE(app->window->queue_status().startsWith(QString::fromUtf8("0 / 251 ảnh")));
    // Pending work has to finish first, as the language is then read back from the saved settings.
    ASSERT_TRUE(app->settle());
    EXPECT_EQ(read_settings().lang, "vi");
}

}  // namespace
}  // namespace lro::test

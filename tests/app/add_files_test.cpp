// Adding files to the queue against the fake service: the folder walk, the type and size checks, what
// the queue already holds, the upload check in chunks and the toast text.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_service.h"
#include "lro/api/api_client.h"
#include "lro/queue/queue_file.h"
#include "lro/queue/queue_journal.h"
#include "lro/queue/upload_queue.h"
#include "lro/runtime/runtime.h"
#include "queue_test_hook.h"
#include "saved_queue.h"
#include "state/session_state.h"
#include "upload/add_files.h"

namespace lro::test {
namespace {

namespace fs = std::filesystem;

class AddFilesTest : public testing::Test {
  protected:
    AddFilesTest() {
        fake.add_user("ann", "pw");
        const TokenPair pair = fake.issue_tokens("ann");
        client.set_tokens(Tokens{pair.access, pair.refresh});
        std::string pattern = (fs::temp_directory_path() / "lro-add-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
        dir = pattern;
        photos = dir / "photos";
        fs::create_directories(photos);
        queue_file = dir / "queue-ann.json";
    }
    ~AddFilesTest() override {
        runtime.shutdown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The dispatcher is not started: nothing uploads, the items stay as added.
    void open() {
        queue = UploadQueue::open_queue(runtime, client, queue_file, [this](const QueueSnapshot& s) {
            if (on_snapshot) on_snapshot(s);
            std::lock_guard lock(mu);
            seen.push_back(s);
        });
    }

    // A file of size bytes under photos; files above a few bytes are sparse.
    fs::path file(const fs::path& relative, std::uintmax_t size = 10) {
        const fs::path p = photos / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << std::string(std::min<std::uintmax_t>(size, 16), 'x');
        fs::resize_file(p, size);
        return p;
    }

    AddResult add(const std::vector<fs::path>& paths, const std::string& slug = "ev") {
        return add_files_task(slug, paths, *queue);
    }

    std::vector<Item> items() const { return queue->queue_items(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Item& i : items()) out.push_back(i.name);
        return out;
    }
    // The names sent in each upload check, in order.
    std::vector<std::vector<std::string>> checked_names() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& r : fake.requests("uploads.check")) {
            const auto body = nlohmann::json::parse(r.body);
            out.emplace_back();
            for (const auto& f : body.at("files")) out.back().push_back(f.at("name"));
        }
        return out;
    }
    // What the file holds now, without waiting for the queue's saving thread.
    std::vector<Item> queue_file_items() const { return saved_queue_items(queue_file); }
    bool saw_signed_out_snapshot() const {
        std::lock_guard lock(mu);
        return std::any_of(seen.begin(), seen.end(), [](const QueueSnapshot& s) { return s.signed_out; });
    }

    FakeService fake;
    Runtime runtime;
    ApiClient client = ApiClient::create(fake.base_url(), {}, [this] {
        HttpOptions options;
        options.stop = runtime.stop_token();
        return options;
    }());
    fs::path dir;
    fs::path photos;
    fs::path queue_file;
    std::shared_ptr<UploadQueue> queue;
    mutable std::mutex mu;
    std::vector<QueueSnapshot> seen;
    // Set before open(): runs for every snapshot, on the thread that changed the queue.
    std::function<void(const QueueSnapshot&)> on_snapshot;
};

std::vector<ItemStatus> statuses(const std::vector<Item>& items) {
    std::vector<ItemStatus> out;
    for (const Item& i : items) out.push_back(i.status);
    return out;
}

TEST_F(AddFilesTest, FolderKeepsPhotosOfAllowedTypeAndSizeInByteOrderOfNames) {
    open();
    const fs::path a = file("a.jpg", 100);
    const fs::path b = file("B.PNG", 200);
    file(".hidden.jpg");
    file("notes.txt");
    file("x.webp", 0);
    file("y.jpg", 60 * 1024 * 1024);

    const AddResult result = add({photos});

    EXPECT_EQ(result, (AddResult{.added = 2, .known = 0, .in_queue = 0, .ignored = 3}));
    const std::vector<Item> got = items();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].path, b.string());
    EXPECT_EQ(got[0].name, "B.PNG");
    EXPECT_EQ(got[0].size, 200u);
    EXPECT_EQ(got[1].path, a.string());
    EXPECT_EQ(got[1].size, 100u);
    for (const Item& i : got) {
        EXPECT_EQ(i.event, "ev");
        EXPECT_EQ(i.status, ItemStatus::queued);
        EXPECT_EQ(i.sent, 0u);
    }
    EXPECT_NE(got[0].id, got[1].id);
    EXPECT_EQ(checked_names(), (std::vector<std::vector<std::string>>{{"B.PNG", "a.jpg"}}));
    EXPECT_TRUE(queue_file_items() == got);
    EXPECT_EQ(add_result_message(result, kEnglish),
              "2 file(s) added \u00b7 3 file(s) ignored (not JPG/PNG/WebP, empty or too large)");
}

TEST_F(AddFilesTest, SizeLimitIsOneByteTo50MiBInclusive) {
    open();
    struct Case {
        std::uintmax_t size;
        bool added;
    };
    const Case cases[] = {{0, false}, {1, true}, {52'428'800, true}, {52'428'801, false}};
    for (const Case& c : cases) {
        const fs::path p = file("s" + std::to_string(c.size) + ".jpg", c.size);
        const AddResult result = add({p});
        EXPECT_EQ(result.added, c.added ? 1u : 0u) << c.size;
        EXPECT_EQ(result.ignored, c.added ? 0u : 1u) << c.size;
    }
}

TEST_F(AddFilesTest, UploadCheckGoesInChunksOf500AndMarksKnownFilesAcrossChunks) {
    open();
    for (int i = 0; i < 1203; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%04d.jpg", i);
        file(fs::path("many") / name, 10);
    }
    // The first and last of the first chunk, the first of the second, the very last; p0001.jpg of
    // another size is another file.
    fake.set_known_files(
        "ev",
        {{"p0000.jpg", 10}, {"p0499.jpg", 10}, {"p0500.jpg", 10}, {"p1202.jpg", 10}, {"p0001.jpg", 11}});

    const AddResult result = add({photos / "many"});

    EXPECT_EQ(result, (AddResult{.added = 1199, .known = 4, .in_queue = 0, .ignored = 0}));
    const auto checks = checked_names();
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks[0].size(), 500u);
    EXPECT_EQ(checks[1].size(), 500u);
    EXPECT_EQ(checks[2].size(), 203u);
    EXPECT_EQ(checks[1].front(), "p0500.jpg");
    const std::vector<Item> got = items();
    ASSERT_EQ(got.size(), 1203u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        const bool known = i == 0 || i == 499 || i == 500 || i == 1202;
        EXPECT_EQ(got[i].status, known ? ItemStatus::skipped : ItemStatus::queued) << got[i].name;
    }
}

TEST_F(AddFilesTest, KnownPositionsOutsideTheirChunkAreIgnored) {
    open();
    std::vector<fs::path> paths;
    for (int i = 0; i < 501; ++i) paths.push_back(file("f" + std::to_string(i) + ".jpg"));
    // Position 500 is past the first chunk and past the second (of one file) alike.
    fake.set_handler_override("uploads.check", [](FakeRequest&, FakeReply& reply) {
        reply.json(200, {{"known", {1, 500}}});
    });

    const AddResult result = add(paths);

    EXPECT_EQ(fake.count("uploads.check"), 2u);
    EXPECT_EQ(result, (AddResult{.added = 500, .known = 1, .in_queue = 0, .ignored = 0}));
    const std::vector<Item> got = items();
    ASSERT_EQ(got.size(), 501u);
    EXPECT_EQ(got[1].status, ItemStatus::skipped);
    EXPECT_EQ(got[500].status, ItemStatus::queued);
}

TEST_F(AddFilesTest, QueuedOrDoneItemsOfTheSameEventCountAsInQueue) {
    struct Existing {
        std::string name;
        ItemStatus status;
        std::string event;
        bool in_queue;
    };
    const std::vector<Existing> existing = {
        {"queued.jpg", ItemStatus::queued, "ev", true},    {"done.jpg", ItemStatus::done, "ev", true},
        {"failed.jpg", ItemStatus::failed, "ev", false},   {"skipped.jpg", ItemStatus::skipped, "ev", false},
        {"other.jpg", ItemStatus::queued, "other", false},
    };
    std::vector<Item> saved;
    std::vector<fs::path> paths;
    for (const Existing& e : existing) {
        const fs::path p = file(e.name);
        Item item;
        item.id = saved.size() + 1;
        // Equal as paths, not as texts.
        item.path = photos.string() + "//" + e.name;
        item.name = e.name;
        item.size = 10;
        item.event = e.event;
        item.status = e.status;
        saved.push_back(item);
        paths.push_back(p);
    }
    ASSERT_TRUE(write_file_atomically(queue_file, serialize_queue(saved).value()));
    open();

    const AddResult result = add(paths);

    EXPECT_EQ(result, (AddResult{.added = 3, .known = 0, .in_queue = 2, .ignored = 0}));
    const std::vector<Item> got = items();
    ASSERT_EQ(got.size(), saved.size() + 3);
    std::vector<std::string> appended;
    for (std::size_t i = saved.size(); i < got.size(); ++i) {
        appended.push_back(got[i].name);
        EXPECT_EQ(got[i].event, "ev");
    }
    EXPECT_EQ(appended, (std::vector<std::string>{"failed.jpg", "skipped.jpg", "other.jpg"}));
}

TEST_F(AddFilesTest, AnItemBeingUploadedCountsAsInQueue) {
    open();
    const fs::path p = file("busy.jpg");
    // The upload stays at its creation until the test ends.
    fake.script("tus.create", {Fault::delayed(std::chrono::seconds(30))});
    ASSERT_EQ(add({p}).added, 1u);
    queue->start_dispatcher();
    ASSERT_TRUE(fake.wait_until([&] { return fake.count("tus.create") == 1; }));
    ASSERT_EQ(statuses(items()), std::vector<ItemStatus>{ItemStatus::uploading});

    EXPECT_EQ(add({p}), (AddResult{.added = 0, .known = 0, .in_queue = 1, .ignored = 0}));
    EXPECT_EQ(items().size(), 1u);
    fake.stop();  // ends the held creation at once
}

TEST_F(AddFilesTest, APathGivenTwiceInOneBatchIsQueuedOnce) {
    const fs::path a = file("twice/a.jpg");
    const fs::path b = file("twice/b.jpg");
    struct Case {
        const char* what;
        std::vector<fs::path> paths;
        AddResult result;
    };
    const Case cases[] = {
        {"file twice", {a, a}, {.added = 1, .in_queue = 1}},
        {"file, then the same path with a double slash",
         {a, photos / "twice//a.jpg"},
         {.added = 1, .in_queue = 1}},
        {"folder twice", {a.parent_path(), a.parent_path()}, {.added = 2, .in_queue = 2}},
        {"file, then its folder", {b, a.parent_path()}, {.added = 2, .in_queue = 1}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty queue: the one before has written all it had, then its files go.
        if (queue) {
            queue->close();
            QueueTestHook::save_pending(*queue);
        }
        std::error_code ec;
        fs::remove(queue_file, ec);
        fs::remove(QueueJournal::path_for(queue_file), ec);
        open();
        EXPECT_EQ(add(c.paths), c.result) << c.what;
        EXPECT_EQ(items().size(), c.result.added) << c.what;
    }
}

// Holds the first upload check until it is opened (or goes); later checks answer at once, none known.
class FirstCheckHeld {
  public:
    explicit FirstCheckHeld(FakeService& fake) {
        fake.set_handler_override(
            "uploads.check",
            [arrived = arrived_, opened = opened_.get_future().share()](FakeRequest&, FakeReply& reply) {
                if (arrived->fetch_add(1) == 0) opened.wait_for(std::chrono::seconds(60));
                reply.json(200, {{"known", nlohmann::json::array()}});
            });
    }
    FirstCheckHeld(const FirstCheckHeld&) = delete;
    FirstCheckHeld& operator=(const FirstCheckHeld&) = delete;
    ~FirstCheckHeld() { open(); }
    int arrived() const { return arrived_->load(); }
    void open() {
        if (open_) return;
        open_ = true;
        opened_.set_value();
    }

  private:
    std::shared_ptr<std::atomic<int>> arrived_ = std::make_shared<std::atomic<int>>(0);
    std::promise<void> opened_;
    bool open_ = false;
};

// A folder dropped again while the first drop's upload check is still out: the second add looked at the
// queue before the first appended anything, yet each photo is queued once, and the add that appends
// last counts them as already in the queue.
TEST_F(AddFilesTest, TwoAddsOfOneFolderAtOnceQueueEachPhotoOnce) {
    open();
    for (int i = 0; i < 40; ++i) file("drop/p" + std::to_string(i) + ".jpg");
    std::future<AddResult> first;
    FirstCheckHeld gate(fake);
    first = std::async(std::launch::async, [&] { return add({photos / "drop"}); });
    ASSERT_TRUE(fake.wait_until([&] { return gate.arrived() == 1; }));

    const AddResult second = add({photos / "drop"});
    gate.open();
    const AddResult first_result = first.get();

    EXPECT_EQ(second, (AddResult{.added = 40}));
    EXPECT_EQ(first_result, (AddResult{.in_queue = 40}));
    EXPECT_EQ(items().size(), 40u);
    EXPECT_EQ(queue_file_items().size(), 40u);
}

TEST_F(AddFilesTest, ALinkBackUpTheTreeEndsTheWalk) {
    open();
    file("tree/dir/a.jpg");
    file("tree/b.jpg");
    fs::create_directory_symlink("..", photos / "tree/dir/loop");

    EXPECT_EQ(add({photos / "tree"}), (AddResult{.added = 2, .known = 0, .in_queue = 0, .ignored = 0}));
    EXPECT_EQ(names(), (std::vector<std::string>{"b.jpg", "a.jpg"}));
}

TEST_F(AddFilesTest, AFolderReachedUnderTwoNamesIsWalkedOnce) {
    open();
    file("tree/dir/a.jpg");
    fs::create_directory_symlink("dir", photos / "tree/alias");

    EXPECT_EQ(add({photos / "tree"}), (AddResult{.added = 1, .known = 0, .in_queue = 0, .ignored = 0}));
    // "alias" sorts before "dir": the folder is walked under that name only.
    EXPECT_EQ(items().at(0).path, (photos / "tree/alias/a.jpg").string());
}

TEST_F(AddFilesTest, WalkStopsBelowTheMaximumFolderDepth) {
    fs::path level = photos / "deep";
    for (int depth = 0; depth <= kMaxFolderDepth + 3; ++depth) {
        fs::create_directories(level);
        std::ofstream(level / "f.jpg") << "x";
        level /= "d";
    }
    std::vector<fs::path> files;
    collect_files(photos / "deep", files);

    // The given folder and the 64 levels below it.
    EXPECT_EQ(files.size(), static_cast<std::size_t>(kMaxFolderDepth) + 1);
}

TEST_F(AddFilesTest, CollectSkipsHiddenEntriesButWalksAHiddenFolderGivenDirectly) {
    file(".shots/a.jpg");
    file(".shots/.h/b.jpg");
    file(".shots/.c.jpg");
    file(".shots/sub/c.jpg");
    std::vector<fs::path> files;
    collect_files(photos / ".shots", files);
    collect_files(photos / "missing.jpg", files);

    EXPECT_EQ(files, (std::vector<fs::path>{photos / ".shots/a.jpg", photos / ".shots/sub/c.jpg",
                                            photos / "missing.jpg"}));
}

TEST_F(AddFilesTest, PathsThatAreNotUtf8AreIgnored) {
    open();
    file("mixed/ok.jpg");
    file("mixed/\xff.jpg");
    file("mixed/.\xfe.jpg");  // not a hidden name: it is not UTF-8 text
    file("mixed/bad\xff/x.jpg");
    file("mixed/.hidden.jpg");

    const AddResult result = add({photos / "mixed", photos / "mixed/missing.jpg"});

    EXPECT_EQ(result, (AddResult{.added = 1, .known = 0, .in_queue = 0, .ignored = 4}));
    EXPECT_EQ(names(), std::vector<std::string>{"ok.jpg"});
    // The queue file could be written: it holds only paths that are text.
    EXPECT_EQ(queue_file_items().size(), 1u);
}

TEST_F(AddFilesTest, LostSignInDuringTheCheckPausesTheQueueAndStillAppends) {
    open();
    const std::vector<fs::path> paths = {file("a.jpg"), file("b.jpg")};
    fake.set_known_files("ev", {{"a.jpg", 10}});
    fake.expire_access_tokens();
    fake.revoke_refresh_tokens();

    const AddResult result = add(paths);

    EXPECT_EQ(result, (AddResult{.added = 2, .known = 0, .in_queue = 0, .ignored = 0}));
    const QueueSnapshot s = queue->snapshot_queue();
    EXPECT_TRUE(s.signed_out);
    EXPECT_TRUE(s.paused);
    EXPECT_EQ(statuses(queue->queue_items()),
              (std::vector<ItemStatus>{ItemStatus::queued, ItemStatus::queued}));
    EXPECT_TRUE(saw_signed_out_snapshot());
}

// The window ends the session as soon as it hears of a lost sign-in; by then the whole add must be
// appended and saved, or the files are gone.
TEST_F(AddFilesTest, ALostSignInIsReportedOnlyOnceTheWholeAddIsSaved) {
    std::optional<std::size_t> saved_when_reported;
    on_snapshot = [&](const QueueSnapshot& s) {
        if (s.signed_out && !saved_when_reported) saved_when_reported = queue_file_items().size();
    };
    open();
    std::vector<fs::path> paths;
    for (int i = 0; i < 1203; ++i) paths.push_back(file("p" + std::to_string(i) + ".jpg"));
    fake.expire_access_tokens();
    fake.revoke_refresh_tokens();

    bool session_on = true;
    const AddResult result = add_files_task("ev", paths, *queue, [&](const std::function<void()>& append) {
        // As the window does: a queue that reported its lost sign-in has ended its session.
        if (queue->snapshot_queue().signed_out) session_on = false;
        if (session_on) append();
        return session_on;
    });

    EXPECT_EQ(result, (AddResult{.added = 1203}));
    EXPECT_EQ(saved_when_reported, std::optional<std::size_t>(1203));
    EXPECT_EQ(queue_file_items().size(), 1203u);
    EXPECT_TRUE(queue->snapshot_queue().signed_out);
}

// The queue closed (its sign-in lost elsewhere) while the add waited, and the disk refuses the files:
// they are in no queue file, so the toast says the queue was not saved, not that they were added.
TEST_F(AddFilesTest, AnAddThatOutlivesItsQueueAndCannotBeSavedIsNotReportedAsAdded) {
    open();
    const std::vector<fs::path> paths = {file("a.jpg")};
    fake.expire_access_tokens();
    fake.revoke_refresh_tokens();

    const AddResult result = add_files_task("ev", paths, *queue, [&](const std::function<void()>& append) {
        queue->close();
        // Folders where the journal and the temporary file must go fail every write, even for root.
        fs::create_directory(QueueJournal::path_for(queue_file));
        fs::create_directory(queue_temp_path(queue_file));
        append();
        return true;
    });

    EXPECT_EQ(add_result_message(result, kEnglish), "The queue could not be saved: Is a directory");
    EXPECT_EQ(result.added, 0u);
}

TEST_F(AddFilesTest, AnAddWhoseSessionEndedAppendsNothing) {
    open();
    const std::vector<fs::path> paths = {file("a.jpg")};
    const AddResult result =
        add_files_task("ev", paths, *queue, [](const std::function<void()>&) { return false; });
    EXPECT_TRUE(result.dropped);
    EXPECT_TRUE(items().empty());
}

// The append of an add and the end of its session never overlap.
TEST(SessionEnd, WaitsForWorkRunningInTheSession) {
    Runtime runtime;
    SessionState session(runtime);
    const std::uint64_t generation = session.session_generation.load();
    std::thread ender;
    std::atomic<bool> ended{false};
    const bool ran = session.run_add(generation, [&] {
        ender = std::thread([&] {
            session.take_queue_worker(SessionEnd::signed_out);
            ended = true;
        });
        // Ample time for the other thread to end the session, were it not held off.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!ended && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        EXPECT_FALSE(ended);
        EXPECT_EQ(session.session_generation.load(), generation);
    });
    ender.join();
    EXPECT_TRUE(ran);
    EXPECT_NE(session.session_generation.load(), generation);
    EXPECT_FALSE(session.run_add(generation, [] { ADD_FAILURE() << "ran after the user signed out"; }));
}

// Only a sign-out the user asked for, or another user's session, drops an add still under way: after a
// lost sign-in its files still belong to its user.
TEST(SessionEnd, OnlyASignOutOrAnotherUsersSessionDropsAnAddUnderWay) {
    struct Step {
        std::optional<SessionEnd> end;  // the session ends so
        std::string opens;              // then this user's session opens, when not empty
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool appends;
    };
    const Case cases[] = {
        {"sign-out", {{SessionEnd::signed_out, ""}}, false},
        {"lost sign-in", {{SessionEnd::lost, ""}}, true},
        {"lost, then the same user again", {{SessionEnd::lost, ""}, {SessionEnd::replaced, "ann"}}, true},
        {"lost, then another user", {{SessionEnd::lost, ""}, {SessionEnd::replaced, "bob"}}, false},
        {"lost, then the same user signs out",
         {{SessionEnd::lost, ""}, {SessionEnd::replaced, "ann"}, {SessionEnd::signed_out, ""}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runtime runtime;
        SessionState session(runtime);
        const auto open_session = [&](const std::string& user) {
            session.session_generation.fetch_add(1);
            session.install_worker(QueueWorker{ApiClient::create("http://127.0.0.1:9"), nullptr, user});
        };
        open_session("ann");
        const std::uint64_t generation = session.session_generation.load();
        for (const Step& step : c.steps) {
            if (step.end) session.take_queue_worker(*step.end);
            if (!step.opens.empty()) open_session(step.opens);
        }
        bool ran = false;
        EXPECT_EQ(session.run_add(generation, [&] { ran = true; }), c.appends);
        EXPECT_EQ(ran, c.appends);
    }
}

TEST_F(AddFilesTest, AFailedCheckAppendsItsChunkAsQueuedAndTheNextChunkIsStillAsked) {
    open();
    std::vector<fs::path> paths;
    for (int i = 0; i < 501; ++i) paths.push_back(file("f" + std::to_string(i) + ".jpg"));
    fake.set_known_files("ev", {{"f0.jpg", 10}, {"f500.jpg", 10}});
    fake.script("uploads.check", {Fault::error(500, "Internal error")});

    const AddResult result = add(paths);

    EXPECT_EQ(fake.count("uploads.check"), 2u);
    EXPECT_EQ(result, (AddResult{.added = 500, .known = 1, .in_queue = 0, .ignored = 0}));
    const std::vector<Item> got = items();
    ASSERT_EQ(got.size(), 501u);
    EXPECT_EQ(got[0].status, ItemStatus::queued);
    EXPECT_EQ(got[500].status, ItemStatus::skipped);
    const QueueSnapshot s = queue->snapshot_queue();
    EXPECT_FALSE(s.signed_out);
    EXPECT_FALSE(s.paused);
}

// A queue that holds the highest id it can give out refuses the add, says why and changes nothing.
TEST_F(AddFilesTest, AnAddToAQueueWithNoIdLeftIsRefusedWithItsReason) {
    Item last;
    last.id = kMaxStoredItemId;
    last.path = file("last.jpg").string();
    last.name = "last.jpg";
    last.size = 10;
    last.event = "ev";
    ASSERT_TRUE(write_file_atomically(queue_file, serialize_queue({last}).value()));
    open();

    const AddResult result = add({file("new.jpg")});

    EXPECT_EQ(result, (AddResult{.ids_used_up = true}));
    EXPECT_EQ(add_result_message(result, kEnglish),
              "The queue cannot take more photos: its item numbers are used up");
    EXPECT_EQ(items(), std::vector<Item>{last});
}

TEST(AddResultMessage, JoinsTheNonZeroCountsInOrder) {
    struct Case {
        AddResult result;
        Language lang;
        std::string text;
    };
    const Case cases[] = {
        {{}, kEnglish, "No photos found"},
        {{.added = 2, .ignored = 3},
         kEnglish,
         "2 file(s) added \u00b7 3 file(s) ignored (not JPG/PNG/WebP, empty or too large)"},
        {{.added = 1, .known = 2, .in_queue = 3, .ignored = 4},
         kEnglish,
         "1 file(s) added \u00b7 2 already in the event, skipped \u00b7 3 already in the queue \u00b7 4 "
         "file(s) "
         "ignored (not JPG/PNG/WebP, empty or too large)"},
        {{.known = 5}, kEnglish, "5 already in the event, skipped"},
        {{.in_queue = 1234567}, kEnglish, "1234567 already in the queue"},
        {{.added = 18446744073709551615u}, kEnglish, "18446744073709551615 file(s) added"},
        {{}, kVietnamese, "Không tìm thấy ảnh"},
        {{.added = 1, .in_queue = 2}, kVietnamese, "Đã thêm 1 ảnh \u00b7 2 ảnh đã có trong hàng đợi"},
        {{.ids_used_up = true},
         kVietnamese,
         "Hàng đợi không thể nhận thêm ảnh: đã hết số thứ tự cho ảnh mới"},
    };
    for (const Case& c : cases) EXPECT_EQ(add_result_message(c.result, c.lang), c.text);
}

}  // namespace
}  // namespace lro::test

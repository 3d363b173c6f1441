// The upload queue across a killed process: a child process runs the queue and is killed mid-upload;
// the queue opened again from its file resumes at the service's offset.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "upload_queue_fixture.h"

extern char** environ;

namespace lro::test {
namespace {

// A child process that is killed and reaped when the test leaves, whatever happened.
class ChildProcess {
  public:
    explicit ChildProcess(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~ChildProcess() { kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // True while the process has not ended by itself (one that has is reaped here).
    bool alive() {
        if (pid_ <= 0) return false;
        if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
        pid_ = -1;
        return false;
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

class UploadQueueRestartTest : public UploadQueueFixture {
  protected:
    // The photo reached the service whole, in one upload, and no upload of it was left part-sent: an
    // upload that took bytes was known to the queue before it took them, so it was resumed.
    void expect_uploaded_once(const Item& item) {
        std::size_t finished = 0;
        for (const TusUpload& u : fake.uploads()) {
            if (u.filename != item.name) continue;
            finished += u.finished ? 1 : 0;
            EXPECT_TRUE(u.finished || u.offset == 0) << item.name << " left behind at " << u.offset;
        }
        EXPECT_EQ(finished, 1u) << item.name;
        EXPECT_TRUE(stored(item) == read_bytes(item.path)) << item.name;
    }
};

TEST_F(UploadQueueRestartTest, QueueOfAKilledProcessResumesAtTheServerOffset) {
    constexpr std::uint64_t kChildChunk = 256 * 1024;
    const Item big = photo("big.jpg", 2 * 1024 * 1024 + 17, 5);
    Item listed = big;
    listed.id = 7;
    write_queue_file({listed});

    // Slow enough (about half a second per PATCH) to be caught in the middle of one.
    const TokenPair child_tokens = fake.issue_tokens("ann");
    ChildProcess child({LRO_UPLOAD_CHILD, fake.base_url(), child_tokens.access, child_tokens.refresh,
                        queue_file.string(), std::to_string(512 * 1024), std::to_string(kChildChunk)});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(fake.wait_until(
        [&] {
            const auto upload = fake.upload_by_filename(big.name);
            return upload && upload->offset >= kChildChunk && fake.current_patches() == 1;
        },
        15s))
        << "the child never got one chunk through";
    ASSERT_TRUE(child.alive());
    child.kill();
    // The cut PATCH has ended on the fake; what arrived before the cut stays stored.
    ASSERT_TRUE(fake.wait_until([&] { return fake.current_patches() == 0; }));
    const auto cut = fake.upload_by_filename(big.name);
    ASSERT_TRUE(cut);
    ASSERT_GT(cut->offset, 0u);
    ASSERT_LT(cut->offset, big.size);
    const std::string url = fake.base_url() + "/api/v1/app/events/ev/uploads/" + cut->id;

    // The child saved the URL while uploading; reading the file back makes the item queued again.
    const auto in_file = queue_file_items();
    ASSERT_EQ(in_file.size(), 1u);
    EXPECT_EQ(in_file[0].status, ItemStatus::uploading);
    EXPECT_EQ(in_file[0].url, url);

    open(queue_file, false);
    const auto reopened = queue->queue_items();
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(reopened[0].id, 7u);
    EXPECT_EQ(reopened[0].status, ItemStatus::queued);
    EXPECT_EQ(reopened[0].url, url);

    const std::uint64_t mark = last_seq();
    queue->start_dispatcher();
    ASSERT_TRUE(wait_for(
        [&](const QueueSnapshot& s) {
            const auto saved = queue_file_items();
            return s.done_count == 1 && saved.size() == 1 && saved[0].status == ItemStatus::done;
        },
        15s));

    const auto resumed = requests_on(url, mark);
    ASSERT_GE(resumed.size(), 2u);
    EXPECT_EQ(resumed[0].route, "tus.head");
    EXPECT_EQ(resumed[1].route, "tus.patch");
    EXPECT_EQ(resumed[1].header("upload-offset"), std::to_string(cut->offset));
    EXPECT_EQ(fake.count("tus.create"), 1u);
    EXPECT_EQ(fake.uploads().size(), 1u);
    EXPECT_TRUE(stored(big) == read_bytes(big.path));

    const auto finished = fake.upload_by_filename(big.name);
    ASSERT_TRUE(finished && finished->finished);
    const Item done = queue->queue_items().at(0);
    EXPECT_EQ(done.final_name, finished->final_name);
    EXPECT_EQ(done.sent, big.size);
    EXPECT_FALSE(done.url);
}

// Killed once the service has finished the photo but before the child heard so (its item never done),
// against a service that moves a finished upload away: the queue opened again asks the event, finds the
// photo there and sends nothing again.
TEST_F(UploadQueueRestartTest, APhotoTheServiceFinishedBeforeTheKillIsNotSentAgain) {
    constexpr std::uint64_t kChildChunk = 64 * 1024;
    const Item moved = photo("moved.jpg", 3 * kChildChunk + 17, 9);
    Item listed = moved;
    listed.id = 4;
    write_queue_file({listed});
    fake.set_forget_finished(true);
    // The answer of the PATCH that finishes the upload is held until the child is dead.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto finished = std::make_shared<std::atomic<int>>(0);
    fake.set_before_answer("tus.patch", [finished, released](const FakeRequest&, const FakeReply& reply) {
        if (!reply.header("x-final-name")) return;
        ++*finished;
        released.wait_for(60s);
    });
    {
        const TokenPair tokens = fake.issue_tokens("ann");
        ChildProcess child({LRO_UPLOAD_CHILD, fake.base_url(), tokens.access, tokens.refresh,
                            queue_file.string(), "0", std::to_string(kChildChunk)});
        ASSERT_TRUE(child.started());
        const bool reached = fake.wait_until([&] { return finished->load() == 1; }, 15s);
        child.kill();
        release.set_value();
        ASSERT_TRUE(reached) << "the child never finished the upload";
    }
    fake.set_before_answer("tus.patch", nullptr);
    const auto first = fake.upload_by_filename(moved.name);
    ASSERT_TRUE(first && first->finished);
    const std::string url = fake.base_url() + "/api/v1/app/events/ev/uploads/" + first->id;
    const auto in_file = queue_file_items();
    ASSERT_EQ(in_file.size(), 1u);
    ASSERT_NE(in_file[0].status, ItemStatus::done);
    ASSERT_EQ(in_file[0].url, url);

    const std::uint64_t mark = last_seq();
    open(queue_file, true);
    ASSERT_TRUE(wait_for(
        [&](const QueueSnapshot& s) {
            const auto saved = queue_file_items();
            return s.done_count == 1 && saved.size() == 1 && saved[0].status == ItemStatus::done;
        },
        15s));

    EXPECT_EQ(fake.count("tus.create"), 1u);
    EXPECT_EQ(fake.uploads().size(), 1u);
    EXPECT_EQ(fake.count("uploads.check"), 1u);
    const auto resumed = requests_on(url, mark);
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].route, "tus.head");
    EXPECT_EQ(resumed[0].status, 404);
    const Item done = queue->queue_items().at(0);
    EXPECT_EQ(done.id, 4u);
    EXPECT_EQ(done.sent, moved.size);
    EXPECT_FALSE(done.url);
    EXPECT_FALSE(done.error);
    EXPECT_FALSE(done.final_name);
}

// The child saves in the background and is killed at random moments, again and again, until its file
// says every photo is done; then a queue in this process finishes what is left.
TEST_F(UploadQueueRestartTest, KillsAtRandomMomentsNeitherLoseNorRepeatAnUpload) {
    constexpr int kSeeds = 8;
    constexpr int kMaxKills = 8;
    constexpr std::uint64_t kChildChunk = 64 * 1024;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(static_cast<unsigned>(seed));
        std::vector<Item> photos;
        for (int k = 0; k < 3; ++k) {
            const auto size = std::uniform_int_distribution<std::size_t>(20'000, 300'000)(random);
            Item item = photo("s" + std::to_string(seed) + "-" + std::to_string(k) + ".jpg", size,
                              static_cast<unsigned>(seed * 10 + k));
            item.id = static_cast<std::uint64_t>(k + 1);
            photos.push_back(std::move(item));
        }
        const fs::path file = dir / ("queue-" + std::to_string(seed) + ".json");
        ASSERT_TRUE(write_file_atomically(file, serialize_queue(photos).value()));

        // No item the file and its journal call done lacks any byte on the service.
        const auto check_done_items = [&] {
            bool all_done = true;
            const auto in_file = saved_queue_items(file);
            for (const Item& item : in_file) {
                if (item.status != ItemStatus::done) {
                    all_done = false;
                    continue;
                }
                const auto held = fake.upload_by_filename(item.name);
                EXPECT_TRUE(held && held->finished) << item.name;
                EXPECT_TRUE(stored(item) == read_bytes(item.path)) << item.name;
            }
            return all_done;
        };

        for (int kill = 0; kill < kMaxKills; ++kill) {
            const TokenPair tokens = fake.issue_tokens("ann");
            ChildProcess child({LRO_UPLOAD_CHILD, fake.base_url(), tokens.access, tokens.refresh,
                                file.string(), std::to_string(1024 * 1024), std::to_string(kChildChunk)});
            ASSERT_TRUE(child.started());
            // The moment of the kill is the point of the test: any moment of the run.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 400)(random)));
            child.kill();
            ASSERT_TRUE(fake.wait_until([&] { return fake.current_patches() == 0; }));
            if (check_done_items()) break;
        }

        queue = UploadQueue::open_queue(runtime, client, file, log.listener(), config);
        queue->start_dispatcher();
        ASSERT_TRUE(wait_for(
            [&](const QueueSnapshot& s) { return s.done_count == photos.size() && check_done_items(); }));
        queue->close();
        queue.reset();

        for (const Item& item : photos) expect_uploaded_once(item);
    }
}

// What a churning child logged before it was killed: the files it added and removed, each on disk when
// logged, and those a removal cut short by a kill may or may not have taken.
struct ChurnLog {
    std::set<std::string> added;
    std::set<std::string> removing;
    std::set<std::string> removed;
};

ChurnLog read_churn_log(const fs::path& file) {
    ChurnLog log;
    std::istringstream lines(read_bytes(file));
    std::string line;
    // A "removing" line names every file its removal may take; the "removed" line after it, those it
    // took. Any other line in between means the child was killed during the removal.
    std::set<std::string> open;
    bool removal_open = false;
    const auto cut_short = [&] {
        if (removal_open) log.removing.insert(open.begin(), open.end());
        open.clear();
        removal_open = false;
    };
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::set<std::string> paths;
        for (std::string path; words >> path;) paths.insert(path);
        if (kind == "removed" && removal_open) {
            log.removed.insert(paths.begin(), paths.end());
            open.clear();
            removal_open = false;
            continue;
        }
        cut_short();
        if (kind == "added") {
            log.added.insert(paths.begin(), paths.end());
        } else if (kind == "removing") {
            open = std::move(paths);
            removal_open = true;
        } else {
            ADD_FAILURE() << "unexpected churn log line: " << line;
        }
    }
    cut_short();
    return log;
}

// The child adds, removes, retries, clears and folds its small file while it uploads, and is killed at
// random moments. After every kill, what a queue opened on the file and its journal would hold has every
// file added and not removed, none removed, no torn file and no item done that the service lacks; then a
// queue in this process finishes what is left, each photo uploaded once.
TEST_F(UploadQueueRestartTest, KillsDuringAddsRemovalsRetriesAndFoldsLoseNothingAndBringNothingBack) {
    constexpr int kSeeds = 6;
    constexpr int kKills = 6;
    constexpr int kExtraFiles = 5;
    constexpr std::uint64_t kChildChunk = 64 * 1024;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(static_cast<unsigned>(seed));
        const auto size = [&] { return std::uniform_int_distribution<std::size_t>(20'000, 200'000)(random); };
        std::vector<Item> photos;  // every photo, by file name
        std::vector<Item> listed;
        for (int k = 0; k < 2; ++k) {
            Item item = photo("c" + std::to_string(seed) + "-" + std::to_string(k) + ".jpg", size(),
                              static_cast<unsigned>(seed * 10 + k));
            item.id = static_cast<std::uint64_t>(k + 1);
            listed.push_back(item);
            photos.push_back(item);
        }
        std::vector<std::string> extra;
        for (int k = 0; k < kExtraFiles; ++k) {
            photos.push_back(photo("x" + std::to_string(seed) + "-" + std::to_string(k) + ".jpg", size(),
                                   static_cast<unsigned>(seed * 10 + 5 + k)));
            extra.push_back(photos.back().path);
        }
        const fs::path file = dir / ("queue-churn-" + std::to_string(seed) + ".json");
        const fs::path log_file = dir / ("churn-" + std::to_string(seed) + ".log");
        ASSERT_TRUE(write_file_atomically(file, serialize_queue(listed).value()));

        const auto check_after_kill = [&] {
            if (fs::exists(file)) {
                EXPECT_TRUE(parse_queue(read_bytes(file))) << "a torn queue file";
            }
            const ChurnLog churned = read_churn_log(log_file);
            std::set<std::string> held;
            std::set<std::uint64_t> ids;
            for (const Item& item : saved_queue_items(file)) {
                EXPECT_TRUE(ids.insert(item.id).second) << "id " << item.id << " twice";
                EXPECT_TRUE(held.insert(item.path).second) << item.name << " twice";
                EXPECT_FALSE(churned.removed.contains(item.path)) << "removed " << item.name << " came back";
                if (item.status != ItemStatus::done) continue;
                const auto upload = fake.upload_by_filename(item.name);
                EXPECT_TRUE(upload && upload->finished) << item.name << " done but not on the service";
                EXPECT_TRUE(stored(item) == read_bytes(item.path)) << item.name;
            }
            std::set<std::string> expected = churned.added;
            for (const Item& item : listed) expected.insert(item.path);
            for (const std::string& path : expected) {
                if (!churned.removing.contains(path) && !churned.removed.contains(path)) {
                    EXPECT_TRUE(held.contains(path)) << path << " lost";
                }
            }
        };

        for (int kill = 0; kill < kKills; ++kill) {
            SCOPED_TRACE("kill " + std::to_string(kill));
            // Now and then an upload fails, for the child to retry it.
            fake.script("tus.create", {Fault::error(400, "refused")});
            const TokenPair tokens = fake.issue_tokens("ann");
            std::vector<std::string> args = {LRO_UPLOAD_CHILD,
                                             fake.base_url(),
                                             tokens.access,
                                             tokens.refresh,
                                             file.string(),
                                             std::to_string(1024 * 1024),
                                             std::to_string(kChildChunk),
                                             log_file.string(),
                                             std::to_string(seed * 100 + kill)};
            // Files a killed child added are in its queue already (told, or on disk, or removed since,
            // or being removed); the next child adds the rest.
            const ChurnLog churned = read_churn_log(log_file);
            std::set<std::string> added = churned.added;
            added.insert(churned.removing.begin(), churned.removing.end());
            added.insert(churned.removed.begin(), churned.removed.end());
            for (const Item& item : saved_queue_items(file)) added.insert(item.path);
            for (const std::string& path : extra)
                if (!added.contains(path)) args.push_back(path);
            ChildProcess child(std::move(args));
            ASSERT_TRUE(child.started());
            // The moment of the kill is the point of the test: any moment of the run.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 600)(random)));
            child.kill();
            fake.clear_scripts();
            ASSERT_TRUE(fake.wait_until([&] { return fake.current_patches() == 0; }));
            check_after_kill();
            if (HasFailure()) return;
        }

        queue = UploadQueue::open_queue(runtime, client, file, log.listener(), config);
        queue->start_dispatcher();
        queue->retry_failed();
        ASSERT_TRUE(wait_for([&](const QueueSnapshot& s) {
            return s.queued_count + s.uploading_count + s.failed_count == 0;
        }));
        const auto left = queue->queue_items();
        queue->close();
        queue.reset();
        check_after_kill();

        for (const Item& item : left) {
            if (item.status == ItemStatus::skipped) continue;
            EXPECT_EQ(item.status, ItemStatus::done) << item.name;
            expect_uploaded_once(item);
        }
    }
}

}  // namespace
}  // namespace lro::test

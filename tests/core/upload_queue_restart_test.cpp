// The upload queue across a killed process: a child process runs the queue and is killed mid-upload;
// the queue opened again from its file resumes at the service's offset.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <random>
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

class UploadQueueRestartTest : public UploadQueueFixture {};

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

        // No item the file calls done lacks any byte on the service.
        const auto check_done_items = [&] {
            bool all_done = true;
            const auto in_file = parse_queue(read_bytes(file)).value_or(std::vector<Item>{});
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

        for (const Item& item : photos) {
            std::size_t finished = 0;
            for (const TusUpload& u : fake.uploads()) {
                if (u.filename != item.name) continue;
                finished += u.finished ? 1 : 0;
                // An upload that took bytes was known to the file before it took them, so it was resumed.
                EXPECT_TRUE(u.finished || u.offset == 0) << item.name << " left behind at " << u.offset;
            }
            EXPECT_EQ(finished, 1u) << item.name;
            EXPECT_TRUE(stored(item) == read_bytes(item.path)) << item.name;
        }
    }
}

}  // namespace
}  // namespace lro::test

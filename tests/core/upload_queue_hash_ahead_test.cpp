// Files are hashed ahead while others upload, each once; a digest counts only while its file is
// unchanged.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <thread>

#include "lro/runtime/background_work.h"
#include "lro/upload/digest_cache.h"
#include "sha256.h"
#include "upload_queue_fixture.h"

namespace lro::test {
namespace {

TEST(DigestCache, ADigestCountsOnlyForTheSameSizeAndModificationTime) {
    DigestCache cache(2);
    cache.store("/a.jpg", FileStamp{10, 100}, "da");
    EXPECT_EQ(cache.lookup("/a.jpg", FileStamp{10, 100}), "da");
    EXPECT_EQ(cache.lookup("/a.jpg", FileStamp{10, 101}), std::nullopt);  // touched
    EXPECT_EQ(cache.lookup("/a.jpg", FileStamp{11, 100}), std::nullopt);  // grown
    EXPECT_EQ(cache.lookup("/b.jpg", FileStamp{10, 100}), std::nullopt);

    cache.store("/a.jpg", FileStamp{11, 200}, "da2");  // replaces
    cache.store("/b.jpg", FileStamp{1, 1}, "db");
    cache.store("/c.jpg", FileStamp{1, 1}, "dc");  // over capacity: the oldest goes
    EXPECT_FALSE(cache.contains("/a.jpg"));
    EXPECT_EQ(cache.lookup("/c.jpg", FileStamp{1, 1}), "dc");
}

TEST(DigestCache, AFileIsHashedOnceUntilItsSizeOrModificationTimeChanges) {
    int calls = 0;
    DigestCache cache(4, [&](const std::string& path, const Interrupted&) -> Result<std::string> {
        return path + std::to_string(++calls);
    });
    EXPECT_EQ(cache.digest("/a.jpg", FileStamp{10, 100}, {}).value(), "/a.jpg1");
    EXPECT_EQ(cache.digest("/a.jpg", FileStamp{10, 100}, {}).value(), "/a.jpg1");
    EXPECT_TRUE(cache.hash_ahead("/a.jpg", FileStamp{10, 100}, {}));
    EXPECT_EQ(cache.digest("/a.jpg", FileStamp{10, 101}, {}).value(), "/a.jpg2");  // touched
    EXPECT_EQ(cache.digest("/a.jpg", FileStamp{11, 101}, {}).value(), "/a.jpg3");  // grown
    EXPECT_EQ(cache.lookup("/a.jpg", FileStamp{11, 101}), "/a.jpg3");
    EXPECT_EQ(calls, 3);
}

// A hasher that lets a test hold the hashing of one file.
class HeldHasher {
  public:
    Result<std::string> operator()(const std::string& path, const Interrupted& interrupted) {
        std::unique_lock lock(mu_);
        ++started_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_ || (obeys_ && interrupted && interrupted()); });
        if (!released_) return ApiError::local("cancelled");
        return "digest of " + path;
    }
    void release() {
        std::lock_guard lock(mu_);
        released_ = true;
        changed_.notify_all();
    }
    // Wakes the hasher to look at `interrupted` again.
    void poke() {
        std::lock_guard lock(mu_);
        changed_.notify_all();
    }
    bool wait_started(int n) {
        std::unique_lock lock(mu_);
        return changed_.wait_for(lock, 10s, [&] { return started_ >= n; });
    }
    int started() {
        std::lock_guard lock(mu_);
        return started_;
    }
    bool obeys_ = false;

  private:
    std::mutex mu_;
    std::condition_variable changed_;
    int started_ = 0;
    bool released_ = false;
};

TEST(DigestCache, AWaitForADigestAnotherThreadComputesEndsWhenInterrupted) {
    auto held = std::make_shared<HeldHasher>();
    held->obeys_ = true;
    DigestCache cache(4, [held](const std::string& path, const Interrupted& i) { return (*held)(path, i); });
    std::thread first([&] {
        EXPECT_EQ(cache.digest("/a.jpg", FileStamp{1, 1}, {}).value(), "digest of /a.jpg");
    });
    ASSERT_TRUE(held->wait_started(1));

    // Paused while it waits: the wait asks again at least once before it gives up.
    int asked = 0;
    auto digest = cache.digest("/a.jpg", FileStamp{1, 1}, [&] { return ++asked > 1; });
    EXPECT_EQ(digest.error(), ApiError::local("cancelled"));
    EXPECT_EQ(held->started(), 1);
    held->release();
    first.join();
    EXPECT_EQ(cache.digest("/a.jpg", FileStamp{1, 1}, {}).value(), "digest of /a.jpg");
    EXPECT_EQ(held->started(), 1);
}

class UploadQueueHashAheadTest : public UploadQueueFixture {
  protected:
    ItemStatus status_of(const std::string& path) const {
        for (const Item& i : queue->queue_items()) {
            if (i.path == path) return i.status;
        }
        return ItemStatus::done;
    }

    // Two photos at concurrency 1: the second's digest is held while it is hashed ahead, the first is
    // removed, and the second's upload starts and waits for that digest. Returns the second's id.
    std::uint64_t upload_waiting_for_held_digest(const std::shared_ptr<HeldHasher>& held) {
        const Item first = photo("first.jpg", 256 * 1024, 1);
        const Item second = photo("second.jpg", 4096, 2);
        config.chunk_bytes = 64 * 1024;
        config.hash_file = [held, second](const std::string& path, const Interrupted& interrupted) {
            if (path != second.path) return file_sha256_hex_until(path, interrupted);
            return (*held)(path, interrupted);
        };
        open(queue_file, false);
        queue->set_concurrency(1);
        queue->set_speed_limit(64 * 1024);  // the first upload takes seconds
        queue->start_dispatcher();
        queue->enqueue_items({first, second}, {false, false});
        EXPECT_TRUE(held->wait_started(1));
        const auto items = queue->queue_items();
        queue->remove_item(items.at(0).id);
        EXPECT_TRUE(wait_for([&](const QueueSnapshot&) { return queue->has_upload_waiting_for_digest(); }));
        return items.at(1).id;
    }
};

TEST_F(UploadQueueHashAheadTest, EachFileIsHashedOnceAlsoWhenItsUploadStartsWhileItIsHashed) {
    std::mutex mu;
    std::map<std::string, int> hashed;
    // No hashing ends before the file's upload has started: each upload meets its file being hashed
    // ahead, or hashes it itself.
    config.hash_file = [&](const std::string& path, const Interrupted& interrupted) {
        {
            std::lock_guard lock(mu);
            ++hashed[path];
        }
        log.wait([&] { return status_of(path) != ItemStatus::queued || interrupted(); }, 10s);
        return file_sha256_hex_until(path, interrupted);
    };
    open(queue_file, false);
    queue->set_concurrency(6);
    queue->start_dispatcher();
    std::vector<Item> items;
    for (unsigned k = 0; k < 12; ++k)
        items.push_back(photo("p" + std::to_string(k) + ".jpg", 64 * 1024, k + 1));
    queue->enqueue_items(items, std::vector<bool>(items.size(), false));

    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 12; }, 20s));
    std::lock_guard lock(mu);
    for (const Item& item : items) {
        EXPECT_EQ(hashed[item.path], 1) << item.name;
        const auto upload = fake.upload_by_filename(item.name);
        ASSERT_TRUE(upload) << item.name;
        EXPECT_EQ(upload->sha256, sha256_hex(read_bytes(item.path))) << item.name;
    }
}

// What ends an upload that waits for its file's digest, which another thread is still computing.
struct WaitEnd {
    const char* name;
    std::function<void(UploadQueue&, std::uint64_t id)> act;
    bool item_stays;
    friend void PrintTo(const WaitEnd& w, std::ostream* os) { *os << w.name; }
};

class UploadQueueDigestWaitTest : public UploadQueueHashAheadTest,
                                  public testing::WithParamInterface<WaitEnd> {};

TEST_P(UploadQueueDigestWaitTest, EndsPromptly) {
    auto held = std::make_shared<HeldHasher>();
    // Let go of the hashing also when the test fails, so the runtime can shut down.
    const std::shared_ptr<void> let_go(nullptr, [held](void*) { held->release(); });
    const std::uint64_t second_id = upload_waiting_for_held_digest(held);
    ASSERT_FALSE(HasFailure());

    GetParam().act(*queue, second_id);
    EXPECT_TRUE(wait_for(
        [&](const QueueSnapshot& s) {
            return s.uploading_count == 0 && item_with_id(second_id).has_value() == GetParam().item_stays;
        },
        30s));
    EXPECT_EQ(held->started(), 1) << "the upload hashed the file a second time";
}

INSTANTIATE_TEST_SUITE_P(
    Actions, UploadQueueDigestWaitTest,
    testing::Values(WaitEnd{"Pause", [](UploadQueue& q, std::uint64_t) { q.pause_queue(); }, true},
                    WaitEnd{"Close", [](UploadQueue& q, std::uint64_t) { q.close(); }, true},
                    WaitEnd{"Removal", [](UploadQueue& q, std::uint64_t id) { q.remove_item(id); }, false}),
    [](const testing::TestParamInfo<WaitEnd>& info) { return std::string(info.param.name); });

TEST_F(UploadQueueHashAheadTest, ShutdownEndsAnUploadThatWaitsForItsDigest) {
    auto held = std::make_shared<HeldHasher>();
    held->obeys_ = true;  // the hashing ahead ends at shutdown too
    upload_waiting_for_held_digest(held);
    ASSERT_FALSE(HasFailure());

    const auto begun = std::chrono::steady_clock::now();
    // The held hasher waits on its own condition; wake it to see the stop.
    std::stop_callback poke(runtime.stop_token(), [&] { held->poke(); });
    runtime.shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 10s);
    EXPECT_EQ(held->started(), 1);
}

TEST_F(UploadQueueHashAheadTest, AFileChangedAfterItWasHashedAheadIsUploadedWithItsNewDigest) {
    config.chunk_bytes = 64 * 1024;
    open(queue_file, false);
    queue->set_concurrency(1);
    queue->set_speed_limit(128 * 1024);  // the first upload takes about two seconds
    queue->start_dispatcher();
    const Item first = photo("first.jpg", 256 * 1024, 1);
    const Item second = photo("second.jpg", 4096, 2);
    queue->enqueue_items({first, second}, {false, false});

    // While the first uploads, the second is hashed ahead; then it changes (same size, new time).
    ASSERT_TRUE(fake.wait_until([&] { return queue->has_digest_ahead(second.path); }));
    ASSERT_FALSE(fake.upload_by_filename("second.jpg")) << "the second started before the test changed it";
    write_bytes(second.path, payload(second.size, 99));
    const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, second.path.c_str(), later, 0), 0);

    queue->set_speed_limit(0);
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 2; }));
    const auto upload = fake.upload_by_filename("second.jpg");
    ASSERT_TRUE(upload);
    const std::string now = read_bytes(second.path);
    EXPECT_EQ(upload->sha256, sha256_hex(now));
    EXPECT_TRUE(upload->data == now);
}

// Hashing ahead is background work: a hashing thread that was just woken never takes the processor
// from the upload that woke it. A file its own upload hashes is hashed at the upload's priority.
TEST_F(UploadQueueHashAheadTest, FilesAreHashedAheadAsBackgroundWorkAndByTheirUploadAsUploadWork) {
    std::mutex mu;
    std::map<std::string, bool> background;
    config.hash_file = [&](const std::string& path, const Interrupted& interrupted) {
        {
            std::lock_guard lock(mu);
            background[path] = BackgroundWork::current_thread_is_background();
        }
        return file_sha256_hex_until(path, interrupted);
    };
    const Item first = photo("first.jpg", 64 * 1024, 1);
    const Item second = photo("second.jpg", 64 * 1024, 2);
    open(queue_file, false);
    queue->set_concurrency(1);
    // The first upload crawls until the second has been hashed ahead: on a busy machine it could
    // otherwise end first, and the second's own upload would hash it.
    queue->set_speed_limit(1024);
    // Added before the dispatcher runs: it starts the first upload, then hashes the second ahead.
    queue->enqueue_items({first, second}, {false, false});
    queue->start_dispatcher();
    ASSERT_TRUE(fake.wait_until([&] { return queue->has_digest_ahead(second.path); }));
    queue->set_speed_limit(0);
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 2; }));

    std::lock_guard lock(mu);
    ASSERT_EQ(background.size(), 2u);
    EXPECT_FALSE(background.at(first.path));
#if defined(__linux__) || defined(__APPLE__)
    EXPECT_TRUE(background.at(second.path));
#endif
}

}  // namespace
}  // namespace lro::test

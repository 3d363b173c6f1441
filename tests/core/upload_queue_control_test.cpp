// Commands that reach running uploads, against the fake service: pause and resume at the service's
// offset, removal of an uploading item, a speed limit changed mid-PATCH, and a queue closed for good,
// which keeps what its transfers achieved until a newer queue owns the file.

#include <gtest/gtest.h>

#include <algorithm>

#include "lro/queue/queue_journal.h"
#include "upload_queue_fixture.h"
#include "upload_test_support.h"

namespace lro::test {
namespace {

using std::chrono::steady_clock;

class UploadQueueControlTest : public UploadQueueFixture {};

TEST_F(UploadQueueControlTest, PauseDuringAPatchLetsItFinishThenResumesAtTheServerOffset) {
    open(queue_file, true);
    const Item item = photo("p.jpg", 1'000'003);
    fake.script("tus.patch", {Fault::delayed(400ms)});
    queue->enqueue_items({item}, {false});
    ASSERT_TRUE(fake.wait_until([&] { return fake.count("tus.patch") == 1; }));
    queue->pause_queue();
    ASSERT_TRUE(
        wait_for([](const QueueSnapshot& s) { return s.queued_count == 1 && s.uploading_count == 0; }));

    // The PATCH under way completed and nothing followed it.
    const auto patches = fake.requests("tus.patch");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].status, 204);
    EXPECT_TRUE(patches[0].body_complete);
    EXPECT_EQ(last_seq(), patches[0].seq);
    const Item paused = queue->queue_items().at(0);
    ASSERT_TRUE(paused.url);
    EXPECT_EQ(paused.sent, kChunk);
    EXPECT_TRUE(queue->snapshot_queue().paused);
    EXPECT_EQ(queue_file_items().at(0).url, paused.url);

    const std::uint64_t mark = last_seq();
    queue->resume_queue();
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 1; }));
    const auto resumed = requests_on(*paused.url, mark);
    ASSERT_GE(resumed.size(), 2u);
    EXPECT_EQ(resumed[0].route, "tus.head");
    EXPECT_EQ(resumed[1].route, "tus.patch");
    EXPECT_EQ(resumed[1].header("upload-offset"), std::to_string(kChunk));
    EXPECT_EQ(fake.count("tus.create"), 1u);
    EXPECT_TRUE(stored(item) == read_bytes(item.path));
}

TEST_F(UploadQueueControlTest, PausingTheQueueStopsBothRunningUploadsAndResumeContinuesThem) {
    config.chunk_bytes = 128 * 1024;
    open(queue_file, false);
    queue->set_concurrency(2);
    queue->set_speed_limit(256 * 1024);  // half a second per PATCH
    queue->start_dispatcher();
    const std::vector<Item> items = {photo("a.jpg", 512 * 1024, 1), photo("b.jpg", 512 * 1024, 2),
                                     photo("c.jpg", 512 * 1024, 3)};
    queue->enqueue_items(items, {false, false, false});
    ASSERT_TRUE(fake.wait_until([&] {
        const auto a = fake.upload_by_filename("a.jpg");
        const auto b = fake.upload_by_filename("b.jpg");
        return a && b && a->offset > 0 && b->offset > 0;
    }));

    queue->pause_queue();
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.queued_count == 3; }));
    EXPECT_FALSE(fake.wait_until([&] { return fake.uploads().size() > 2; }, 300ms)) << "the third started";
    EXPECT_EQ(queue->snapshot_queue().uploading_count, 0u);

    std::vector<std::pair<std::string, std::uint64_t>> stopped;  // url, offset on the service
    for (const Item& i : queue->queue_items()) {
        if (i.name == "c.jpg") continue;
        ASSERT_TRUE(i.url) << i.name;
        const auto upload = fake.upload_by_filename(i.name);
        ASSERT_LT(upload->offset, i.size);
        stopped.emplace_back(*i.url, upload->offset);
    }

    const std::uint64_t mark = last_seq();
    queue->set_speed_limit(0);
    queue->resume_queue();
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 3; }));
    for (const auto& [url, offset] : stopped) {
        const auto resumed = requests_on(url, mark);
        ASSERT_GE(resumed.size(), 2u) << url;
        EXPECT_EQ(resumed[0].route, "tus.head") << url;
        EXPECT_EQ(resumed[1].route, "tus.patch") << url;
        EXPECT_EQ(resumed[1].header("upload-offset"), std::to_string(offset)) << url;
    }
    EXPECT_EQ(fake.uploads().size(), 3u);
    for (const Item& i : items) EXPECT_TRUE(stored(i) == read_bytes(i.path)) << i.name;
}

TEST_F(UploadQueueControlTest, RemovingAnUploadingItemCancelsItsUploadAndTerminatesIt) {
    open(queue_file, true);
    const Item item = photo("p.jpg", 1'000'003);
    fake.script("tus.patch", {Fault::delayed(400ms)});
    queue->enqueue_items({item}, {false});
    ASSERT_TRUE(fake.wait_until([&] { return fake.count("tus.patch") == 1; }));
    queue->remove_item(1);

    // Only the upload's control is marked: the item stays until the upload has stopped.
    const auto still = item_with_id(1);
    ASSERT_TRUE(still);
    EXPECT_EQ(still->status, ItemStatus::uploading);
    ASSERT_EQ(queue_file_items().size(), 1u);

    // The completion journals the removal after it has changed the list.
    ASSERT_TRUE(wait_for([&](const QueueSnapshot& s) {
        return s.shown_count() + s.skipped_count == 0 && queue_file_items().empty();
    }));
    const auto deletes = fake.requests("tus.delete");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].path, path_of(*still->url));
    EXPECT_EQ(fake.count("tus.patch"), 1u);
    EXPECT_TRUE(fake.uploads().empty());
}

TEST_F(UploadQueueControlTest, SpeedLimitChangeReachesARunningUpload) {
    config.chunk_bytes = 1024 * 1024;
    open(std::nullopt, false);
    queue->set_speed_limit(64 * 1024);  // the whole PATCH would take 16 s
    queue->start_dispatcher();
    const Item item = photo("p.jpg", 1024 * 1024);
    queue->enqueue_items({item}, {false});
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_bytes >= 64 * 1024; }));
    ASSERT_TRUE(fake.wait_until([&] { return fake.current_patches() == 1; }));

    const auto changed = steady_clock::now();
    queue->set_speed_limit(16 * 1024 * 1024);
    EXPECT_EQ(queue->snapshot_queue().limit, 16u * 1024 * 1024);
    ASSERT_TRUE(fake.wait_until(
        [&] {
            const auto patches = fake.requests("tus.patch");
            return !patches.empty() && patches[0].status != 0;
        },
        30s));
    const auto patch = fake.requests("tus.patch").at(0);
    ASSERT_TRUE(patch.body_complete);
    ASSERT_FALSE(patch.samples.empty());
    EXPECT_LT(patch.samples.back().at - changed, 8s) << "the rest of the body came at the old limit";
    EXPECT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 1; }));
}

TEST_F(UploadQueueControlTest, EachRunningUploadKeepsToItsShareOfTheLimit) {
    constexpr unsigned kParallel = 3;
    constexpr std::uint64_t kTotalKbps = 6 * 1024;  // 768,000 bytes per second in all
    const std::uint64_t total = queue_limit(kTotalKbps);
    ASSERT_EQ(total, 768'000u);
    const std::uint64_t share = total / kParallel;
    config.chunk_bytes = 1024 * 1024;
    open(std::nullopt, false);
    queue->set_concurrency(kParallel);
    queue->set_speed_limit(total);
    queue->start_dispatcher();
    std::vector<Item> items;
    for (unsigned i = 0; i < kParallel; ++i)
        items.push_back(photo("s" + std::to_string(i) + ".jpg", 768 * 1024, i + 1));
    queue->enqueue_items(items, std::vector<bool>(kParallel, false));
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == kParallel; }, 20s));

    const auto patches = fake.requests("tus.patch");
    ASSERT_EQ(patches.size(), kParallel);
    for (const auto& patch : patches) {
        // Between the first and the last whole 64 KiB slice: the throttle waits before each slice.
        std::vector<BodySample> ends;
        for (const auto& sample : patch.samples) {
            if (sample.bytes > 0 && sample.bytes % (64 * 1024) == 0) ends.push_back(sample);
        }
        ASSERT_GE(ends.size(), 8u);
        const double seconds = std::chrono::duration<double>(ends.back().at - ends.front().at).count();
        const double rate = static_cast<double>(ends.back().bytes - ends.front().bytes) / seconds;
        EXPECT_TRUE(keeps_to_limit(rate, static_cast<double>(share))) << patch.path;
    }
}

TEST_F(UploadQueueControlTest, AReplacedQueueNeverWritesTheFileAgainAndItsDispatcherEnds) {
    open(queue_file, true);
    fake.script("tus.patch", {Fault::delayed(500ms)});
    queue->enqueue_items({photo("a.jpg", 1'000'003)}, {false});
    ASSERT_TRUE(fake.wait_until([&] { return fake.count("tus.patch") == 1; }));

    std::shared_ptr<UploadQueue> old = std::move(queue);
    const std::weak_ptr<UploadQueue> old_ref = old;
    old->close();
    SnapshotLog newer_log;
    auto newer = UploadQueue::open_queue(runtime, client, queue_file, newer_log.listener(), config);
    newer->enqueue_items({photo("b.jpg", 1000, 2)}, {false});
    // The file and its journal, as a queue opened now would read them.
    const auto on_disk = [&] {
        return read_bytes(queue_file) + "\n" + read_bytes(QueueJournal::path_for(queue_file));
    };
    ASSERT_EQ(saved_queue_items(queue_file).size(), 2u);
    const std::string saved = on_disk();

    // The old queue still takes commands and its upload still ends; none of it reaches the file.
    old->enqueue_items({photo("c.jpg", 1000, 3)}, {false});
    old->retry_failed();
    old->remove_item(2);
    old->clear_finished();
    old->resume_queue();
    ASSERT_TRUE(log.wait([&] { return old->snapshot_queue().uploading_count == 0; }, 30s));
    EXPECT_EQ(old->queue_items().at(0).status, ItemStatus::queued);
    old.reset();
    EXPECT_TRUE(fake.wait_until([&] { return old_ref.expired(); }, 30s))
        << "a thread still holds the old queue";

    EXPECT_EQ(on_disk(), saved);
    EXPECT_EQ(fake.count("tus.patch"), 1u);
    EXPECT_EQ(fake.uploads().size(), 1u);
}

// Waits until the fake holds the answer to the first request of a route: its body is in, no answer yet.
bool held(FakeService& fake, const std::string& route) {
    return fake.wait_until([&] {
        const auto requests = fake.requests(route);
        return !requests.empty() && requests[0].body_complete && requests[0].status == 0;
    });
}

// A sign-out closes the queue while the last PATCH is under way: its success still reaches the file,
// and the queue opened at the next sign-in has nothing to send.
TEST_F(UploadQueueControlTest, ClosingDuringTheFinalPatchRecordsTheUploadAsDone) {
    open(queue_file, true);
    const Item item = photo("p.jpg", 5000);
    fake.script("tus.patch", {Fault::delayed(600ms)});
    queue->enqueue_items({item}, {false});
    ASSERT_TRUE(held(fake, "tus.patch"));
    queue->close();

    ASSERT_TRUE(log.wait(
        [&] {
            const auto saved = queue_file_items();
            return saved.size() == 1 && saved[0].status == ItemStatus::done;
        },
        30s));
    const auto upload = fake.upload_by_filename(item.name);
    ASSERT_TRUE(upload && upload->finished);
    const Item saved = queue_file_items().at(0);
    EXPECT_EQ(saved.final_name, upload->final_name);
    EXPECT_FALSE(saved.url);

    const std::uint64_t mark = last_seq();
    SnapshotLog next_log;
    auto next = UploadQueue::open_queue(runtime, client, queue_file, next_log.listener(), config);
    next->start_dispatcher();
    next->resume_queue();
    EXPECT_EQ(statuses(next->queue_items()), std::vector<ItemStatus>{ItemStatus::done});
    EXPECT_FALSE(fake.wait_until([&] { return last_seq() != mark; }, 300ms)) << "the photo was sent again";
}

// A sign-out closes the queue while the POST that creates the upload is under way: the new address
// reaches the file, and the next queue resumes that upload instead of making another.
TEST_F(UploadQueueControlTest, ClosingDuringThePostKeepsTheNewUploadAddress) {
    open(queue_file, true);
    const Item item = photo("p.jpg", 5000);
    fake.script("tus.create", {Fault::delayed(600ms)});
    queue->enqueue_items({item}, {false});
    ASSERT_TRUE(held(fake, "tus.create"));
    queue->close();

    ASSERT_TRUE(log.wait(
        [&] {
            const auto saved = queue_file_items();
            return queue->snapshot_queue().uploading_count == 0 && saved.size() == 1 && saved[0].url;
        },
        30s));
    const std::string url = *queue_file_items().at(0).url;
    EXPECT_EQ(fake.count("tus.patch"), 0u);

    const std::uint64_t mark = last_seq();
    open(queue_file, true);
    queue->resume_queue();
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 1; }));
    const auto resumed = requests_on(url, mark);
    ASSERT_GE(resumed.size(), 2u);
    EXPECT_EQ(resumed[0].route, "tus.head");
    EXPECT_EQ(resumed[1].route, "tus.patch");
    EXPECT_EQ(fake.count("tus.create"), 1u);
    EXPECT_TRUE(stored(item) == read_bytes(item.path));
}

}  // namespace
}  // namespace lro::test

namespace lro::test {
namespace {

class UploadQueueRemovalTest : public UploadQueueFixture {};

// A removal noticed by no check point, because the upload failed first, still removes the item.
TEST_F(UploadQueueRemovalTest, AnItemRemovedWhileItsUploadFailsDoesNotComeBack) {
    open(queue_file, true);
    fake.script("tus.patch", {Fault::error(400, "Photo rejected").after(400ms)});
    const Item item = photo("gone.jpg", 2000);
    queue->enqueue_items({item}, {false});
    ASSERT_TRUE(fake.wait_until([&] { return fake.count("tus.patch") == 1; }));
    queue->remove_item(queue->queue_items().at(0).id);

    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.shown_count() + s.skipped_count == 0; }));
    // The file is saved right after the change in memory.
    EXPECT_TRUE(log.wait([&] { return queue_file_items().empty(); }, 30s));
}

}  // namespace
}  // namespace lro::test

namespace lro::test {
namespace {

class UploadQueueSignOutTest : public UploadQueueFixture {};

// The sign-in found lost by a call outside the uploads stops the running ones as a lost upload would.
TEST_F(UploadQueueSignOutTest, MarkSignedOutPausesTheQueueAndItsRunningUploads) {
    open(queue_file, false);
    queue->set_speed_limit(256 * 1024);  // one second per PATCH
    queue->start_dispatcher();
    const Item item = photo("p.jpg", 1'000'003);
    queue->enqueue_items({item}, {false});
    ASSERT_TRUE(fake.wait_until([&] { return fake.current_patches() == 1; }));

    queue->mark_signed_out();

    const QueueSnapshot marked = queue->snapshot_queue();
    EXPECT_TRUE(marked.signed_out);
    EXPECT_TRUE(marked.paused);
    // The notification is forced: it is not lost among the throttled progress reports.
    const auto all = log.all();
    EXPECT_TRUE(
        std::any_of(all.begin(), all.end(), [](const QueueSnapshot& s) { return s.signed_out && s.paused; }));
    ASSERT_TRUE(
        wait_for([](const QueueSnapshot& s) { return s.uploading_count == 0 && s.queued_count == 1; }));
    EXPECT_EQ(fake.count("tus.patch"), 1u);

    queue->set_speed_limit(0);
    queue->resume_queue();
    EXPECT_FALSE(queue->snapshot_queue().signed_out);
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 1; }));
    EXPECT_TRUE(stored(item) == read_bytes(item.path));
}

}  // namespace
}  // namespace lro::test

namespace lro::test {
namespace {

// The running uploads share the queue's whole limit, whatever the parallel setting: it is divided
// again whenever one starts or ends. PATCHes are sized for the least share (as many uploads as may run),
// so one started alone still ends in time when others join it.
TEST_F(UploadQueueControlTest, TheRunningUploadsShareTheWholeLimit) {
    constexpr std::uint64_t kTotal = 96'000;  // a slice of 64 KiB takes two seconds at a third of it
    constexpr std::uint64_t kLeast = kTotal / 6;
    using Limits = std::vector<std::pair<std::uint64_t, std::uint64_t>>;  // share, PATCHes sized for
    open(std::nullopt, false);
    queue->set_concurrency(6);
    queue->set_speed_limit(kTotal);
    queue->start_dispatcher();
    const auto limits_become = [&](const Limits& expected) {
        return wait_for([&](const QueueSnapshot&) { return queue->running_limits() == expected; });
    };

    queue->enqueue_items({photo("a.jpg", 4 * kChunk, 1)}, {false});
    EXPECT_TRUE(limits_become({{kTotal, kLeast}})) << "one upload alone gets the whole limit";

    // The small one ends after two slices; the large ones run on.
    queue->enqueue_items({photo("b.jpg", 4 * kChunk, 2), photo("c.jpg", 128 * 1024, 3)}, {false, false});
    EXPECT_TRUE(limits_become(Limits(3, {kTotal / 3, kLeast}))) << "three get a third each";
    EXPECT_TRUE(limits_become(Limits(2, {kTotal / 2, kLeast}))) << "when one ends the others speed up";
    EXPECT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 1; }));
    queue->set_concurrency(2);
    EXPECT_TRUE(limits_become(Limits(2, {kTotal / 2, kTotal / 2}))) << "fewer may run: larger PATCHes";

    // Without a limit the rest ends at once (at half the limit it would take twenty seconds).
    queue->set_speed_limit(0);
    EXPECT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 3; }));
}

}  // namespace
}  // namespace lro::test

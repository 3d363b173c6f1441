// The upload queue's state and commands: what it reads from its file, what its snapshots count, which
// commands save the file, and how often progress reaches the listener.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <set>

#include <thread>

#include "lro/queue/queue_journal.h"
#include "upload_queue_fixture.h"

namespace lro::test {
namespace {

using std::chrono::steady_clock;

// Name and path derive from the id, so id 3 gives f3.jpg at /photos/f3.jpg. No file is created
// there: the tests give such items to queues that only hold and count them, and use photo() for
// the ones that really upload.
Item record(std::uint64_t id, std::uint64_t size, ItemStatus status, std::uint64_t sent = 0,
            std::optional<std::string> url = std::nullopt, std::optional<std::string> error = std::nullopt) {
    Item i;
    i.id = id;
    i.name = "f" + std::to_string(id) + ".jpg";
    i.path = "/photos/" + i.name;
    i.size = size;
    i.event = "ev";
    i.status = status;
    i.sent = sent;
    i.url = std::move(url);
    i.error = std::move(error);
    return i;
}

// Keeps order and repeats, so comparing the result checks the sequence of the items as well as
// which ones are there.
std::vector<std::uint64_t> ids(const std::vector<Item>& items) {
    std::vector<std::uint64_t> out;
    for (const Item& i : items) out.push_back(i.id);
    return out;
}

class UploadQueueTest : public UploadQueueFixture {};

TEST_F(UploadQueueTest, SnapshotCountsStatusesAndSumsBytesLeavingSkippedOut) {
    const std::string url = "http://127.0.0.1:9/api/v1/app/events/ev/uploads/u3";
    // The total is 100 + 50 = 150, without the 10 skipped bytes. The done item counts with its
    // full size of 100 although its record says 40 were sent, and the interrupted one adds its 20,
    // which makes 120 done bytes.
    write_queue_file({record(1, 10, ItemStatus::skipped), record(2, 100, ItemStatus::done, 40),
                      record(3, 50, ItemStatus::uploading, 20, url)});
    open(queue_file, false);

    const QueueSnapshot s = queue->snapshot_queue();
    EXPECT_EQ(s.total_bytes, 150u);
    EXPECT_EQ(s.done_bytes, 120u);
    EXPECT_EQ(s.skipped_count, 1u);
    EXPECT_EQ(s.done_count, 1u);
    EXPECT_EQ(s.queued_count, 1u);
    EXPECT_EQ(s.uploading_count, 0u);
    EXPECT_EQ(s.failed_count, 0u);
    // No upload runs in a queue being opened: uploading reads back as queued, ready to resume.
    const auto items = queue->queue_items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].status, ItemStatus::queued);
    EXPECT_EQ(items[2].sent, 20u);
    EXPECT_EQ(items[2].url, url);
    // No setter has been called here, so these are the settings a queue opens with.
    EXPECT_EQ(s.concurrency, 3u);
    EXPECT_EQ(s.limit, 0u);
    EXPECT_FALSE(s.paused);
    EXPECT_FALSE(s.signed_out);
}

TEST_F(UploadQueueTest, ALongQueueOpensWithEveryItemInItsPlace) {
    std::vector<Item> items;
    const ItemStatus cycle[] = {ItemStatus::done, ItemStatus::queued, ItemStatus::uploading,
                                ItemStatus::failed, ItemStatus::skipped};
    // Each status comes up once in every five ids: id 1 is queued, id 4 skipped, id 5 done. That
    // makes 4,000 items of each, and sent stays at 99 or less, below the size of 100.
    for (std::uint64_t id = 1; id <= 20'000; ++id) items.push_back(record(id, 100, cycle[id % 5], id % 100));
    // Ids out of order and given twice keep their places too.
    items[7].id = 30'000;
    // This item had id 12,346 and now shares id 3 with items[2]. A load that looked items up by
    // id, or sorted them by it, would merge or move one of the two.
    items[12'345].id = 3;
    write_queue_file(items);
    open(queue_file, false);

    // The expected list takes over the one change that opening makes; everything else must come
    // back field for field.
    for (Item& i : items)
        if (i.status == ItemStatus::uploading) i.status = ItemStatus::queued;
    EXPECT_EQ(queue->queue_items(), items);
    const QueueSnapshot s = queue->snapshot_queue();
    // 4,000 items saved as queued plus 4,000 saved as uploading.
    EXPECT_EQ(s.queued_count, 8'000u);
    EXPECT_EQ(s.done_count, 4'000u);
}

TEST_F(UploadQueueTest, NextIdFollowsTheLargestIdInTheFile) {
    // The largest id stands in the middle: neither the last id plus one (18) nor the number of
    // items plus one (4) would pass for 42.
    write_queue_file(
        {record(5, 1, ItemStatus::done), record(41, 1, ItemStatus::done), record(17, 1, ItemStatus::done)});
    open(queue_file, false);
    queue->enqueue_items({photo("new.jpg", 10)}, {false});
    EXPECT_EQ(ids(queue->queue_items()), (std::vector<std::uint64_t>{5, 41, 17, 42}));
}

// A file or journal naming an id near the top of 64 bits would make the next ids wrap to 0, 1, 2, onto
// items the queue holds (an upload address would then go to the wrong file). No queue gives out such an
// id: a file holding one is set aside as any bad file is, a journal line naming one is skipped.
TEST_F(UploadQueueTest, NewIdsNeverRepeatAnIdTheQueueHolds) {
    constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    // Builds one journal line, ending in a newline, that gives an upload address to the item with
    // this id.
    const auto address = [](std::uint64_t id) {
        return "{\"id\":" + std::to_string(id) + R"(,"path":"/photos/x.jpg","size":1,"url":"https://u/x"})" +
               "\n";
    };
    // The file cases close in on the limit from both sides: 2^63 gets the file set aside, 2^63-1
    // is still accepted. The journal cases use an ordinary file with ids 1, 2 and 3, so the file
    // must stay in place whatever the line names.
    const struct {
        const char* what;
        std::uint64_t file_id;  // beside ids 1 and 2
        std::string journal;
        bool set_aside;
    } cases[] = {
        {"file holds 2^64-1", kTop, "", true},
        {"file holds 2^64-2", kTop - 1, "", true},
        {"file holds 2^63", kHalf, "", true},
        {"file holds 2^63-1", kHalf - 1, "", false},
        {"journal address names 2^64-1", 3, address(kTop), false},
        {"journal add holds 2^64-2", 3,
         serialize_queue({record(kTop - 1, 1, ItemStatus::queued)}).value() + "\n", false},
        {"journal removal names 2^64-1", 3, "{\"removed\":[" + std::to_string(kTop) + "]}\n", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A file name for each case keeps the journal or set-aside file of one case out of the
        // next.
        queue_file = dir / ("queue-" + std::to_string(++n) + ".json");
        write_queue_file({record(1, 1, ItemStatus::done), record(2, 1, ItemStatus::done),
                          record(c.file_id, 1, ItemStatus::done)});
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // whole journal is on disk before the queue opens and reads it.
        if (!c.journal.empty())
            std::ofstream(QueueJournal::path_for(queue_file), std::ios::binary) << c.journal;
        open(queue_file, false);
        EXPECT_EQ(queue->set_aside_file().has_value(), c.set_aside);
        // Three adds are enough to show a wrap. Counting on from 2^64-1 would give 0, 1, 2, and
        // from 2^64-2 it would give 2^64-1, 0, 1; both runs meet id 1, which a file that was not
        // set aside already holds.
        queue->enqueue_items({photo("a.jpg", 10), photo("b.jpg", 10), photo("c.jpg", 10)},
                             {false, false, false});
        const auto held = ids(queue->queue_items());
        // The set drops repeats, so it is as large as the list only when no id occurs twice.
        EXPECT_EQ(std::set<std::uint64_t>(held.begin(), held.end()).size(), held.size())
            << testing::PrintToString(held);
    }
}

TEST_F(UploadQueueTest, EnqueueTakesOneItemPerFlagAndSkipsKnownFiles) {
    open(queue_file, false);
    const std::size_t before = log.count();
    // Three items but two flags: c.jpg has no flag and is not taken in. The flag true marks b.jpg
    // as already known, so it is listed as skipped and its 20 bytes stay out of the total.
    queue->enqueue_items({photo("a.jpg", 10), photo("b.jpg", 20), photo("c.jpg", 30)}, {false, true});

    const QueueSnapshot s = queue->snapshot_queue();
    const auto items = queue->queue_items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "a.jpg");
    EXPECT_EQ(items[0].id, 1u);
    EXPECT_EQ(items[0].status, ItemStatus::queued);
    EXPECT_EQ(items[1].name, "b.jpg");
    EXPECT_EQ(items[1].id, 2u);
    EXPECT_EQ(items[1].status, ItemStatus::skipped);
    EXPECT_EQ(s.total_bytes, 10u);
    EXPECT_EQ(queue_file_items(), items);
    // The listener hears once for the whole add, not once for each item.
    EXPECT_EQ(log.count(), before + 1);
}

TEST_F(UploadQueueTest, RetryFailedRequeuesFailedItemsKeepingSentAndUrl) {
    const std::string url = "http://127.0.0.1:9/api/v1/app/events/ev/uploads/u1";
    // The first item failed part way, with 30 of 100 bytes sent and an address, and must keep both
    // so that its upload can go on from there. The third failed before it had an address. The done
    // item between them must stay as it is.
    write_queue_file({record(1, 100, ItemStatus::failed, 30, url, "network problem: refused"),
                      record(2, 100, ItemStatus::done, 100),
                      record(3, 100, ItemStatus::failed, 0, {}, "gone")});
    open(queue_file, false);
    queue->retry_failed();

    const auto items = queue->queue_items();
    EXPECT_EQ(statuses(items), (std::vector{ItemStatus::queued, ItemStatus::done, ItemStatus::queued}));
    EXPECT_EQ(items[0].sent, 30u);
    EXPECT_EQ(items[0].url, url);
    EXPECT_FALSE(items[0].error);
    EXPECT_FALSE(items[2].error);
    EXPECT_EQ(queue_file_items(), items);
}

TEST_F(UploadQueueTest, ClearFinishedKeepsQueuedAndUploadingItemsAndSaves) {
    // 512 KiB at the 64 KiB per second set below takes about eight seconds, which leaves time to
    // clear the list while this upload is still running.
    Item running = photo("running.jpg", 512 * 1024);
    running.id = 2;
    Item waiting = photo("waiting.jpg", 1000, 2);
    waiting.id = 5;
    write_queue_file({record(1, 10, ItemStatus::done, 10), running,
                      record(3, 10, ItemStatus::failed, 0, {}, "x"), record(4, 10, ItemStatus::skipped),
                      waiting});
    open(queue_file, false);
    // The dispatcher is started only after both settings are made. With one upload at a time the
    // second photo stays queued, and with the limit in place from the start the first cannot
    // finish early.
    queue->set_concurrency(1);
    queue->set_speed_limit(64 * 1024);  // keeps the first upload running
    queue->start_dispatcher();
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.uploading_count == 1; }));

    queue->clear_finished();
    const auto items = queue->queue_items();
    // Done, failed and skipped items (1, 3 and 4) go; the order of the rest is kept, in memory and
    // on disk.
    EXPECT_EQ(ids(items), (std::vector<std::uint64_t>{2, 5}));
    EXPECT_EQ(statuses(items), (std::vector{ItemStatus::uploading, ItemStatus::queued}));
    EXPECT_EQ(ids(queue_file_items()), (std::vector<std::uint64_t>{2, 5}));
}

TEST_F(UploadQueueTest, RemovingAQueuedItemDropsItAtOnceAndSaves) {
    open(queue_file, false);
    queue->enqueue_items({photo("a.jpg", 10), photo("b.jpg", 20)}, {false, false});
    const std::size_t before = log.count();
    queue->remove_item(1);
    EXPECT_EQ(ids(queue->queue_items()), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(ids(queue_file_items()), (std::vector<std::uint64_t>{2}));
    EXPECT_EQ(log.count(), before + 1);
}

TEST_F(UploadQueueTest, UnreadableQueueFileIsSetAsideAndTheQueueOpensEmpty) {
    // Bad in two ways: the array is never closed, and the status is "Done" where the queue's files
    // have "done".
    const std::string garbage = R"([{"id":1,"path":"/photos/a.jpg","status":"Done"})";
    write_bytes(queue_file, garbage);
    open(queue_file, false);

    EXPECT_TRUE(queue->queue_items().empty());
    ASSERT_TRUE(queue->set_aside_file());
    EXPECT_EQ(queue->set_aside_file()->parent_path(), queue_file.parent_path());
    EXPECT_EQ(read_bytes(*queue->set_aside_file()), garbage);

    // The first save writes the new queue; the unreadable one stays where it was put.
    queue->enqueue_items({photo("a.jpg", 10)}, {false});
    EXPECT_EQ(queue_file_items().size(), 1u);
    EXPECT_EQ(read_bytes(*queue->set_aside_file()), garbage);
}

TEST_F(UploadQueueTest, AFileBadOnlyAtItsEndLeavesNoneOfItsItemsInTheQueue) {
    // Two whole records come before the bad one, so a reader that filled the queue as it went
    // along would already hold two items when it failed. The counts, byte totals and rows are
    // checked too, since they could keep traces of items taken back.
    const std::string good = R"({"id":1,"path":"/photos/a.jpg","name":"a.jpg","size":10,"event":"e",)"
                             R"("status":"done","sent":10,"final_name":"a.jpg"})";
    const std::string content = "[" + good + "," + good + "," + R"({"id":3,"status":"Done"}])";
    write_bytes(queue_file, content);
    open(queue_file, false);

    EXPECT_TRUE(queue->queue_items().empty());
    const QueueSnapshot s = queue->snapshot_queue();
    EXPECT_EQ(s.shown_count(), 0u);
    EXPECT_EQ(s.total_bytes, 0u);
    EXPECT_TRUE(s.rows.empty());
    ASSERT_TRUE(queue->set_aside_file());
    EXPECT_EQ(read_bytes(*queue->set_aside_file()), content);
}

TEST_F(UploadQueueTest, ConcurrencyIsClampedToOneThroughEight) {
    open(std::nullopt, false);
    // Asked for 0 the queue takes 1, and anything above 8 becomes 8. The listener must be told the
    // clamped value, not the one asked for.
    const std::pair<unsigned, unsigned> cases[] = {{0, 1}, {1, 1}, {6, 6}, {8, 8}, {9, 8}, {12, 8}};
    for (const auto& [asked, got] : cases) {
        queue->set_concurrency(asked);
        EXPECT_EQ(queue->snapshot_queue().concurrency, got) << asked;
        EXPECT_EQ(log.all().back().concurrency, got) << asked;
    }
}

TEST_F(UploadQueueTest, CommandsThatChangeNoItemStillNotifyButDoNotSave) {
    write_queue_file({record(1, 10, ItemStatus::queued)});
    open(queue_file, false);
    const std::string saved = read_bytes(queue_file);
    struct Case {
        const char* name;
        std::function<void()> run;
        std::function<bool(const QueueSnapshot&)> shows;
    };
    // The order matters: resume shows a change only because pause ran just before it. Each command
    // must have notified by the time it returns, as the count is read straight after the call.
    const Case cases[] = {
        {"pause", [&] { queue->pause_queue(); }, [](const QueueSnapshot& s) { return s.paused; }},
        {"resume", [&] { queue->resume_queue(); }, [](const QueueSnapshot& s) { return !s.paused; }},
        {"limit", [&] { queue->set_speed_limit(5000); },
         [](const QueueSnapshot& s) { return s.limit == 5000; }},
        {"concurrency", [&] { queue->set_concurrency(5); },
         [](const QueueSnapshot& s) { return s.concurrency == 5; }},
    };
    for (const Case& c : cases) {
        const std::size_t before = log.count();
        c.run();
        EXPECT_EQ(log.count(), before + 1) << c.name;
        EXPECT_TRUE(c.shows(log.all().back())) << c.name;
        EXPECT_EQ(read_bytes(queue_file), saved) << c.name;
    }
}

TEST_F(UploadQueueTest, UnforcedNotificationsReachTheListenerAtMostEvery160ms) {
    open(std::nullopt, false);
    // Real time matters here; a round in which the machine stalled past the interval proves nothing and
    // is tried again.
    bool checked = false;
    for (int round = 0; round < 20 && !checked; ++round) {
        if (round > 0) std::this_thread::sleep_for(200ms);
        const std::size_t before = log.count();
        // Taken before the call, so the time since first is never less than the time since the
        // delivery. If it is still under the interval after the second call, that call surely came
        // within the interval.
        const auto first = steady_clock::now();
        QueueTestHook::notify_listener(*queue, false);
        const auto first_done = steady_clock::now();
        ASSERT_EQ(log.count(), before + 1) << "the first one after a quiet spell is delivered";

        std::this_thread::sleep_until(first + 100ms);
        QueueTestHook::notify_listener(*queue, false);
        if (steady_clock::now() - first >= UploadQueue::kProgressInterval) continue;
        EXPECT_EQ(log.count(), before + 1) << "100 ms after the last one: dropped";

        // Counted from after the delivery, so at least 200 ms have passed, more than the 160
        // needed. It also shows that a dropped notification does not restart the interval: counted
        // from the dropped one, only about 100 ms would have gone by.
        std::this_thread::sleep_until(first_done + 200ms);
        QueueTestHook::notify_listener(*queue, false);
        EXPECT_EQ(log.count(), before + 2) << "200 ms after the last one: delivered";
        // Comes right behind a delivered one, when an unforced notification would be dropped.
        QueueTestHook::notify_listener(*queue, true);
        EXPECT_EQ(log.count(), before + 3) << "a forced one always goes through";
        checked = true;
    }
    EXPECT_TRUE(checked) << "every round stalled";
}

}  // namespace
}  // namespace lro::test

namespace lro::test {
namespace {

class UploadQueueFileSizeTest : public UploadQueueFixture {};

// The upload sends the file as it is now; the item's progress stays within the size it was added with.
TEST_F(UploadQueueFileSizeTest, AFileThatGrewSinceItWasAddedIsSentWhole) {
    open(queue_file, true);
    Item item = photo("grown.jpg", 3 * kChunk + 5);
    // The item claims one chunk while the file on disk holds three chunks and five bytes.
    item.size = kChunk;  // as it was when added
    queue->enqueue_items({item}, {false});
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 1; }));

    const auto upload = fake.upload_by_filename("grown.jpg");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->length, 3 * kChunk + 5);
    // Comparing inside EXPECT_TRUE keeps the contents of both files out of the failure message.
    EXPECT_TRUE(stored(item) == read_bytes(item.path));
    for (const QueueSnapshot& s : log.all()) {
        // More bytes are sent than the item's size, so progress passed on as it comes would exceed
        // it in the snapshots taken on the way.
        for (const Item& i : s.rows) EXPECT_LE(i.sent, i.size);
    }
    EXPECT_EQ(queue->queue_items().at(0).sent, kChunk);
}

TEST_F(UploadQueueFileSizeTest, AFileThatShrankSinceItWasAddedIsSentAsItIsNow) {
    open(queue_file, true);
    Item item = photo("shrunk.jpg", 1000);
    // The reverse case: 5000 bytes are claimed and the file holds 1000, so the upload must be
    // declared with 1000 or it would never be complete.
    item.size = 5000;
    queue->enqueue_items({item}, {false});
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 1; }));
    const auto upload = fake.upload_by_filename("shrunk.jpg");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->length, 1000u);
    EXPECT_EQ(queue->queue_items().at(0).sent, 5000u);  // done: the size it was added with
}

}  // namespace
}  // namespace lro::test

namespace lro::test {
namespace {

class UploadQueueSnapshotOrderTest : public UploadQueueFixture {};

// Snapshots from several upload threads may arrive in any order; their seq orders them as the states
// they show were reached.
TEST_F(UploadQueueSnapshotOrderTest, TheSnapshotWithTheHighestSeqShowsTheFinalState) {
    open(std::nullopt, true);
    // Four uploads at a time over eight files let completions on different threads overlap, which
    // is what can bring snapshots to the listener out of order.
    queue->set_concurrency(4);
    std::vector<Item> items;
    for (unsigned i = 0; i < 8; ++i) items.push_back(photo("o" + std::to_string(i) + ".jpg", 3000, i + 1));
    queue->enqueue_items(items, std::vector<bool>(items.size(), false));
    // The last completion's own snapshot, not one taken here, shows all eight done.
    ASSERT_TRUE(log.wait(
        [&] {
            // Looks through all the snapshots and not just the newest arrival, because an older
            // state may be delivered after the one that shows eight done.
            const auto all = log.all();
            return std::any_of(all.begin(), all.end(),
                               [](const QueueSnapshot& s) { return s.done_count == 8; });
        },
        30s));

    auto all = log.all();
    std::set<std::uint64_t> seqs;
    // insert reports false in second when the seq is already there; two snapshots with the same
    // seq could not be put in order.
    for (const auto& s : all) EXPECT_TRUE(seqs.insert(s.seq).second) << "seq " << s.seq << " twice";
    std::sort(all.begin(), all.end(),
              [](const QueueSnapshot& a, const QueueSnapshot& b) { return a.seq < b.seq; });
    EXPECT_EQ(all.back().done_count, 8u);
    // Items only ever become done here: in seq order, no snapshot shows fewer than the one before.
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_GE(all[i].done_count, all[i - 1].done_count) << "seq " << all[i].seq;
}

}  // namespace
}  // namespace lro::test

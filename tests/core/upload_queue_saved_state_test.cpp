// What the queue keeps beside its items: the file it saves in the background after any run of changes,
// and the counts and first rows its snapshots carry.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "lro/queue/fold_record.h"
#include "lro/queue/queue_journal.h"
#include "upload_queue_fixture.h"

namespace lro::test {
namespace {

// Each step is one kind of change to the queue, and a test case is a run of them, so a failing
// case can be read from its step names.
enum class Step { add, progress, done, fail, retry, remove, clear, pause, resume, sign_out };

// The text in what goes into SCOPED_TRACE, so a failure names the sequence it came from.
struct Sequence {
    const char* what;
    std::vector<Step> steps;
};

class UploadQueueSavedStateTest : public UploadQueueFixture {
  protected:
    // Uploads run only inside the steps that want them, so every step starts from a still queue.
    void run(Step step) {
        // The ASSERT macros in here and in run_until_still leave only the function they stand in,
        // so a caller has to look at HasFatalFailure before it goes on.
        switch (step) {
            case Step::add:
                // The second flag adds its photo as skipped, so each add leaves one waiting item
                // of 3000 bytes and one skipped item of 10.
                queue->enqueue_items({photo(next_name(), 3000, added_), photo(next_name(), 10, added_)},
                                     {false, true});
                break;
            case Step::progress:
                for (const Item& i : queue->queue_items()) {
                    // The id makes the offset differ from item to item: id 1 gets 1001, id 3 gets
                    // 1003. Waiting photos here have 2000 or 3000 bytes, so the offset stays below
                    // the size.
                    if (i.status == ItemStatus::queued) queue->on_progress(i.id, 1000 + i.id);
                }
                break;
            case Step::done:
                run_until_still();
                break;
            case Step::fail:
                // The refusal is set for the route, not for a photo: if an earlier step left an
                // item waiting, that one may meet it instead of the photo added here.
                fake.script("tus.create", {Fault::error(400, "refused")});
                queue->enqueue_items({photo(next_name(), 2000, added_)}, {false});
                run_until_still();
                break;
            case Step::retry:
                queue->retry_failed();
                break;
            case Step::remove:
                // front() needs an item, so a sequence must add before it removes.
                queue->remove_item(queue->queue_items().front().id);
                break;
            case Step::clear:
                queue->clear_finished();
                break;
            case Step::pause:
                queue->pause_queue();
                break;
            case Step::resume:
                // Resumed for a moment: what it started ends again as queued or done.
                queue->resume_queue();
                queue->pause_queue();
                // Waiting for queued_count too could run into the timeout, since items that did
                // not start in that moment stay queued under the pause.
                ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.uploading_count == 0; }));
                break;
            case Step::sign_out:
                queue->mark_signed_out();
                break;
        }
    }

    // Failed items are not waited for, so a refused upload also counts as still. The pause at the
    // end keeps what later steps add from starting.
    void run_until_still() {
        queue->resume_queue();
        ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.queued_count + s.uploading_count == 0; }));
        queue->pause_queue();
    }

    // The counter is not reset between cases, so no two photos of the test share a name: the first
    // case adds p1.jpg and p2.jpg, the second starts at p3.jpg.
    std::string next_name() { return "p" + std::to_string(++added_) + ".jpg"; }

    unsigned added_ = 0;
};

TEST_F(UploadQueueSavedStateTest, TheFileAfterAnyChangesIsAFreshSaveOfTheFinalState) {
    // Order matters within a sequence. In the cleared one, for example, the queue holds a done, a
    // failed, a queued and skipped items when clear runs.
    const std::vector<Sequence> cases{
        {"add", {Step::add}},
        {"progress of waiting items", {Step::add, Step::progress}},
        {"uploads that end done", {Step::add, Step::add, Step::done}},
        {"a failure retried", {Step::add, Step::fail, Step::retry}},
        {"a removal", {Step::add, Step::add, Step::remove}},
        {"finished ones cleared", {Step::add, Step::done, Step::fail, Step::add, Step::clear}},
        {"progress while paused, then resumed", {Step::add, Step::pause, Step::progress, Step::resume}},
        {"signed out after progress", {Step::add, Step::progress, Step::sign_out}},
        {"everything",
         {Step::add, Step::fail, Step::progress, Step::retry, Step::done, Step::add, Step::remove,
          Step::clear, Step::sign_out, Step::resume}},
    };
    for (const Sequence& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // A fresh queue: no file, no journal, no record of either.
        for (const fs::path& f :
             {queue_file, QueueJournal::path_for(queue_file), FoldRecord::path_for(queue_file)})
            fs::remove(f, ec);
        // The file is gone, so the queue opens empty and nothing can start uploading before the
        // pause.
        open(queue_file, true);
        queue->pause_queue();
        for (const Step step : c.steps) {
            run(step);
            if (HasFatalFailure()) return;
            // As if the saving thread wrote now: the next changes start from what the file holds.
            QueueTestHook::save_pending(*queue);
        }
        const std::vector<Item> final_state = queue->queue_items();
        queue->close();
        // Closing writes what was not saved yet: the file with its journal holds the final state.
        const std::string expected = serialize_queue(final_state).value();
        // Items are compared, in order, rather than bytes, because part of the state may stand in
        // the journal and not in the file.
        EXPECT_TRUE(fake.wait_until([&] { return saved_queue_items(queue_file) == final_state; }, 30s))
            << serialize_queue(saved_queue_items(queue_file)).value() << "\nexpected\n"
            << expected;
        // Had an upload still changed an item after final_state was taken, the comparison above
        // would have used an outdated list.
        EXPECT_EQ(queue->queue_items(), final_state) << "the queue was still";
    }
}

Item listed(std::uint64_t id, ItemStatus status, std::uint64_t sent) {
    Item i;
    i.id = id;
    i.name = "f" + std::to_string(id) + ".jpg";
    i.path = "/photos/" + i.name;
    i.size = 100 + id;
    i.event = "ev";
    i.status = status;
    // Sent never exceeds the size: id 50 with 300 asked for has size 150 and gets 150.
    i.sent = std::min(sent, i.size);
    // Odd and even ids get different errors, so the failed items include both network problems and
    // refusals.
    if (status == ItemStatus::failed) i.error = id % 2 ? "network problem: timed out" : "refused";
    return i;
}

// Counts and first rows as they would be taken from the whole list.
QueueCounts counts_of(const std::vector<Item>& items) {
    QueueCounts c;
    for (const Item& i : items) c.add(i);
    return c;
}

std::vector<std::uint64_t> first_shown_ids(std::vector<Item> items) {
    // Items that are not shown go before the cut below, or they would use up places among the
    // first rows.
    std::erase_if(items, [](const Item& i) { return !shown_rank(i.status); });
    // std::sort keeps no order among equals, so the expected rows are fixed only as long as
    // shown_before tells any two shown items apart.
    std::sort(items.begin(), items.end(), shown_before);
    std::vector<std::uint64_t> ids;
    for (std::size_t k = 0; k < std::min(items.size(), kShownQueueRows); ++k) ids.push_back(items[k].id);
    return ids;
}

void expect_snapshot_of(const QueueSnapshot& s, const std::vector<Item>& items) {
    const QueueCounts c = counts_of(items);
    EXPECT_EQ(s.queued_count, c.queued_count);
    EXPECT_EQ(s.done_count, c.done_count);
    EXPECT_EQ(s.skipped_count, c.skipped_count);
    EXPECT_EQ(s.failed_count, c.failed_count);
    EXPECT_EQ(s.failed_network_count, c.failed_network_count);
    EXPECT_EQ(s.total_bytes, c.total_bytes);
    EXPECT_EQ(s.done_bytes, c.done_bytes);
    EXPECT_EQ(s.shown_count(), c.shown_count());
    std::vector<std::uint64_t> rows;
    for (const Item& i : s.rows) rows.push_back(i.id);
    EXPECT_EQ(rows, first_shown_ids(items));
    for (const Item& row : s.rows) {
        const auto same =
            std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.id == row.id; });
        // This must be fatal, as the next line dereferences the iterator.
        ASSERT_NE(same, items.end());
        EXPECT_EQ(row, *same);
    }
}

TEST_F(UploadQueueSavedStateTest, SnapshotsCarryTheCountsAndOnlyTheFirstShownRowsAsTheQueueChanges) {
    // More items than rows are shown, ids out of queue order, every status.
    std::mt19937 random(7);
    // The fixed seed gives the same shuffle at each run, so a failure can be repeated.
    std::vector<std::uint64_t> ids(400);
    for (std::size_t k = 0; k < ids.size(); ++k) ids[k] = k + 1;
    std::shuffle(ids.begin(), ids.end(), random);
    std::vector<Item> items;
    const ItemStatus kinds[] = {ItemStatus::queued, ItemStatus::done, ItemStatus::skipped,
                                ItemStatus::failed};
    // The statuses take turns, 100 items of each, so items[0] and items[4], used by the changes
    // below, are queued. Sizes end at 500, so from k = 167 on (3 * 167 = 501) sent is the whole
    // size.
    for (std::size_t k = 0; k < ids.size(); ++k) items.push_back(listed(ids[k], kinds[k % 4], 3 * k));
    write_queue_file(items);
    open(queue_file, false);

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes run in this order on one queue, each starting from what the last one left. The
    // first does nothing, to check the snapshot made at opening; the last uses an id far above the
    // 400 written, so nothing may change.
    const std::vector<Change> changes{
        {"opened", [] {}},
        {"progress of one queued item", [&] { queue->on_progress(items[0].id, 60); }},
        {"the failed ones retried", [&] { queue->retry_failed(); }},
        {"a queued item removed", [&] { queue->remove_item(items[4].id); }},
        {"more added",
         [&] {
             queue->enqueue_items({listed(0, ItemStatus::queued, 0), listed(0, ItemStatus::queued, 0)},
                                  {false, true});
         }},
        {"the finished ones cleared", [&] { queue->clear_finished(); }},
        {"an id that no item has removed", [&] { queue->remove_item(100000); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        // The queue was opened without its dispatcher, so no upload changes the items between
        // these two calls.
        expect_snapshot_of(queue->snapshot_queue(), queue->queue_items());
    }
}

}  // namespace
}  // namespace lro::test

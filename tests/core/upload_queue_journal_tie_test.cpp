// The journal is tied to the file it follows: a journal whose lines the file already holds (a drop that
// failed, a journal a power cut brought back after Clear) or a journal of another queue changes nothing
// at the next opening; a drop that fails is a save error the user sees while the queue works on; a queue
// file and journal of the previous version open with their lines applied once. Ids stay within what the
// file can hold, and closing writes the journal, not the whole file.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "lro/queue/fold_record.h"
#include "lro/queue/queue_journal.h"
#include "lro/util/api_error.h"
#include "upload_queue_fixture.h"

namespace lro::test {
namespace {

class UploadQueueJournalTieTest : public UploadQueueFixture {
  protected:
    fs::path journal() const { return QueueJournal::path_for(queue_file); }

    std::vector<std::string> names_in(const std::vector<Item>& items) const {
        std::vector<std::string> names;
        for (const Item& item : items) names.push_back(item.name);
        return names;
    }
    // The items of a queue opened on the file now (and then closed).
    std::vector<std::string> names_after_opening() {
        open(queue_file, false);
        auto names = names_in(queue->queue_items());
        queue->close();
        return names;
    }
};

// The fold writes the file, then its journal's lines cannot be dropped: the user is told, every change
// still reaches the disk, and the lines left behind are not applied again over the newer file.
TEST_F(UploadQueueJournalTieTest, ADropThatFailsIsToldAndItsLinesAreNotAppliedAgain) {
    auto failing = std::make_shared<std::atomic<bool>>(false);
    config.replace_journal = [failing](const fs::path& file, const std::string& lines) -> Status {
        if (failing->load()) return ApiError::local("Input/output error");
        return QueueJournal::replace_file(file, lines);
    };
    open(queue_file, false);
    queue->enqueue_items({photo("a.jpg", 10), photo("b.jpg", 20), photo("c.jpg", 30)}, {false, false, true});
    const std::vector<Item> added = queue->queue_items();
    queue->remove_item(added[0].id);
    ASSERT_TRUE(fs::exists(journal())) << "the add and the removal are journal lines";

    failing->store(true);
    QueueTestHook::fold(*queue);
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.save_error == "Input/output error"; }));
    EXPECT_TRUE(fs::exists(journal())) << "the lines the fold took in are still there";

    // The queue works on: each change goes into the file, the journal waiting for a drop that works.
    queue->clear_finished();  // c.jpg, skipped
    queue->enqueue_items({photo("d.jpg", 40)}, {false});
    EXPECT_EQ(queue->snapshot_queue().save_error, "Input/output error");
    EXPECT_EQ(names_in(queue_file_items()), (std::vector<std::string>{"b.jpg", "d.jpg"}));
    queue->close();
    EXPECT_EQ(names_after_opening(), (std::vector<std::string>{"b.jpg", "d.jpg"}));

    // A drop that works again ends the error.
    failing->store(false);
    open(queue_file, false);
    queue->remove_item(queue->queue_items().at(0).id);
    QueueTestHook::fold(*queue);
    EXPECT_TRUE(wait_for([](const QueueSnapshot& s) { return s.save_error.empty(); }));
    EXPECT_FALSE(fs::exists(journal()));
    queue->close();
    EXPECT_EQ(names_after_opening(), std::vector<std::string>{"d.jpg"});
}

// "Clear" folds the file and removes the journal; after a power cut the removed journal may be back as
// it was: its adds must not bring the cleared photos back.
TEST_F(UploadQueueJournalTieTest, AJournalBackAsItWasBeforeClearBringsNothingBack) {
    open(queue_file, false);
    queue->enqueue_items({photo("a.jpg", 10), photo("b.jpg", 20)}, {true, true});
    queue->enqueue_items({photo("c.jpg", 30)}, {false});
    const std::string before = read_bytes(journal());
    ASSERT_FALSE(before.empty());
    queue->clear_finished();
    ASSERT_FALSE(fs::exists(journal()));
    queue->close();

    write_bytes(journal(), before);
    EXPECT_EQ(names_after_opening(), std::vector<std::string>{"c.jpg"});
}

// A journal beside the file that another queue wrote (another user's, copied over) is not applied by id.
TEST_F(UploadQueueJournalTieTest, AJournalOfAnotherQueueIsNotApplied) {
    const fs::path other_file = dir / "queue-bob.json";
    {
        auto other = UploadQueue::open_queue(runtime, client, other_file, {}, config);
        other->enqueue_items({photo("x.jpg", 10), photo("y.jpg", 20)}, {false, false});
        other->remove_item(other->queue_items().at(0).id);
        other->close();
    }
    open(queue_file, false);
    queue->enqueue_items({photo("a.jpg", 10)}, {false});
    queue->remove_item(queue->queue_items().at(0).id);
    QueueTestHook::fold(*queue);
    queue->enqueue_items({photo("b.jpg", 20), photo("c.jpg", 30)}, {false, false});
    queue->close();

    fs::copy_file(QueueJournal::path_for(other_file), journal(), fs::copy_options::overwrite_existing);
    EXPECT_EQ(names_after_opening(), std::vector<std::string>{}) << "not x.jpg nor y.jpg, nor ids 2 and 3";
}

// A queue file and journal the previous version wrote: the journal's lines apply, once. Should the
// journal come back after the first fold (a drop that failed, a power cut), it changes nothing.
TEST_F(UploadQueueJournalTieTest, ThePreviousVersionsFileAndJournalOpenWithTheirLinesAppliedOnce) {
    const fs::path fixture = fs::path(LRO_CORE_FIXTURES) / "earlier_queue";
    fs::copy_file(fixture / "queue-ann.json", queue_file);
    fs::copy_file(fixture / "queue-ann.json.journal", journal());
    const std::string earlier_journal = read_bytes(journal());

    open(queue_file, false);
    const std::vector<Item> opened = queue->queue_items();
    ASSERT_EQ(names_in(opened), (std::vector<std::string>{"b.jpg", "c.jpg", "d.jpg"}));
    EXPECT_EQ(opened[0].status, ItemStatus::failed);
    EXPECT_EQ(opened[0].sent, 100u);
    EXPECT_EQ(opened[0].url, "http://127.0.0.1:9/events/spring-run/uploads/b");
    queue->remove_item(opened[1].id);  // c.jpg
    queue->close();
    // Opened again before any fold: the earlier lines and the new one apply.
    EXPECT_EQ(names_after_opening(), (std::vector<std::string>{"b.jpg", "d.jpg"}));

    open(queue_file, false);
    QueueTestHook::fold(*queue);
    queue->close();
    ASSERT_FALSE(fs::exists(journal()));
    write_bytes(journal(), earlier_journal);
    EXPECT_EQ(names_after_opening(), (std::vector<std::string>{"b.jpg", "d.jpg"}));
}

// An id the queue gives out is one its file can hold: with the highest one taken, an add is refused
// and nothing changes.
TEST_F(UploadQueueJournalTieTest, AnAddIsRefusedWhenNoIdWithinTheBoundIsLeft) {
    Item last = photo("a.jpg", 10);
    last.id = kMaxStoredItemId;
    write_queue_file({last});
    open(queue_file, false);
    const std::string file_before = read_bytes(queue_file);
    const std::vector<Item> items_before = queue->queue_items();

    const auto added = queue->finish_add({photo("b.jpg", 20)}, {false});
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().local_reason(), ApiError::LocalReason::queue_ids_used_up);
    EXPECT_EQ(queue->queue_items(), items_before);
    EXPECT_EQ(queue->snapshot_queue().save_error, "");
    queue->close();
    EXPECT_EQ(read_bytes(queue_file), file_before);
    EXPECT_FALSE(fs::exists(journal()) && !read_bytes(journal()).empty());
    EXPECT_EQ(names_after_opening(), std::vector<std::string>{"a.jpg"});

    // One id below the bound is left: one file is taken, two are not.
    last.id = kMaxStoredItemId - 1;
    write_queue_file({last});
    open(queue_file, false);
    EXPECT_FALSE(queue->finish_add({photo("b.jpg", 20), photo("c.jpg", 30)}, {false, false}).ok());
    EXPECT_TRUE(queue->finish_add({photo("b.jpg", 20)}, {false}).ok());
    queue->close();
    EXPECT_EQ(names_after_opening(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

// Closing writes what is staged to the journal; a long queue file is not rewritten for a few lines.
TEST_F(UploadQueueJournalTieTest, ClosingWritesTheJournalNotTheFile) {
    std::vector<Item> finished;
    for (int k = 1; k <= 2000; ++k) {
        Item item;
        item.id = static_cast<std::uint64_t>(k);
        item.path = (dir / ("done-" + std::to_string(k) + ".jpg")).string();
        item.name = "done-" + std::to_string(k) + ".jpg";
        item.size = 1000;
        item.sent = 1000;
        item.event = "ev";
        item.status = ItemStatus::done;
        finished.push_back(item);
    }
    write_queue_file(finished);
    open(queue_file, false);
    queue->enqueue_items({photo("a.jpg", 10)}, {false});
    queue->remove_item(queue->queue_items().back().id);
    queue->enqueue_items({photo("b.jpg", 20)}, {false});
    const auto written_before = fs::last_write_time(queue_file);
    const std::string file_before = read_bytes(queue_file);
    queue->close();
    QueueTestHook::save_pending(*queue);
    EXPECT_EQ(read_bytes(queue_file), file_before);
    EXPECT_EQ(fs::last_write_time(queue_file), written_before);
    const std::vector<std::string> names = names_after_opening();
    ASSERT_EQ(names.size(), 2001u);
    EXPECT_EQ(names.back(), "b.jpg");
}

}  // namespace
}  // namespace lro::test

// How the queue deals with its file when saving fails or the file cannot be read: the failure reaches
// the listener and the next change tries again; a file that cannot be read is never saved over; a
// service's long error text is kept short; every change goes to the journal, not into a rewrite of the
// whole file (nor does the close rewrite it), and what the journal holds survives a save cut short.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "lro/queue/queue_journal.h"
#include "lro/util/api_error.h"
#include "lro/util/utf8.h"
#include "upload_queue_fixture.h"

namespace lro::test {
namespace {

class UploadQueueSavingTest : public UploadQueueFixture {};

TEST_F(UploadQueueSavingTest, AFailedSaveIsToldAndTheNextChangeSavesAgain) {
    config.fold_floor_bytes = 0;  // every change to a short queue folds it
    open(queue_file, false);
    // A directory where the temporary file must go makes every save fail, even for root.
    fs::create_directory(queue_temp_path(queue_file));
    const auto last_error_is = [&](const std::string& error) {
        return log.wait([&] { return log.all().back().save_error == error; }, 30s);
    };
    queue->enqueue_items({photo("a.jpg", 10)}, {false});
    EXPECT_TRUE(last_error_is("Is a directory"));
    EXPECT_FALSE(fs::exists(queue_file));
    EXPECT_EQ(queue->snapshot_queue().save_error, "Is a directory");

    queue->enqueue_items({photo("b.jpg", 20)}, {false});
    QueueTestHook::save_pending(*queue);
    EXPECT_EQ(queue->snapshot_queue().save_error, "Is a directory") << "each change tries again";

    fs::remove(queue_temp_path(queue_file));
    queue->enqueue_items({photo("c.jpg", 30)}, {false});
    EXPECT_TRUE(last_error_is(""));
    EXPECT_EQ(queue_file_items().size(), 3u);
}

TEST_F(UploadQueueSavingTest, AQueueFileThatCannotBeReadIsNeverSavedOver) {
    fs::create_symlink(queue_file, queue_file);  // a loop: opening it fails, and not as missing
    open(queue_file, false);
    EXPECT_TRUE(queue->queue_items().empty());
    EXPECT_EQ(queue->set_aside_file(), std::nullopt);
    const std::string reason = "could not read queue-ann.json: Too many levels of symbolic links";
    EXPECT_EQ(queue->snapshot_queue().save_error, reason);

    queue->enqueue_items({photo("a.jpg", 10)}, {false});
    EXPECT_EQ(queue->queue_items().size(), 1u) << "the queue works on in memory";
    EXPECT_EQ(log.all().back().save_error, reason);
    EXPECT_TRUE(fs::is_symlink(queue_file));
    EXPECT_EQ(fs::read_symlink(queue_file), queue_file);
}

TEST_F(UploadQueueSavingTest, AnEnormousServiceErrorIsStoredShort) {
    open(queue_file, true);
    std::string detail;
    for (int i = 0; i < 16 * 1024; ++i) detail += "Photo rejected \xC3\xA9 ";
    fake.script("tus.create", {Fault::error(400, detail)});
    queue->enqueue_items({photo("a.jpg", 2000)}, {false});
    // The completion saves the file right after it has changed the item.
    ASSERT_TRUE(wait_for([&](const QueueSnapshot& s) {
        const auto saved = queue_file_items();
        return s.failed_count == 1 && saved.size() == 1 && saved[0].error;
    }));

    const auto error = queue->queue_items().at(0).error;
    ASSERT_TRUE(error);
    EXPECT_LE(error->size(), kMaxItemErrorBytes);
    EXPECT_EQ(error->rfind("Photo rejected \xC3\xA9 Photo", 0), 0u) << *error;
    EXPECT_TRUE(is_valid_utf8(*error));
    EXPECT_LT(read_bytes(queue_file).size() + read_bytes(QueueJournal::path_for(queue_file)).size(),
              2 * kMaxItemErrorBytes);
    EXPECT_EQ(queue_file_items().at(0).error, error);
}

// Every upload needs its address on disk before its first PATCH, and its outcome after it; with a long
// queue, rewriting the whole file for each would cost more than the upload. They go to the journal,
// which the file takes in only once it has grown past a share of the file.
TEST_F(UploadQueueSavingTest, NewUploadAddressesAndOutcomesDoNotRewriteTheQueueFile) {
    auto writes = std::make_shared<std::atomic<int>>(0);
    config.write_file = [writes](const fs::path& file, const std::string& content) {
        ++*writes;
        return write_file_atomically_status(file, content);
    };
    open(queue_file, true);
    queue->set_concurrency(1);
    queue->resume_queue();
    std::vector<Item> photos;
    for (int k = 0; k < 24; ++k) photos.push_back(photo("p" + std::to_string(k) + ".jpg", 3000));
    queue->enqueue_items(photos, std::vector<bool>(photos.size(), false));
    ASSERT_TRUE(wait_for([&](const QueueSnapshot& s) { return s.done_count == photos.size(); }, 60s));
    QueueTestHook::save_pending(*queue);
    EXPECT_EQ(*writes, 0);
    for (const Item& saved : queue_file_items()) EXPECT_EQ(saved.status, ItemStatus::done) << saved.name;
    queue->close();
    QueueTestHook::save_pending(*queue);

    EXPECT_EQ(*writes, 0) << "nor did the close";
    EXPECT_EQ(fake.count("tus.create"), photos.size());
    const std::vector<Item> saved = queue_file_items();
    EXPECT_EQ(saved.size(), photos.size());
    for (const Item& item : saved) EXPECT_EQ(item.status, ItemStatus::done) << item.name;
}

// Progress comes with every slice of every upload: it is kept in memory (a running upload's stop writes
// its item, the service's offset being the truth), and neither it nor the close rewrites the file.
TEST_F(UploadQueueSavingTest, ProgressReportsWriteNothingUntilTheQueueCloses) {
    auto writes = std::make_shared<std::atomic<int>>(0);
    config.write_file = [writes](const fs::path& file, const std::string& content) {
        ++*writes;
        return write_file_atomically_status(file, content);
    };
    Item big = photo("big.jpg", 10);
    big.id = 1;
    big.size = 100'000'000;
    write_queue_file({big});
    open(queue_file, false);
    for (std::uint64_t k = 1; k <= 1000; ++k) queue->on_progress(1, k * 1000);
    QueueTestHook::save_pending(*queue);
    EXPECT_EQ(*writes, 0);
    EXPECT_FALSE(fs::exists(QueueJournal::path_for(queue_file)));

    queue->close();
    QueueTestHook::save_pending(*queue);
    EXPECT_EQ(*writes, 0);
}

// Outcomes, retries and removals are lines of the journal: a long queue's file is not rewritten for
// them, and the file with its journal holds the queue as it is.
TEST_F(UploadQueueSavingTest, StatusChangesGoToTheJournalNotIntoARewriteOfTheFile) {
    auto writes = std::make_shared<std::atomic<int>>(0);
    config.write_file = [writes](const fs::path& file, const std::string& content) {
        ++*writes;
        return write_file_atomically_status(file, content);
    };
    std::vector<Item> earlier;
    for (int k = 0; k < 400; ++k) {
        Item item = photo("old" + std::to_string(k) + ".jpg", 10);
        item.id = static_cast<std::uint64_t>(k) + 1;
        item.status = ItemStatus::done;
        item.sent = item.size;
        earlier.push_back(item);
    }
    write_queue_file(earlier);
    open(queue_file, true);
    queue->set_concurrency(1);
    fake.script("tus.create", {Fault::error(400, "refused")});
    queue->enqueue_items({photo("a.jpg", 3000), photo("b.jpg", 4000), photo("c.jpg", 10)},
                         {false, false, true});
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.queued_count + s.uploading_count == 0; }));
    // An outcome's line is written just after its item changes: looked at again until then.
    const auto held_as_is = [&] {
        return log.wait(
            [&] {
                QueueTestHook::save_pending(*queue);
                return saved_queue_items(queue_file) == queue->queue_items();
            },
            30s);
    };
    EXPECT_TRUE(held_as_is()) << "a failure and a success";
    queue->retry_failed();
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.queued_count + s.uploading_count == 0; }));
    EXPECT_TRUE(held_as_is()) << "a retry";
    queue->remove_item(3);
    queue->remove_item(401);
    EXPECT_TRUE(held_as_is()) << "removals";
    EXPECT_EQ(*writes, 0);

    queue->close();
    QueueTestHook::save_pending(*queue);
    EXPECT_EQ(*writes, 0) << "nor does the close";
    EXPECT_EQ(saved_queue_items(queue_file), queue->queue_items());
}

TEST_F(UploadQueueSavingTest, TheJournalOfAQueueFileSetAsideGoesAsideWithIt) {
    write_bytes(queue_file, "not a queue");
    const fs::path journal = QueueJournal::path_for(queue_file);
    const std::string lines = "{\"id\":1,\"path\":\"/p/a.jpg\",\"size\":10,\"url\":\"https://u/1\"}\n";
    write_bytes(journal, lines);
    open(queue_file, false);
    ASSERT_TRUE(queue->set_aside_file());
    EXPECT_FALSE(fs::exists(journal)) << "its lines would meet the next items with the same ids";
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with("queue-ann.json.journal.unreadable-"))
            kept.push_back(read_bytes(e.path()));
    EXPECT_EQ(kept, std::vector<std::string>{lines}) << "files added since the last save are in it";
}

// Adding files to a long queue must not wait for the whole file to be rewritten: the add is on disk as
// one line of the journal when it is reported, and the file takes it in later.
TEST_F(UploadQueueSavingTest, AddedFilesAreOnDiskBeforeTheFileIsRewritten) {
    std::vector<Item> earlier;
    for (int k = 0; k < 50; ++k) {
        Item item = photo("old" + std::to_string(k) + ".jpg", 10);
        item.id = static_cast<std::uint64_t>(k) + 1;
        item.status = ItemStatus::done;
        earlier.push_back(item);
    }
    write_bytes(queue_file, serialize_queue(earlier).value());
    auto release = std::make_shared<std::promise<void>>();
    auto held = release->get_future().share();
    config.write_file = [held](const fs::path& file, const std::string& content) {
        held.wait();  // a disk that takes its time over the whole file
        return write_file_atomically_status(file, content);
    };
    open(queue_file, false);
    auto added = std::async(std::launch::async, [&] {
        queue->enqueue_items({photo("a.jpg", 10), photo("b.jpg", 20)}, {false, true});
    });
    const bool reported = added.wait_for(10s) == std::future_status::ready;
    // What a queue opened after a kill now would hold.
    auto items = queue_items_on_disk(queue_file);
    release->set_value();
    added.wait();
    ASSERT_TRUE(reported) << "the add waited for the file to be rewritten";
    ASSERT_EQ(items.size(), 52u);
    EXPECT_EQ(items[50].name, "a.jpg");
    EXPECT_EQ(items[50].status, ItemStatus::queued);
    EXPECT_EQ(items[51].name, "b.jpg");
    EXPECT_EQ(items[51].status, ItemStatus::skipped);
    EXPECT_EQ(items[51].id, 52u);

    queue->close();
    QueueTestHook::save_pending(*queue);
    EXPECT_EQ(saved_queue_items(queue_file).size(), 52u);
}

// A save that stops between writing the file and dropping the journal's lines (a kill) leaves an add's
// line behind: items removed since must not come back from it at the next opening.
TEST_F(UploadQueueSavingTest, AddedItemsRemovedBeforeASaveCutShortStayRemoved) {
    struct Cut {
        std::mutex mutex;
        int writes = 0;
        std::string journal;  // as it stood when the second save wrote the file
        std::string file;
    };
    auto cut = std::make_shared<Cut>();
    const fs::path journal = QueueJournal::path_for(queue_file);
    config.fold_floor_bytes = 0;  // the add asks for a fold at once
    config.write_file = [cut, journal](const fs::path& file, const std::string& content) -> Status {
        std::lock_guard lock(cut->mutex);
        // The first save fails, so the add's line stays in the journal.
        if (++cut->writes == 1) return ApiError::local("No space left on device");
        const Status written = write_file_atomically_status(file, content);
        if (cut->writes == 2) {
            cut->journal = read_bytes(journal);
            cut->file = content;
        }
        return written;
    };
    open(queue_file, false);
    queue->enqueue_items({photo("a.jpg", 10), photo("b.jpg", 20), photo("c.jpg", 30)}, {true, false, true});
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return !s.save_error.empty(); }));
    queue->clear_finished();
    queue->close();
    QueueTestHook::save_pending(*queue);

    {
        std::lock_guard lock(cut->mutex);
        ASSERT_GE(cut->writes, 2);
        write_bytes(queue_file, cut->file);
        write_bytes(journal, cut->journal);
    }
    std::vector<std::string> names;
    for (const Item& item : queue_file_items()) names.push_back(item.name);
    EXPECT_EQ(names, std::vector<std::string>{"b.jpg"});
}

// A removal line outlives the add it was written for (it comes after the mark of the save that took the
// add in). An id it names must not go to a new item: at the next opening it would take that item out.
TEST_F(UploadQueueSavingTest, AnIdNamedByALeftoverRemovalIsNotGivenToANewItem) {
    auto failing = std::make_shared<std::atomic<bool>>(true);
    config.write_file = [failing](const fs::path& file, const std::string& content) -> Status {
        if (failing->load()) return ApiError::local("No space left on device");
        return write_file_atomically_status(file, content);
    };
    config.fold_floor_bytes = 0;  // the add asks for a fold at once
    open(queue_file, false);
    queue->enqueue_items({photo("a.jpg", 10)}, {false});
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return !s.save_error.empty(); }));
    failing->store(false);
    queue->remove_item(queue->queue_items().at(0).id);
    queue->close();
    QueueTestHook::save_pending(*queue);
    ASSERT_TRUE(parse_queue(read_bytes(queue_file)).value().empty());

    // The next run adds a file; its save fails (or it is killed before its saving thread gets to it).
    failing->store(true);
    open(queue_file, false);
    queue->enqueue_items({photo("b.jpg", 20)}, {false});
    std::vector<std::string> names;
    for (const Item& item : saved_queue_items(queue_file)) names.push_back(item.name);
    EXPECT_EQ(names, std::vector<std::string>{"b.jpg"}) << read_bytes(QueueJournal::path_for(queue_file));
}

// An add that was under way when its queue was closed (its session's sign-in was lost) still reaches
// the queue file, whichever queue writes the file by then.
TEST_F(UploadQueueSavingTest, AnAddThatOutlivesItsQueueStillReachesTheQueueFile) {
    enum class Then { nothing, newer_queue_opens, newer_queue_opens_and_goes };
    const std::pair<const char*, Then> cases[] = {
        {"the closed queue still writes the file", Then::nothing},
        {"a newer queue writes the file", Then::newer_queue_opens},
        {"nobody writes the file", Then::newer_queue_opens_and_goes},
    };
    for (const auto& [name, then] : cases) {
        SCOPED_TRACE(name);
        // A file of its own: the saving threads of the queues before may still be ending.
        queue_file = dir / ("queue-" + std::to_string(static_cast<int>(then)) + ".json");
        const auto first = open(queue_file, false);
        first->enqueue_items({photo("a.jpg", 10)}, {false});
        first->close();
        std::shared_ptr<UploadQueue> newer;
        if (then != Then::nothing) newer = open(queue_file, false);
        if (then == Then::newer_queue_opens_and_goes) {
            newer->close();
            newer.reset();
            queue.reset();
        }

        EXPECT_TRUE(first->finish_add({photo("b.jpg", 20), photo("c.jpg", 30)}, {false, true}).ok());

        std::vector<std::pair<std::string, ItemStatus>> saved;
        for (const Item& item : saved_queue_items(queue_file)) saved.emplace_back(item.name, item.status);
        const std::vector<std::pair<std::string, ItemStatus>> expected = {
            {"a.jpg", ItemStatus::queued}, {"b.jpg", ItemStatus::queued}, {"c.jpg", ItemStatus::skipped}};
        EXPECT_EQ(saved, expected);
        if (newer) {
            EXPECT_EQ(newer->queue_items().size(), 3u) << "the queue that writes the file has them";
        }
        // Whatever saving thread the add started has written it once the queue that owns the file is
        // closed and gone: opening the file again finds the same.
        if (newer) newer->close();
        newer.reset();
        std::vector<std::pair<std::string, ItemStatus>> reopened;
        for (const Item& item : open(queue_file, false)->queue_items())
            reopened.emplace_back(item.name, item.status);
        EXPECT_EQ(reopened, expected);
        queue->close();
        queue.reset();
    }
}

// Such an add that reaches neither the journal nor a save of the file fails with the reason: no window
// hears of a closed queue's save error, and the next opening would not find the files.
TEST_F(UploadQueueSavingTest, AnAddThatOutlivesItsQueueAndCannotBeWrittenFails) {
    enum class Fault { disk_refuses, file_unreadable };
    struct Case {
        const char* name;
        Fault fault;
        bool queue_gone;  // nobody writes the file: it is opened again for the add
    };
    const Case cases[] = {
        {"the closed queue writes the file, the disk refuses", Fault::disk_refuses, false},
        {"nobody writes the file, the disk refuses", Fault::disk_refuses, true},
        {"the closed queue could not read its file", Fault::file_unreadable, false},
        {"nobody writes the file, which cannot be read", Fault::file_unreadable, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        queue_file = dir / ("queue-" + std::to_string(n++) + ".json");
        // A loop: opening it fails, and not as missing.
        if (c.fault == Fault::file_unreadable) fs::create_symlink(queue_file, queue_file);
        const auto first = open(queue_file, false);
        first->enqueue_items({photo("a.jpg", 10)}, {false});
        // The file takes a.jpg in: the journal can make way for a folder below.
        QueueTestHook::fold(*first);
        first->close();
        QueueTestHook::save_pending(*first);
        if (c.queue_gone) {
            open(queue_file, false)->close();
            queue.reset();
        }
        if (c.fault == Fault::disk_refuses) {
            // Folders where the journal and the temporary file must go fail every write, even for root.
            const fs::path journal = QueueJournal::path_for(queue_file);
            fs::remove(journal);
            fs::create_directory(journal);
            fs::create_directory(queue_temp_path(queue_file));
        }

        const auto added = first->finish_add({photo("b.jpg", 20)}, {false});

        ASSERT_FALSE(added.ok());
        const std::string reason =
            c.fault == Fault::disk_refuses
                ? "Is a directory"
                : "could not read " + queue_file.filename().string() + ": Too many levels of symbolic links";
        EXPECT_EQ(added.error().text(), reason);
        if (c.fault == Fault::disk_refuses) {
            QueueTestHook::save_pending(*first);
            std::vector<std::string> names;
            for (const Item& item : saved_queue_items(queue_file)) names.push_back(item.name);
            EXPECT_EQ(names, std::vector<std::string>{"a.jpg"});
        }
        if (queue) queue->close();
        queue.reset();
    }
}

}  // namespace
}  // namespace lro::test

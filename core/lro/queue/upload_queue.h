#pragma once
// The upload queue of one signed-in user: its items, kept in the user's queue file; a dispatcher that
// starts uploads in queue order while fewer than the allowed number run; and one listener that hears of
// every change as a snapshot.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lro/api/api_client.h"
#include "lro/queue/fold_record.h"
#include "lro/queue/item_store.h"
#include "lro/queue/queue_journal.h"
#include "lro/runtime/runtime.h"
#include "lro/upload/digest_cache.h"
#include "lro/upload/item.h"
#include "lro/upload/upload_config.h"
#include "lro/upload/upload_control.h"
#include "lro/upload/upload_file.h"
#include "lro/util/result.h"

namespace lro {

// The window lists at most this many items, the first in shown order.
inline constexpr std::size_t kShownQueueRows = 250;

// What the listener receives of the queue: counts and flags, and only the first rows the window shows.
struct QueueSnapshot : QueueCounts {
    // Increases with every snapshot taken. Snapshots taken on different threads can reach the listener
    // out of order: one with a lower seq than a snapshot already shown is older and can be dropped.
    std::uint64_t seq = 0;
    // The first kShownQueueRows items in shown order; shown_count() tells how many there are in all.
    std::vector<Item> rows;
    unsigned concurrency = 0;
    std::uint64_t limit = 0;
    bool paused = false;
    bool signed_out = false;
    // Why the last save of the queue file failed (or why the file may not be saved over); empty when
    // it succeeded. Every later change saves again.
    std::string save_error;
};

// What an append did with the items it was given.
struct Appended {
    std::uint64_t added = 0;     // appended as queued
    std::uint64_t known = 0;     // appended as skipped: the service has them
    std::uint64_t in_queue = 0;  // left out: the queue holds that file for that event already
    bool operator==(const Appended&) const = default;
};

// Called on the thread that made the change, holding no lock of the queue.
using QueueListener = std::function<void(const QueueSnapshot&)>;

class UploadQueue : public std::enable_shared_from_this<UploadQueue> {
  public:
    static constexpr unsigned kMaxConcurrency = 8;
    static constexpr std::chrono::milliseconds kProgressInterval{160};

    // Reads the items from the file (uploading ones become queued) and makes this queue the only writer
    // of that file. The caller then starts the dispatcher with start_dispatcher.
    // config is fixed for the queue's life; tests shorten its back-off.
    static std::shared_ptr<UploadQueue> open_queue(Runtime& runtime, ApiClient client,
                                                   std::optional<std::filesystem::path> file,
                                                   QueueListener listener, UploadConfig config = {});

    // Runs the dispatcher on a thread of its own until the queue is closed or the runtime stops.
    void start_dispatcher();

    QueueSnapshot snapshot_queue() const;
    // Every item, in queue order: a copy of the whole queue, for the few callers that need it.
    std::vector<Item> queue_items() const;

    // Appends items (built as queued); an item whose flag is true is already on the service and is
    // skipped. Surplus items or flags are dropped, and so is an item whose file the queue holds for its
    // event (holds_file), whatever add appended it meanwhile. On disk (flushed) before it returns. Every
    // change is a line of the journal when it is made; the queue file is rewritten by the saving thread
    // once the journal has grown past a share of it, and on Clear. Refused, changing nothing, when the
    // ids left below kMaxStoredItemId are fewer than the items (finish_add tells it as
    // ApiError::queue_ids_used_up).
    Appended enqueue_items(std::vector<Item> items, const std::vector<bool>& known);
    // The same for the items of an add begun while the queue was open. Should the queue have been closed
    // since (its session's sign-in was lost), they still reach the file, as the outcome of a transfer
    // under way does: through this queue while it writes the file, else through the newer queue opened
    // on it, else through the file opened again for them. An error, with the save error as its text,
    // when a closed queue got them into neither its journal nor a save of the file: nothing holds them
    // for the next opening; ApiError::queue_ids_used_up when the queue refused them.
    Result<Appended> finish_add(std::vector<Item> items, const std::vector<bool>& known);
    void retry_failed();
    void clear_finished();
    void pause_queue();
    void resume_queue();
    // The sign-in was found lost outside an upload (the check of added files): signed out and paused,
    // running uploads stop at their next check point.
    void mark_signed_out();
    void remove_item(std::uint64_t id);
    // The limit of the queue as a whole, shared evenly by the uploads running at the moment.
    void set_speed_limit(std::uint64_t bytes_per_second);
    void set_concurrency(unsigned n);

    // Pauses the queue for good: its dispatcher ends and running uploads stop at their next check point.
    // What is staged for the journal is written and flushed; the queue file is rewritten only when the
    // journal wants a fold anyway, or cannot hold what changed. Its commands no longer write
    // the file; what its running uploads achieve before they stop (done, a new upload address) still does,
    // until a newer queue is opened on the same file.
    void close();

    // Reported by a running upload. Progress is kept in memory and journaled at most every
    // config().journal_progress_every per item: the service's offset is the truth when an upload resumes.
    void on_progress(std::uint64_t id, std::uint64_t sent);
    void on_upload_url(std::uint64_t id, const std::string& url);

    // Set aside when the file could not be read at opening.
    const std::optional<std::filesystem::path>& set_aside_file() const { return set_aside_; }
    const UploadConfig& config() const { return config_; }
    // Whether a digest computed ahead of the file's upload is kept (for tests of the hashing ahead).
    bool has_digest_ahead(const std::string& path) const { return digests_.contains(path); }
    // Whether an upload waits for its file's digest, still being computed ahead (for tests).
    bool has_upload_waiting_for_digest() const { return digests_.waiting() > 0; }
    const ApiClient& client() const { return client_; }
    // The limit each running upload keeps to now and the one its PATCHes are sized for (for tests of
    // how the limit is shared).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> running_limits() const;

  private:
    friend struct QueueTestHook;

    using Entry = ItemStore::Entry;

    UploadQueue(Runtime& runtime, ApiClient client, std::optional<std::filesystem::path> file,
                QueueListener listener, UploadConfig config);

    // Under the file's save lock: makes this queue the writer of its file and takes in its items.
    void take_file_locked();
    // Appends an add's items (counted in appended) and, when journal is true, stages its line; true
    // when it was staged or nothing was appended. refused is set, and nothing appended, when the ids
    // left are too few.
    bool insert_added(std::vector<Item> items, const std::vector<bool>& known, bool journal,
                      Appended& appended, bool& refused);
    // A file for an event; files compare as paths, component by component ("a//b.jpg" is "a/b.jpg").
    using EventFile = std::pair<std::string, std::filesystem::path>;
    // Under items_mutex_: the files of the first n items that the queue holds for their event.
    std::set<EventFile> held_files(const std::vector<Item>& items, std::size_t n) const;
    Result<Appended> enqueue_after_close(std::vector<Item> items, const std::vector<bool>& known);
    // enqueue_items, telling a refused add.
    Result<Appended> add_items(std::vector<Item> items, const std::vector<bool>& known);

    void dispatch_uploads();
    void notify_listener(bool force,
                         std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // Stops new uploads and pauses the running ones: a pause, a lost sign-in or the queue's close.
    enum class Halt { pause, sign_out, close };
    void halt(Halt how);
    // Stops new uploads and asks the running ones to pause; signed out too when the sign-in was lost.
    void stop_uploads(bool signed_out);
    // Under items_mutex_: the item after its upload ended, not removed: done, failed or queued again.
    void apply_outcome(Entry& entry, const UploadResult& result);
    // Under items_mutex_: lets change edit the item, which is then to be folded.
    template <class Change>
    void change_item(Entry& entry, Change change);
    // Under items_mutex_: erases every item with the id; whether there was one.
    bool erase_item(std::uint64_t id);

    // Whether this queue's changes go to its journal now (it may write its file); called before the
    // change, so its line can be staged under the item lock.
    bool journals(bool transfer_outcome) const;
    // After a change staged its line (staged) or could not: writes the staged lines, flushed when asked.
    // A change the journal could not take is folded into the file now, on this thread; a journal grown
    // past its share of the file asks the saving thread for a fold. True when the save error changed.
    bool write_journal(bool staged, bool flush, bool transfer_outcome);
    // Asks the saving thread for a fold of the present state, coalesced with other requests.
    void request_save(bool transfer_outcome);
    // Writes the present state if nothing at least as new was written since generation; true when that
    // changed the save error.
    bool save_through(std::uint64_t generation);
    // The same, under the file's save lock.
    bool save_through_locked(std::uint64_t generation);
    // Asks the saving thread to write what is pending without waiting for the interval.
    void save_pending_now();
    // Saves the present state on the calling thread; true when that changed the save error.
    bool save_here(bool transfer_outcome);
    // Writes what is pending on the calling thread.
    void save_pending_here();
    // The saving thread: writes what changed, at most once per kSaveInterval unless asked for at once.
    void save_loop();
    // How far a fold has written the items, which it reads a piece at a time.
    struct FoldCursor {
        std::uint64_t next_pos = 0;
        JournalMark journal_mark;  // how far the journal reached when the fold began
        std::uint64_t bytes = 0;   // written so far
        bool started = false;
        bool done = false;
        bool bad_text = false;  // a path is not valid UTF-8: nothing may be written
    };
    // Appends the file's next bytes, a bounded number of items' records; nothing once all are there.
    // False when a path is not valid UTF-8.
    bool fold_piece(FoldCursor& cursor, std::string& out);
    // Writes the items to the file through the configured writer, or in pieces when none is set.
    Status write_fold(FoldCursor& cursor);

    // Uploads the item, then on the same thread each next queued item while one is there to take.
    void upload_item(Item item, std::shared_ptr<UploadControl> control);
    // Applies the outcome of one upload; false when it must not be applied (shutdown).
    bool finish_item(const Item& item, const std::shared_ptr<UploadControl>& control,
                     const UploadResult& result);
    // Marks the first queued item uploading and registers its control when fewer than concurrency
    // run; false when none was taken.
    bool take_next(Item& copy, std::shared_ptr<UploadControl>& control);
    // Starts the first queued item when fewer than concurrency run; false when none was started.
    bool start_next();
    // Gives every running upload its share of the queue's limit; under running_mutex_.
    void share_limit();
    // Whether this queue may write its file now; a closed one only for the outcome of a transfer.
    bool owns_file(bool transfer_outcome) const;
    // Hashes the files that start next while others upload, on as many threads as uploads may run
    // (at most one per core).
    void hash_ahead();
    void hash_ahead_loop();
    // The next queued file that no hashing thread took yet (marked as taken); empty when none.
    std::string take_file_to_hash(std::uint64_t& id);

    Runtime& runtime_;
    ApiClient client_;
    std::optional<std::filesystem::path> file_;
    // Every change since the file was last written, and the record that ties it to the file; present
    // when file_ is.
    std::unique_ptr<QueueJournal> journal_;
    std::unique_ptr<FoldRecord> fold_record_;
    QueueListener listener_;
    UploadConfig config_;

    mutable std::mutex items_mutex_;
    ItemStore items_;
    mutable std::uint64_t snapshot_seq_ = 0;  // under items_mutex_
    std::atomic<std::uint64_t> next_id_{1};
    // Under items_mutex_: something changed since the file was last written (progress too, which the
    // journal holds only now and then).
    bool unfolded_ = false;
    // Under items_mutex_: items whose sent bytes changed since the file or a line last held them; the
    // close writes their lines.
    std::set<std::uint64_t> progress_unjournaled_;
    // The size of the queue file as last written or read: the journal is folded at a quarter of it.
    std::atomic<std::uint64_t> file_bytes_{0};
    std::atomic<unsigned> concurrency_{3};
    std::atomic<std::uint64_t> limit_{0};

    // Lock order: items_mutex_ before running_mutex_, never the other way round.
    mutable std::mutex running_mutex_;
    std::map<std::uint64_t, std::shared_ptr<UploadControl>> running_;

    std::mutex emit_mutex_;
    std::chrono::steady_clock::time_point last_emit_;

    WakeNotifier wake_;
    std::atomic<bool> paused_{false};
    std::atomic<bool> signed_out_{false};
    std::atomic<bool> closed_{false};
    DigestCache digests_;
    std::set<std::uint64_t> hash_taken_;  // under items_mutex_: queued items a hashing thread took
    std::mutex hash_mutex_;
    unsigned hash_threads_ = 0;  // under hash_mutex_
    bool hash_more_ = false;     // under hash_mutex_: files may have come since the threads looked
    std::optional<std::filesystem::path> set_aside_;
    // The file could not be read at opening: it stays as it is and this queue never saves over it.
    bool file_unreadable_ = false;
    std::string save_error_;  // under items_mutex_

    // Folding. Every fold asked for takes a new generation; a fold writes all changes made before it.
    static constexpr std::chrono::seconds kSaveInterval{1};
    std::mutex save_mutex_;
    std::condition_variable_any save_cv_;
    std::uint64_t save_wanted_ = 0;   // under save_mutex_: the newest generation
    std::uint64_t save_now_ = 0;      // under save_mutex_: the newest generation wanted at once
    std::uint64_t save_written_ = 0;  // under save_mutex_: the newest generation saved (or failed)
    bool saver_running_ = false;      // under save_mutex_
    std::chrono::steady_clock::time_point last_save_;  // under save_mutex_
};

// The queue's limit in bytes per second for a setting in kbit/s: kbit/s * 1000 / 8, at least 1; 0 = none.
std::uint64_t queue_limit(std::uint64_t total_kbps);

}  // namespace lro

#pragma once
// The upload queue of one signed-in user: its items, kept in the user's queue file; a dispatcher that
// starts uploads in queue order while fewer than the allowed number run; and one listener that hears of
// every change as a snapshot.

#include <atomic>
#include <chrono>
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

#include "api/api_client.h"
#include "queue/item.h"
#include "runtime/runtime.h"
#include "upload/digest_cache.h"

namespace lro {

// A copy of the queue as the listener receives it.
struct QueueSnapshot {
    // Increases with every snapshot taken. Snapshots taken on different threads can reach the listener
    // out of order: one with a lower seq than a snapshot already shown is older and can be dropped.
    std::uint64_t seq = 0;
    std::vector<Item> items;
    unsigned queued_count = 0;
    unsigned uploading_count = 0;
    unsigned done_count = 0;
    unsigned skipped_count = 0;
    unsigned failed_count = 0;
    std::uint64_t total_bytes = 0;  // sizes of the items that are not skipped
    std::uint64_t done_bytes = 0;   // size of done items, sent of the others (skipped left out)
    unsigned concurrency = 0;
    std::uint64_t limit = 0;
    bool paused = false;
    bool signed_out = false;
    // Why the last save of the queue file failed (or why the file may not be saved over); empty when
    // it succeeded. Every later change saves again.
    std::string save_error;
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

    // Runs dispatch_uploads on a thread of its own until the queue is closed or the runtime stops.
    void start_dispatcher();
    // The dispatcher loop itself.
    void dispatch_uploads();

    QueueSnapshot snapshot_queue() const;
    void notify_listener(bool force);
    void persist_queue();

    // Appends items (built as queued); an item whose flag is true is already on the service and is
    // skipped. Surplus items or flags are dropped.
    void enqueue_items(std::vector<Item> items, const std::vector<bool>& known);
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
    // Its commands no longer write the file; what its running uploads achieve before they stop (done,
    // a new upload address) still does, until a newer queue is opened on the same file.
    void close();

    // Reported by a running upload.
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
    UploadQueue(Runtime& runtime, ApiClient client, std::optional<std::filesystem::path> file,
                QueueListener listener, UploadConfig config);

    void upload_item(Item item, std::shared_ptr<UploadControl> control);
    // Starts the first queued item when fewer than concurrency run; false when none was started.
    bool start_next();
    // Gives every running upload its share of the queue's limit; under running_mutex_.
    void share_limit();
    // Whether this queue may write its file now; a closed one only for the outcome of a transfer.
    bool owns_file(bool transfer_outcome) const;
    // Saves the items; true when that changed the save error.
    bool save_items(bool transfer_outcome);
    // Hashes the files that start next while others upload, on as many threads as uploads may run
    // (at most one per core).
    void hash_ahead();
    void hash_ahead_loop();
    // The next queued file that no hashing thread took yet (marked as taken); empty when none.
    std::string take_file_to_hash(std::uint64_t& id);

    Runtime& runtime_;
    ApiClient client_;
    std::optional<std::filesystem::path> file_;
    QueueListener listener_;
    UploadConfig config_;

    mutable std::mutex items_mutex_;
    std::vector<Item> items_;
    mutable std::uint64_t snapshot_seq_ = 0;  // under items_mutex_
    std::atomic<std::uint64_t> next_id_{1};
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
};

// The queue's limit in bytes per second for a setting in kbit/s: kbit/s * 1000 / 8, at least 1; 0 = none.
std::uint64_t queue_limit(std::uint64_t total_kbps);

}  // namespace lro

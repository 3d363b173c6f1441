#pragma once
// The records shared by the upload queue, its file and the upload of one file.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lro/upload/file_hasher.h"
#include "lro/util/atomic_file.h"

namespace lro {

enum class ItemStatus { queued, uploading, done, skipped, failed };

// What kind of failure an item's error was. Kept beside the text, because a service's own message may
// read like a network problem and must not be retried as one.
enum class ItemErrorKind : std::uint8_t { network, other };

// "queued", "uploading", "done", "skipped", "failed".
std::string_view item_status_word(ItemStatus s);
std::optional<ItemStatus> item_status_from_word(std::string_view word);
// "network", "other".
std::string_view item_error_kind_word(ItemErrorKind k);
std::optional<ItemErrorKind> item_error_kind_from_word(std::string_view word);

// The longest error text an item keeps, in bytes: a service may answer with megabytes of detail, and
// every byte of it would be written to the queue file at each save.
inline constexpr std::size_t kMaxItemErrorBytes = 1000;

// The text as an item stores it: valid UTF-8 (the queue file holds nothing else), cut at a character
// boundary to at most kMaxItemErrorBytes, the cut marked with "…".
std::string item_error_text(std::string_view text);

// The highest id a queue file or journal may hold. New ids count up from the highest one held, so ids
// held far below 2^64 - 1 keep the count from wrapping onto ids in use: 2^63 adds would be needed. An id
// above it was not given out by a queue.
inline constexpr std::uint64_t kMaxStoredItemId = (std::uint64_t{1} << 63) - 1;

// One queued file.
struct Item {
    std::uint64_t id = 0;
    std::string path;  // full path of the local file (bytes as the file system gives them)
    std::string name;  // the name shown to the user
    std::uint64_t size = 0;
    std::string event;  // the event's slug
    ItemStatus status = ItemStatus::queued;
    // The kind of error; none for an item whose file was written before kinds were kept, whose text
    // then tells. Kept here, where it takes no room of its own.
    std::optional<ItemErrorKind> error_kind;
    std::uint64_t sent = 0;
    std::optional<std::string> error;
    std::optional<std::string> final_name;
    std::optional<std::string> url;
    bool operator==(const Item&) const = default;
};

// Whether a failed item failed for a network problem, which trying again later may cure.
bool failed_by_network(const Item& item);

// The fixed settings of every upload.
struct UploadConfig {
    std::uint64_t chunk_bytes = 8 * 1024 * 1024;
    std::uint64_t retry_base_ms = 1000;
    std::uint32_t max_retries = 8;
    // How the queue file is saved: unset, it is written in pieces as write_file_atomically_pieces does;
    // a writer set here (a test that stalls the disk) takes the whole text at once.
    FileWriter write_file{};
    // How the journal is replaced by its lines left after a fold, or removed when none are left: unset,
    // as QueueJournal::replace_file does; a test puts a failing one in place.
    FileWriter replace_journal{};
    FileHasher hash_file = file_sha256_hex_until;  // how a file's digest is computed
    // The queue file takes its journal in once the journal passes a quarter of the file and this many
    // bytes: a short queue is not rewritten for every few changes.
    std::uint64_t fold_floor_bytes = 64 * 1024;
    // How often a running upload's sent bytes go to the journal.
    std::chrono::milliseconds journal_progress_every{30'000};
};

// The link between the queue and one running upload.
struct UploadControl {
    enum : std::uint8_t { run = 0, pause = 1, cancel = 2 };
    std::atomic<std::uint64_t> limit{0};  // bytes per second; 0 = none
    // The least share of the limit this upload can get while it runs (as many uploads as may run):
    // PATCHes are sized for it, so one still ends in time after more uploads start. 0 = none.
    std::atomic<std::uint64_t> patch_limit{0};
    std::atomic<std::uint8_t> state{run};
};

// Where one running upload reports back to its queue.
class QueueProgress {
  public:
    virtual ~QueueProgress() = default;
    virtual void on_progress(std::uint64_t sent) = 0;
    virtual void on_upload_url(const std::string& url) = 0;
};

}  // namespace lro

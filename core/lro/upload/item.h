#pragma once
// One queued file: the record the queue and its file keep, and that the upload of one file works on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Whether an item of this status holds its file for its event, so that adding the file again to that
// event adds nothing: queued, uploading or done.
bool holds_file(ItemStatus status);

}  // namespace lro

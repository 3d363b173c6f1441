#pragma once
// The queue file: one compact JSON array of items, written whole to a sibling "tmp" file, flushed and
// renamed over the target, so a crash leaves either the old or the new file.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lro/upload/item.h"
#include "lro/util/atomic_file.h"
#include "lro/util/content_hash.h"

namespace lro {

// The exact bytes of the file for these items; nullopt when a path is not valid UTF-8 (nothing may
// then be written).
std::optional<std::string> serialize_queue(const std::vector<Item>& items);
// Appends the record of one item as serialize_queue writes it; false when a text is not valid UTF-8
// (out then holds a partial record).
bool append_queue_record(std::string& out, const Item& item);

// Parses the file's content; nullopt when any record is bad (the whole file is then discarded), an id
// above kMaxStoredItemId included.
std::optional<std::vector<Item>> parse_queue(std::string_view content);
// Receives each item as it is read; it may move the item away.
using ItemSink = std::function<void(Item&)>;
// The same, each item handed to take in file order as soon as its record is read: nothing holds the
// whole list. False when any record is bad; the items taken until then are then to be dropped.
bool parse_queue_each(std::string_view content, const ItemSink& take);
// The next bytes of a text that comes in pieces; empty at its end.
using TextPieces = std::function<std::string_view()>;
// The same for a text read a piece at a time: only a piece is held at once.
bool parse_queue_pieces(const TextPieces& next_piece, const ItemSink& take);

// Renames a bad file to "<name>.unreadable-<UTC time>[-n]" beside it, never over another file; on
// failure, why.
std::variant<std::filesystem::path, std::string> set_aside(const std::filesystem::path& file);

// The sibling temporary file: the extension replaced by "tmp", or ".tmp" appended.
std::filesystem::path queue_temp_path(const std::filesystem::path& file);

struct QueueFileRead {
    std::vector<Item> items;
    // Set when the file was read but is not a valid queue, and was renamed to this path so that the
    // empty queue that replaces it does not destroy it.
    std::optional<std::filesystem::path> set_aside;
    // Set when the file is there but could not be read (refused, not a regular file, a failing disk...)
    // or a bad one could not be set aside: it is left in place, and nothing may be saved over it. The
    // reason, for the user.
    std::optional<std::string> error;
    // The hash of the file's bytes when it was read whole as a queue; none when it is missing.
    std::optional<ContentHash> content;
};

// Reads the file; a missing file gives an empty list, a bad one is set aside and gives an empty list,
// one that cannot be read gives an empty list and the error.
QueueFileRead read_queue_file(const std::filesystem::path& file);
// The same, the items handed to take as they are read rather than kept in the result. When the result
// has an error or a set-aside file, the items taken (if any) are not the queue's: drop them.
QueueFileRead read_queue_file(const std::filesystem::path& file, const ItemSink& take);

}  // namespace lro

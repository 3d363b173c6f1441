#pragma once
// The items a queue opened on a queue file now would start from: the file, then its journal. This is
// what a killed program leaves on disk, without waiting for the queue's saving thread.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "lro/queue/fold_record.h"
#include "lro/queue/queue_file.h"
#include "lro/queue/queue_file_owner.h"
#include "lro/queue/queue_journal.h"

namespace lro::test {

// The same at this very moment, whatever a save is doing: what a program killed now would leave.
inline std::vector<Item> queue_items_on_disk(const std::filesystem::path& queue_file) {
    std::ifstream in(queue_file, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // A missing file is the hash of nothing.
    ContentHash content;
    content.add(text);
    auto items = parse_queue(text).value_or(std::vector<Item>{});
    QueueJournal(queue_file).load_into(items, FoldRecord(queue_file).read_for(content));
    return items;
}

inline std::vector<Item> saved_queue_items(const std::filesystem::path& queue_file) {
    // Between a save's new file and the drop of the journal's lines it took in, the two do not match.
    const auto save_lock = QueueFileOwner::save_lock(queue_file);
    std::lock_guard lock(*save_lock);
    return queue_items_on_disk(queue_file);
}

}  // namespace lro::test

#pragma once
// The items a queue opened on a queue file now would start from: the file, then its journal. This is
// what a killed program leaves on disk, without waiting for the queue's saving thread.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "lro/queue/queue_file.h"
#include "lro/queue/queue_file_owner.h"
#include "lro/queue/queue_journal.h"

namespace lro::test {

inline std::vector<Item> saved_queue_items(const std::filesystem::path& queue_file) {
    // Between a save's new file and the drop of the journal's lines it took in, the two do not match.
    const auto save_lock = QueueFileOwner::save_lock(queue_file);
    std::lock_guard lock(*save_lock);
    std::ifstream in(queue_file, std::ios::binary);
    auto items =
        parse_queue(std::string(std::istreambuf_iterator<char>(in), {})).value_or(std::vector<Item>{});
    QueueJournal(queue_file).load_into(items);
    return items;
}

}  // namespace lro::test

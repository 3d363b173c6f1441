#pragma once
// Upload addresses that came since the queue file was last written, one line each in a file beside it
// ("<queue file>.addresses"). A new upload's address must be on disk before bytes go to it; appending
// one line costs the same whatever the queue's length, where a save of the queue file rewrites every
// item. The next save of the queue file takes the addresses in and drops their lines, and a queue opened
// on the file applies the lines still there. Like the queue file's saves between two flushes, nothing
// here is flushed explicitly: a killed program loses none of it, the system writes it to the disk.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "api/result.h"
#include "queue/item.h"

namespace lro {

class AddressJournal {
  public:
    static std::filesystem::path path_for(const std::filesystem::path& queue_file);
    explicit AddressJournal(const std::filesystem::path& queue_file);

    // Applies the lines an earlier run left to the items read from the queue file: an address is taken
    // by the item with the same id, path and size that is not finished, the later line winning.
    // A missing, unreadable or oversized journal, and lines cut short by a crash, give nothing.
    void load_into(std::vector<Item>& items);
    // Appends the item's address. On failure the caller saves the whole queue file instead.
    Status append(const Item& item);
    // How far the journal reaches now: a save of the queue file made of the items as they are now holds
    // every address before this mark.
    std::uint64_t mark() const;
    // After a save that began at mark: drops the lines before it (the journal is removed once empty).
    void drop_through(std::uint64_t mark);
    // The queue file was set aside as unreadable: the addresses of its items mean nothing any more.
    void discard();

  private:
    // Rewrites the file from lines_; under file_mutex_.
    void rewrite();

    std::filesystem::path path_;
    // Held while the file is written. A disk that stalls holds up the next append and drop, never a
    // caller of mark(), which the queue asks under the lock its snapshots take.
    std::mutex file_mutex_;
    mutable std::mutex state_mutex_;  // lines_ and out_of_step_; taken after file_mutex_
    std::string lines_;               // the journal's lines since the last drop, as the file holds them
    // The file does not hold exactly lines_ (an append failed, or a line was cut short): appends are
    // refused until the next drop rewrites it.
    bool out_of_step_ = false;
};

}  // namespace lro

#pragma once
// Changes to the queue that came since the queue file was last written, one line each in a file beside it
// ("<queue file>.journal"): a new upload's address, the items of an add, the added items removed since.
// A new upload's address must be on disk before bytes go to it, and added files before the add is told;
// appending one line costs the same whatever the queue's length, where a save of the queue file rewrites
// every item. The next save of the queue file takes the changes in and drops their lines, and a queue
// opened on the file applies the lines still there. A killed program loses none of it: the system writes
// it to the disk; an add's line is also flushed, as the queue file's saves are.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "api/result.h"
#include "queue/item.h"

namespace lro {

class QueueJournal {
  public:
    static std::filesystem::path path_for(const std::filesystem::path& queue_file);
    explicit QueueJournal(const std::filesystem::path& queue_file);

    // Applies the lines an earlier run left to the items read from the queue file, in order: an add's
    // items that the file does not hold are appended; an address is taken by the item with the same id,
    // path and size that is not finished, the later line winning; added items removed since are taken
    // out again. A missing, unreadable or oversized journal, and lines cut short by a crash, give
    // nothing; a line naming an id above kMaxStoredItemId is skipped as any bad line is. Returns the highest
    // id the journal gave out (0 when none), which the queue must not give out again while the journal may
    // still name it.
    std::uint64_t load_into(std::vector<Item>& items);
    // Appends the item's address. On failure the caller saves the whole queue file instead.
    Status append(const Item& item);

    // An add, in two steps. begin_add is called under the lock that orders the queue's changes, before
    // any of the added items can be removed; removals are journaled from then on (see wants_removals).
    void begin_add();
    // Appends the add's line, the items' records as the queue file holds them ("[...]"), and flushes it.
    // Ends the add begun, on failure too; on failure the caller saves the whole queue file instead.
    Status append_added(const std::string& records);
    // Whether removed items must be journaled: an add is under way or the journal holds one, and a save
    // of the queue file that crashed before dropping that line would otherwise bring them back.
    bool wants_removals() const;
    // Appends the ids of items removed since wants_removals() held. Called by a save before it writes
    // the queue file.
    Status append_removed(const std::vector<std::uint64_t>& ids);

    // How far the journal reaches now: a save of the queue file made of the items as they are now holds
    // every change before this mark.
    std::uint64_t mark() const;
    // After a save that began at mark: drops the lines before it (the journal is removed once empty).
    void drop_through(std::uint64_t mark);
    // The queue file was set aside as unreadable: the changes to its items mean nothing to the new
    // queue. The journal goes aside too (removed when it cannot).
    void set_aside_file();

  private:
    // Appends one line; flushed when asked. Under file_mutex_.
    Status append_line(const std::string& line, bool flush);
    // Rewrites the file from lines_; under file_mutex_.
    void rewrite();

    std::filesystem::path path_;
    // Held while the file is written. A disk that stalls holds up the next append and drop, never a
    // caller of mark() or wants_removals(), which the queue asks under the lock its snapshots take.
    std::mutex file_mutex_;
    mutable std::mutex state_mutex_;       // the members below; taken after file_mutex_
    std::string lines_;                    // the journal's lines since the last drop, as the file holds them
    std::vector<std::uint64_t> add_ends_;  // where each add's line in lines_ ends
    unsigned adds_begun_ = 0;              // adds begun whose line is not appended yet
    // The file does not hold exactly lines_ (an append failed, or a line was cut short): appends are
    // refused until the next drop rewrites it.
    bool out_of_step_ = false;
    // A journal that could be neither read nor moved aside at opening: never written over.
    bool hands_off_ = false;
};

}  // namespace lro

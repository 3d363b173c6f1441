#pragma once
// Every change to the queue since the queue file was last written, one line each in a file beside it
// ("<queue file>.journal"): the items of an add ("[...]", the records as the file holds them), the whole
// record of each changed item ("{"changed":[...]}", taking the place of the item with its id) and the ids
// of removed items ("{"removed":[...]}"). Appending a line costs the same whatever the queue's length,
// where a write of the queue file rewrites every item; the file is rewritten ("folded") only once the
// journal has grown past a share of it. The next fold takes the changes in and drops their lines, and a
// queue opened on the file applies the lines still there; applying a line to a file that already holds
// its change changes nothing, so a fold stopped between writing the file and dropping the lines loses
// nothing.
//
// What survives what: a killed program loses no line that was written (the system writes it to the disk
// later); an add's line is also flushed to the disk before the add is told, so the files the user added
// survive a power cut too. Other lines (new upload addresses, statuses, errors, progress, removals) may
// be lost to a power cut: a photo whose address was lost is sent again from its start, the service's
// offset is the truth about bytes sent, and a done upload is found finished when its address is asked
// again.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "lro/upload/item.h"
#include "lro/util/result.h"

namespace lro {

class QueueJournal {
  public:
    static std::filesystem::path path_for(const std::filesystem::path& queue_file);
    explicit QueueJournal(const std::filesystem::path& queue_file);

    // Applies the lines an earlier run left to the items read from the queue file, in order: an add's
    // items that the file does not hold are appended; a changed record takes the place of the first item
    // with its id; removed items are taken out. Lines of earlier versions (an upload address alone) are
    // applied too. A missing, unreadable or oversized journal, and lines cut short by a crash, give
    // nothing; a line naming an id above kMaxStoredItemId is skipped as any bad line is. Returns the
    // highest id the journal names (0 when none), which the queue must not give out again while the
    // journal may still name it.
    std::uint64_t load_into(std::vector<Item>& items);
    // Whether load_into can change anything: false when neither the journal nor an earlier version's
    // addresses file is there with a byte in it. Lets a queue file its items before the lines are read.
    bool may_hold_lines() const;

    // Lines are staged under the lock that orders the queue's changes, so the journal holds them in the
    // order the changes were made, and written by write_staged once that lock is let go (a stalled disk
    // must not hold up the queue's snapshots). Each returns false when the journal cannot take the line
    // (it waits for a fold, is full, could not be read, or a text is not UTF-8): the caller folds the
    // file instead, which holds the change.
    //
    // An add: its items' records as the queue file holds them, "[...]".
    bool stage_added(const std::string& records);
    // The whole records of changed items.
    bool stage_changed(const std::vector<const Item*>& items);
    bool stage_removed(const std::vector<std::uint64_t>& ids);
    // Appends what was staged, by whichever thread comes first, flushed to the disk when asked (threads
    // that ask at once share one flush, and a flush holds up no other thread's append). An error when
    // anything staged is not in the file (this call's lines or an earlier one's): the caller folds.
    Status write_staged(bool flush);

    // Whether the journal has grown enough that the queue file should take it in: past a quarter of the
    // file's size (and past floor), near its bound, or out of step with its lines.
    bool wants_fold(std::uint64_t file_bytes, std::uint64_t floor) const;

    // How far the journal reaches now: a fold made of the items as they are now holds every change
    // before this mark.
    std::uint64_t mark() const;
    // After a fold that began at mark: drops the lines before it (the journal is removed once empty).
    void drop_through(std::uint64_t mark);
    // The queue file was set aside as unreadable: the changes to its items mean nothing to the new
    // queue. The journal goes aside too (removed when it cannot).
    void set_aside_file();

  private:
    bool stage(std::string line);
    // Rewrites the file from lines_; under file_mutex_.
    void rewrite();

    std::filesystem::path path_;
    // Held while the file is written. A disk that stalls holds up the next write and drop, never a
    // caller of stage or mark(), which the queue calls under the lock its snapshots take.
    std::mutex file_mutex_;
    // Held while the file is flushed, and by whatever replaces or removes it (after file_mutex_), so a
    // flush never recreates a file just removed.
    std::mutex flush_mutex_;
    mutable std::mutex state_mutex_;  // the members below; taken after file_mutex_ and flush_mutex_
    std::string lines_;               // the journal's lines since the last drop, staged ones included
    std::uint64_t written_ = 0;       // how much of lines_ the file holds
    std::uint64_t flushed_ = 0;       // how much of lines_ is flushed to the disk
    // Counts the times the file was rewritten or lines_ reset: a flush begun before one of them has
    // nothing left to do.
    std::uint64_t epoch_ = 0;
    // The file does not hold exactly lines_[0, written_) (a write failed, or a line was cut short):
    // lines are refused until the next drop rewrites it.
    bool out_of_step_ = false;
    // A journal that could be neither read nor moved aside at opening: never written over.
    bool hands_off_ = false;
};

}  // namespace lro

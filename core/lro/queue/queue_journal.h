#pragma once
// Every change to the queue since the queue file was last written, one line each in a file beside it
// ("<queue file>.journal"): the items of an add (the records as the file holds them), the whole record of
// each changed item (taking the place of the item with its id) and the ids of removed items. Appending a
// line costs the same whatever the queue's length, where a write of the queue file rewrites every item;
// the file is rewritten ("folded") only once the journal has grown past a share of it.
//
// Each line names its queue and carries a sequence number: {"seq":N,"queue":"<identity>","added":[...]}
// (or "changed":[...], "removed":[ids]). A fold records beside the file (fold_record.h) the highest number
// it holds, then drops the lines; a queue opened on the file applies only the lines of its own queue
// above that number. Lines a failed drop left behind, a journal that came back after a power cut, or a
// journal of another queue thus change nothing. Applying a line to a file that already holds its change
// (a fold writes items that changed after its mark) changes nothing either.
//
// Lines of earlier versions carry no number ("[...]", {"changed":[...]}, {"removed":[...]}, an upload
// address alone): they are applied to the file those versions left (the record names it so once a
// queue of this version opened it), and never once a fold of this version took them in.
//
// What survives what: a killed program loses no line that was written (the system writes it to the disk
// later); an add's line is also flushed to the disk before the add is told, so the files the user added
// survive a power cut too. Other lines (new upload addresses, statuses, errors, progress, removals) may
// be lost to a power cut: a photo whose address was lost is sent again from its start, the service's
// offset is the truth about bytes sent, and a done upload is found finished when its address is asked
// again. The folder is synced after the journal is created or removed, so a removed journal does not
// come back, nor a new one go missing, after a power cut.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lro/queue/fold_record.h"
#include "lro/upload/item.h"
#include "lro/util/atomic_file.h"
#include "lro/util/result.h"

namespace lro {

// How far the journal reaches: its bytes, and the number of its last line.
struct JournalMark {
    std::uint64_t bytes = 0;
    std::uint64_t seq = 0;
};

class QueueJournal {
  public:
    static std::filesystem::path path_for(const std::filesystem::path& queue_file);
    // The journal's file replaced by lines after a fold, or removed when they are empty (the folder then
    // synced): what replace_file does unless a test puts another in its place.
    static Status replace_file(const std::filesystem::path& journal, const std::string& lines);
    explicit QueueJournal(const std::filesystem::path& queue_file, FileWriter replace = {});

    // Applies the lines an earlier run left to the items read from the queue file, in order: an add's
    // items that the file does not hold are appended; a changed record takes the place of the first item
    // with its id; removed items are taken out. Only lines of base's queue above base's number are
    // applied, and the lines of earlier versions only to a file that lacks them (base's earlier, or no
    // base: the record names no file there). A
    // missing, unreadable or oversized journal, and lines cut short by a crash, give nothing; a line
    // naming an id above kMaxStoredItemId is skipped as any bad line is. Returns the highest id the
    // applied lines name (0 when none), which the queue must not give out again while the journal may
    // still name it. Lines are then staged for base's queue; with no base, none until follow.
    std::uint64_t load_into(std::vector<Item>& items, const std::optional<FoldBase>& base = std::nullopt);
    // Lines are staged for this queue from now on, numbered on from the last: its file now stands at the
    // queue file's name.
    void follow(const std::string& queue);
    // Whether load_into can change anything: false when neither the journal nor an earlier version's
    // addresses file is there with a byte in it. Lets a queue file its items before the lines are read.
    bool may_hold_lines() const;

    // Lines are staged under the lock that orders the queue's changes, so the journal holds them in the
    // order the changes were made, and written by write_staged once that lock is let go (a stalled disk
    // must not hold up the queue's snapshots). Each returns false when the journal cannot take the line
    // (it waits for a fold, follows no file yet, is full, could not be read, or a text is not UTF-8):
    // the caller folds the file instead, which holds the change.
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

    // Whether lines are staged now: the journal follows a file and is in step with its lines.
    bool takes_lines() const;

    // Whether the journal has grown enough that the queue file should take it in: past a quarter of the
    // file's size (and past floor), near its bound, or out of step with its lines.
    bool wants_fold(std::uint64_t file_bytes, std::uint64_t floor) const;

    // How far the journal reaches now: a fold made of the items as they are now holds every change
    // before this mark.
    JournalMark mark() const;
    // After a fold that began at mark: drops the lines before it (the journal is removed once empty).
    // An error when the journal could not be rewritten or removed (or is one that may not be): its lines
    // then wait for the next fold, which tries again.
    Status drop_through(const JournalMark& mark);
    // The queue file was set aside as unreadable: the changes to its items mean nothing to the new
    // queue. The journal goes aside too (removed when it cannot).
    void set_aside_file();

  private:
    // Stages {"seq":N,"queue":"Q","<kind>":<body>}.
    bool stage(std::string_view kind, std::string_view body);
    // Rewrites the file from lines_; under file_mutex_.
    Status rewrite();

    std::filesystem::path path_;
    FileWriter replace_;
    // Held while the file is written. A disk that stalls holds up the next write and drop, never a
    // caller of stage or mark(), which the queue calls under the lock its snapshots take.
    std::mutex file_mutex_;
    // Held while the file is flushed, and by whatever replaces or removes it (after file_mutex_), so a
    // flush never recreates a file just removed.
    std::mutex flush_mutex_;
    mutable std::mutex state_mutex_;  // the members below; taken after file_mutex_ and flush_mutex_
    std::string lines_;               // the journal's lines since the last drop, staged ones included
    std::string queue_;               // the queue lines are staged for; none: no line is staged
    std::uint64_t seq_ = 0;           // the number of the last line of queue_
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

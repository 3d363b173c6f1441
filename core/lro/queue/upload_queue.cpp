#include "lro/queue/upload_queue.h"

#include <algorithm>
#include <string_view>
#include <thread>

#include "lro/queue/queue_file.h"
#include "lro/queue/queue_file_owner.h"
#include "lro/runtime/background_work.h"
#include "lro/upload/file_digest.h"
#include "lro/upload/upload_file.h"
#include "lro/util/api_error.h"

namespace lro {

namespace {

// Records a fold reads under the item lock at a time: about a quarter of a megabyte of text.
constexpr std::size_t kFoldPieceItems = 1024;

// The progress sink of one running upload, bound to its queue and item.
class ItemProgress final : public QueueProgress {
  public:
    ItemProgress(std::shared_ptr<UploadQueue> queue, std::uint64_t id) : queue_(std::move(queue)), id_(id) {}
    void on_progress(std::uint64_t sent) override { queue_->on_progress(id_, sent); }
    void on_upload_url(const std::string& url) override { queue_->on_upload_url(id_, url); }

  private:
    std::shared_ptr<UploadQueue> queue_;
    std::uint64_t id_;
};

// Asks a running upload to pause, unless it was already asked to stop for good.
void request_pause(UploadControl& control) {
    std::uint8_t expected = UploadControl::run;
    control.state.compare_exchange_strong(expected, UploadControl::pause);
}

// Room for the items of a queue file: no record the queue writes is shorter than 100 bytes, and room
// that is never filled is never touched. Bounded, for a file that is not what it claims to be.
std::size_t items_room(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
    return ec ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(bytes / 100, std::uintmax_t{1} << 20));
}

}  // namespace

UploadQueue::UploadQueue(Runtime& runtime, ApiClient client, std::optional<std::filesystem::path> file,
                         QueueListener listener, UploadConfig config)
    : runtime_(runtime),
      client_(std::move(client)),
      file_(std::move(file)),
      journal_(file_ ? std::make_unique<QueueJournal>(*file_, config.replace_journal) : nullptr),
      fold_record_(file_ ? std::make_unique<FoldRecord>(*file_) : nullptr),
      listener_(std::move(listener)),
      config_(config),
      // The first progress snapshot is delivered at once.
      last_emit_(std::chrono::steady_clock::now() - std::chrono::seconds(1)),
      // Room for the digests of the running uploads and of the files that start next.
      digests_(2 * kMaxConcurrency, config_.hash_file) {}

std::shared_ptr<UploadQueue> UploadQueue::open_queue(Runtime& runtime, ApiClient client,
                                                     std::optional<std::filesystem::path> file,
                                                     QueueListener listener, UploadConfig config) {
    std::shared_ptr<UploadQueue> q(
        new UploadQueue(runtime, std::move(client), file, std::move(listener), config));
    if (!file) return q;
    // The queue that wrote the file before hands over what it has not saved yet.
    if (auto previous = std::static_pointer_cast<UploadQueue>(QueueFileOwner::owner(*file))) {
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(previous->save_mutex_);
            generation = previous->save_wanted_;
        }
        previous->save_through(generation);
    }
    auto save_lock = QueueFileOwner::save_lock(*file);
    std::lock_guard lock(*save_lock);
    q->take_file_locked();
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(*file, ec);
    q->file_bytes_ = ec ? 0 : bytes;
    return q;
}

void UploadQueue::take_file_locked() {
    QueueFileOwner::claim(*file_, shared_from_this());
    std::uint64_t max_id = 0;
    const auto file_item = [&](Item& item) {
        // No upload can be running in a queue that is being opened; sent and url stay to resume.
        if (item.status == ItemStatus::uploading) item.status = ItemStatus::queued;
        max_id = std::max(max_id, item.id);
        items_.append(std::move(item));
    };
    std::lock_guard lock(items_mutex_);
    items_.reserve(items_room(*file_));
    // Filed as they are read: a long queue is never held twice over, as a list and as the queue.
    QueueFileRead read = read_queue_file(*file_, file_item);
    std::uint64_t journal_high = 0;
    set_aside_ = std::move(read.set_aside);
    if (read.error || set_aside_) items_.clear();
    // A file set aside leaves none at the name; a missing one is the hash of nothing.
    const ContentHash content = set_aside_ ? ContentHash{} : read.content.value_or(ContentHash{});
    if (read.error) {
        file_unreadable_ = true;
        save_error_ = std::move(*read.error);
    } else {
        // The lines of the journal that apply are those of its own queue that the file lacks. A new
        // queue begins where a file was set aside.
        const std::optional<FoldBase> base = set_aside_ ? std::nullopt : fold_record_->read_for(content);
        if (set_aside_) {
            journal_->set_aside_file();
        } else {
            // The journal's lines apply to the file's list: the items go back into one only when there
            // are lines.
            std::vector<Item> items;
            if (journal_->may_hold_lines()) {
                items = items_.take_all();
                max_id = 0;
            }
            journal_high = journal_->load_into(items, base);
            items_.reserve(items.size());
            for (Item& item : items) file_item(item);
        }
        // A file the record does not name (a new queue's, or one an earlier version wrote) is named now,
        // so the journal can take lines at once. Should that fail, every change folds the file.
        if (!base) {
            if (auto adopted = fold_record_->adopt(content)) journal_->follow(adopted->queue);
        }
    }
    // An id the journal still names is never given out again.
    next_id_ = std::max(max_id, journal_high) + 1;
}

template <class Change>
void UploadQueue::change_item(Entry& entry, Change change) {
    items_.change(entry, change);
    unfolded_ = true;
}

bool UploadQueue::erase_item(std::uint64_t id) {
    hash_taken_.erase(id);
    const bool found = items_.erase_id(id);
    unfolded_ = unfolded_ || found;
    return found;
}

void UploadQueue::start_dispatcher() {
    auto self = shared_from_this();
    runtime_.spawn_blocking([self] { self->dispatch_uploads(); });
}

bool UploadQueue::take_next(Item& copy, std::shared_ptr<UploadControl>& control) {
    // Both locks at once, so a removal, a pause or a limit change cannot slip between marking the
    // item uploading and registering its control.
    std::lock_guard items_lock(items_mutex_);
    Entry* entry = items_.first_queued();
    if (entry == nullptr) return false;
    std::lock_guard running_lock(running_mutex_);
    // A pause given since the caller looked takes nothing more.
    if (paused_.load() || closed_.load() || running_.size() >= concurrency_.load()) return false;
    change_item(*entry, [](Item& i) { i.status = ItemStatus::uploading; });
    hash_taken_.erase(entry->item.id);
    copy = entry->item;
    control = std::make_shared<UploadControl>();
    running_[copy.id] = control;
    share_limit();
    return true;
}

bool UploadQueue::start_next() {
    Item copy;
    std::shared_ptr<UploadControl> control;
    if (!take_next(copy, control)) return false;
    notify_listener(true);
    auto self = shared_from_this();
    runtime_.spawn_blocking([self, copy = std::move(copy), control] { self->upload_item(copy, control); });
    hash_ahead();
    return true;
}

void UploadQueue::hash_ahead() {
    if (closed_.load() || paused_.load()) return;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned wanted = std::min(concurrency_.load(), cores);
    // No thread is started for nothing: the dispatcher asks after every change.
    unsigned untaken = 0;
    {
        std::lock_guard lock(items_mutex_);
        items_.visit_queued(concurrency_.load(), [&](const Item& item) {
            if (!hash_taken_.contains(item.id)) ++untaken;
            return true;
        });
    }
    if (untaken == 0) return;
    unsigned spawn = 0;
    {
        std::lock_guard lock(hash_mutex_);
        hash_more_ = true;
        if (hash_threads_ < wanted) {
            spawn = std::min(wanted - hash_threads_, untaken);
            hash_threads_ += spawn;
        }
    }
    auto self = shared_from_this();
    for (unsigned k = 0; k < spawn; ++k) runtime_.spawn_blocking([self] { self->hash_ahead_loop(); });
}

std::string UploadQueue::take_file_to_hash(std::uint64_t& id) {
    std::lock_guard lock(items_mutex_);
    // The next files to start: as many queued ones as may run at once.
    std::string path;
    items_.visit_queued(concurrency_.load(), [&](const Item& item) {
        if (!hash_taken_.insert(item.id).second) return true;
        id = item.id;
        path = item.path;
        return false;
    });
    return path;
}

void UploadQueue::hash_ahead_loop() {
    // The uploads come first: the upload that woke this thread keeps its processor.
    const BackgroundWork background;
    const auto stop = runtime_.stop_token();
    const Interrupted interrupted = [this, &stop] {
        return closed_.load() || paused_.load() || stop.stop_requested();
    };
    for (;;) {
        std::uint64_t id = 0;
        const std::string path = interrupted() ? std::string() : take_file_to_hash(id);
        if (path.empty()) {
            // Files added while this thread looked are looked for again before it ends.
            std::lock_guard lock(hash_mutex_);
            if (hash_more_ && !interrupted()) {
                hash_more_ = false;
                continue;
            }
            --hash_threads_;
            return;
        }
        // A file that changes after it was hashed gets a new stamp, and its upload hashes it again.
        const auto stamp = file_stamp(path);
        const bool kept = stamp && digests_.hash_ahead(path, *stamp, interrupted);
        if (!kept && interrupted()) {
            // Hashing stopped for a pause: a later thread may take the file again.
            std::lock_guard lock(items_mutex_);
            hash_taken_.erase(id);
        }
    }
}

void UploadQueue::dispatch_uploads() {
    const auto stop = runtime_.stop_token();
    while (!closed_.load() && !stop.stop_requested()) {
        if (!paused_.load()) {
            while (start_next()) {
            }
            // Files just added are hashed at once, before an upload is free for them.
            hash_ahead();
        }
        wake_.wait_for(std::chrono::seconds(2), stop);
    }
}

void UploadQueue::upload_item(Item item, std::shared_ptr<UploadControl> control) {
    const auto stop = runtime_.stop_token();
    for (;;) {
        const UploadResult result = [&] {
            ItemProgress progress(shared_from_this(), item.id);
            return upload_file(client_, config_, item, *control, progress, stop, &digests_);
        }();
        if (!finish_item(item, control, result)) return;
        notify_listener(true);
        // The next file goes on this thread at once: no hand-over to the dispatcher and to another
        // thread between two files.
        if (paused_.load() || closed_.load() || stop.stop_requested() || !take_next(item, control)) {
            wake_.notify();
            return;
        }
        notify_listener(true);
        hash_ahead();
    }
}

bool UploadQueue::finish_item(const Item& item, const std::shared_ptr<UploadControl>& control,
                              const UploadResult& result) {
    const auto stop = runtime_.stop_token();
    {
        std::lock_guard lock(running_mutex_);
        auto it = running_.find(item.id);
        if (it != running_.end() && it->second == control) {
            running_.erase(it);
            share_limit();
        }
    }
    // At shutdown a failure is not applied (it is the abort): the file keeps the item as it was, ready
    // to resume. A finished upload is recorded, or the next run would send the photo again.
    if (stop.stop_requested() && !result.ok()) return false;

    const bool signed_out = !result.ok() && result.error().is(ApiError::Kind::SignedOut);
    if (signed_out) stop_uploads(true);
    const bool journal = journals(true);
    bool staged = false;
    {
        std::lock_guard lock(items_mutex_);
        if (Entry* entry = items_.find(item.id)) {
            const bool removed = control->state.load() == UploadControl::cancel;
            if ((removed && !result.ok()) || (!result.ok() && result.error().is(ApiError::Kind::Cancelled))) {
                // Removed while it ran (and stopped for that or some other reason): it must not come back.
                erase_item(item.id);
                staged = journal && journal_->stage_removed({item.id});
            } else {
                apply_outcome(*entry, result);
                staged = journal && journal_->stage_changed({&entry->item});
            }
        } else {
            staged = true;  // nothing changed
        }
    }
    // Not flushed: a done item whose line a power cut lost is found finished by its HEAD. A lost sign-in
    // ends the session as soon as it is told, so a fold it asked for is written first.
    if (journal) write_journal(staged, false, true);
    if (signed_out) save_pending_here();
    return true;
}

void UploadQueue::apply_outcome(Entry& entry, const UploadResult& result) {
    if (result.ok()) {
        change_item(entry, [&](Item& i) {
            i.status = ItemStatus::done;
            i.sent = i.size;
            i.final_name = result.value();
            i.url.reset();
            i.error.reset();
            i.error_kind.reset();
        });
    } else {
        const ApiError& e = result.error();
        change_item(entry, [&](Item& i) {
            if (e.is(ApiError::Kind::SignedOut) || e.is(ApiError::Kind::Paused)) {
                i.status = ItemStatus::queued;
            } else {
                i.status = ItemStatus::failed;
                i.error = item_error_text(display_api_error(e));
                i.error_kind = e.is(ApiError::Kind::Network) ? ItemErrorKind::network : ItemErrorKind::other;
            }
        });
    }
}

QueueSnapshot UploadQueue::snapshot_queue() const {
    QueueSnapshot s;
    {
        std::lock_guard lock(items_mutex_);
        s.seq = ++snapshot_seq_;
        static_cast<QueueCounts&>(s) = items_.counts();
        s.rows = items_.shown_rows(kShownQueueRows);
        s.save_error = save_error_;
    }
    s.concurrency = concurrency_.load();
    s.limit = limit_.load();
    s.paused = paused_.load();
    s.signed_out = signed_out_.load();
    return s;
}

std::vector<Item> UploadQueue::queue_items() const {
    std::lock_guard lock(items_mutex_);
    return items_.all();
}

void UploadQueue::notify_listener(bool force, std::chrono::steady_clock::time_point now) {
    {
        std::lock_guard lock(emit_mutex_);
        if (!force && now - last_emit_ < kProgressInterval) return;
        last_emit_ = now;
    }
    if (listener_) listener_(snapshot_queue());
}

bool UploadQueue::owns_file(bool transfer_outcome) const {
    return file_ && (transfer_outcome || !closed_.load()) && QueueFileOwner::is_owner(*file_, this);
}

bool UploadQueue::journals(bool transfer_outcome) const {
    return file_ && !file_unreadable_ && owns_file(transfer_outcome);
}

bool UploadQueue::write_journal(bool staged, bool flush, bool transfer_outcome) {
    if (!staged || !journal_->write_staged(flush).ok()) return save_here(transfer_outcome);
    if (journal_->wants_fold(file_bytes_.load(), config_.fold_floor_bytes)) request_save(transfer_outcome);
    return false;
}

bool UploadQueue::fold_piece(FoldCursor& cursor, std::string& out) {
    // Made at fold time from the items themselves, a piece at a time: neither a second copy of every
    // record nor the whole file's text is held, and the lock is let go between pieces.
    std::lock_guard lock(items_mutex_);
    if (cursor.done) return true;
    if (!cursor.started) {
        // Lines are staged under this lock as their items change: every line before the mark is in the
        // items written from now on. A line after it, for an item already written, stays in the journal
        // and is applied again at the next opening.
        cursor.journal_mark = journal_->mark();
        cursor.started = true;
        unfolded_ = false;
        progress_unjournaled_.clear();
        out += '[';
    }
    const auto next = items_.visit_from(cursor.next_pos, kFoldPieceItems, [&](const Item& item) {
        if (cursor.bytes + out.size() > 1) out += ',';
        cursor.bad_text = !append_queue_record(out, item);
        return !cursor.bad_text;
    });
    if (cursor.bad_text) return false;
    if (next) {
        cursor.next_pos = *next;
    } else {
        out += ']';
        cursor.done = true;
    }
    cursor.bytes += out.size();
    return true;
}

Status UploadQueue::write_fold(FoldCursor& cursor) {
    // The record beside the file names the new file before it takes the file's place.
    ContentHash content_hash;
    const auto record = [&] { return fold_record_->record(cursor.journal_mark.seq, content_hash); };
    const PieceSource next = [this, &cursor, &content_hash](std::string& out) {
        const bool made = fold_piece(cursor, out);
        content_hash.add(out);
        return made;
    };
    Status written = ok_status();
    if (!config_.write_file) {
        written = write_file_atomically_pieces(*file_, next, record);
    } else {
        // A writer put in place by a test takes the whole text at once.
        std::string content;
        for (std::string piece; next(piece) && !piece.empty(); piece.clear()) content += piece;
        if (cursor.bad_text) return ApiError::local("a file's path is not valid UTF-8");
        written = record();
        if (written) written = config_.write_file(*file_, content);
    }
    fold_record_->placed(written.ok());
    return written;
}

void UploadQueue::request_save(bool transfer_outcome) {
    {
        // A write is pending already and will carry this change too: the path of every progress report.
        std::lock_guard lock(save_mutex_);
        if (saver_running_ && save_wanted_ > save_written_) {
            ++save_wanted_;
            return;
        }
    }
    // A file that could not be read is not replaced: its error stays the save error.
    if (!file_ || file_unreadable_ || !owns_file(transfer_outcome)) return;
    bool start = false;
    {
        std::lock_guard lock(save_mutex_);
        ++save_wanted_;
        if (!saver_running_) saver_running_ = start = true;
    }
    save_cv_.notify_all();
    if (start) {
        auto self = shared_from_this();
        runtime_.spawn_blocking([self] { self->save_loop(); });
    }
}

bool UploadQueue::save_here(bool transfer_outcome) {
    if (!file_ || file_unreadable_ || !owns_file(transfer_outcome)) return false;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(save_mutex_);
        generation = ++save_wanted_;
    }
    return save_through(generation);
}

void UploadQueue::save_pending_here() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(save_mutex_);
        generation = save_wanted_;
    }
    save_through(generation);
}

void UploadQueue::save_pending_now() {
    {
        std::lock_guard lock(save_mutex_);
        save_now_ = save_wanted_;
    }
    // Also wakes a saving thread with nothing to do, which ends once the queue is closed.
    save_cv_.notify_all();
}

void UploadQueue::save_loop() {
    const auto stop = runtime_.stop_token();
    std::unique_lock lock(save_mutex_);
    for (;;) {
        // At shutdown, what is pending is still written before the thread ends.
        save_cv_.wait(lock, stop, [&] { return save_wanted_ > save_written_ || closed_.load(); });
        if (save_wanted_ <= save_written_) break;
        if (!closed_.load()) {
            // Changes that come within the interval are written together.
            save_cv_.wait_until(lock, stop, last_save_ + kSaveInterval,
                                [&] { return save_now_ > save_written_ || closed_.load(); });
        }
        const std::uint64_t generation = save_wanted_;
        lock.unlock();
        const bool error_changed = save_through(generation);
        if (error_changed) notify_listener(true);
        lock.lock();
        // A closed queue keeps no thread: a late outcome of its uploads starts one again.
        if (closed_.load() && save_wanted_ <= save_written_) break;
    }
    saver_running_ = false;
}

bool UploadQueue::save_through(std::uint64_t generation) {
    if (!file_ || file_unreadable_) return false;
    auto file_lock = QueueFileOwner::save_lock(*file_);
    std::lock_guard lock(*file_lock);
    return save_through_locked(generation);
}

bool UploadQueue::save_through_locked(std::uint64_t generation) {
    if (!file_ || file_unreadable_) return false;
    std::uint64_t target = 0;
    {
        std::lock_guard save_lock(save_mutex_);
        if (save_written_ >= generation) return false;
        // Every change up to the newest generation is in the items by now.
        target = save_wanted_;
        last_save_ = std::chrono::steady_clock::now();
    }
    bool error_changed = false;
    // A newer queue of the same user owns the file: this one never overwrites it again.
    if (QueueFileOwner::is_owner(*file_, this)) {
        std::string error;
        FoldCursor cursor;
        const Status written = write_fold(cursor);
        if (cursor.bad_text) {
            error = "a file's path is not valid UTF-8";
        } else if (!written) {
            error = display_api_error(written.error());
        } else {
            // Should this fold stop between writing the file and dropping the journal's lines, the
            // record beside the file keeps the next opening from applying them again. Lines that could
            // not be dropped wait for the next fold, told as a save error meanwhile.
            file_bytes_ = cursor.bytes;
            journal_->follow(fold_record_->identity());
            if (const Status dropped = journal_->drop_through(cursor.journal_mark); !dropped)
                error = display_api_error(dropped.error());
        }
        std::lock_guard items_lock(items_mutex_);
        // What the file lacks is still to be written, at the latest when the queue closes.
        if (!error.empty()) unfolded_ = true;
        if (save_error_ != error) {
            save_error_ = std::move(error);
            error_changed = true;
        }
    }
    {
        std::lock_guard save_lock(save_mutex_);
        save_written_ = std::max(save_written_, target);
    }
    save_cv_.notify_all();
    return error_changed;
}

std::set<UploadQueue::EventFile> UploadQueue::held_files(const std::vector<Item>& items,
                                                         std::size_t n) const {
    // Told apart by the last part of the path first: a long queue is walked without a copy of its paths.
    const auto last_part = [](std::string_view path) { return path.substr(path.rfind('/') + 1); };
    std::set<EventFile> held;
    if (n == 0) return held;
    std::set<std::string_view, std::less<>> names;
    std::set<EventFile> wanted;
    for (std::size_t k = 0; k < n; ++k) {
        names.insert(last_part(items[k].path));
        wanted.emplace(items[k].event, items[k].path);
    }
    items_.visit_from(0, items_.size(), [&](const Item& item) {
        if (holds_file(item.status) && names.contains(last_part(item.path))) {
            EventFile file(item.event, item.path);
            if (wanted.contains(file)) held.insert(std::move(file));
        }
        return true;
    });
    return held;
}

bool UploadQueue::insert_added(std::vector<Item> items, const std::vector<bool>& known, bool journal,
                               Appended& appended, bool& refused) {
    const std::size_t n = std::min(items.size(), known.size());
    std::string records = journal ? "[" : "";
    std::lock_guard lock(items_mutex_);
    // An id above the bound would be read back as a bad record: the add is refused whole.
    refused = n > 0 && next_id_.load() > kMaxStoredItemId - (n - 1);
    if (refused) return true;
    // Looked at under the lock the append takes: adds that run at once never queue a file twice.
    std::set<EventFile> held = held_files(items, n);
    bool any = false;
    for (std::size_t k = 0; k < n; ++k) {
        Item& item = items[k];
        EventFile file(item.event, item.path);
        if (held.contains(file)) {
            ++appended.in_queue;
            continue;
        }
        item.id = next_id_.fetch_add(1);
        if (known[k]) item.status = ItemStatus::skipped;
        ++(known[k] ? appended.known : appended.added);
        if (holds_file(item.status)) held.insert(std::move(file));
        Entry& entry = items_.append(std::move(item));
        if (journal) {
            if (any) records += ',';
            journal = append_queue_record(records, entry.item);
        }
        any = true;
    }
    unfolded_ = unfolded_ || any;
    if (!any) return true;
    if (!journal) return false;
    records += ']';
    return journal_->stage_added(records);
}

Result<Appended> UploadQueue::finish_add(std::vector<Item> items, const std::vector<bool>& known) {
    if (closed_.load() && file_) return enqueue_after_close(std::move(items), known);
    // An open queue holds them and tells a failed save to its window, and its next change saves again.
    return add_items(std::move(items), known);
}

Appended UploadQueue::enqueue_items(std::vector<Item> items, const std::vector<bool>& known) {
    auto added = add_items(std::move(items), known);
    return added.ok() ? added.value() : Appended{};
}

Result<Appended> UploadQueue::add_items(std::vector<Item> items, const std::vector<bool>& known) {
    // The add goes to the journal as the records the queue file will hold: one line, however long the
    // queue, where a fold rewrites every item.
    const bool journal = journals(false);
    Appended appended;
    bool refused = false;
    const bool staged = insert_added(std::move(items), known, journal, appended, refused);
    if (refused) return ApiError::queue_ids_used_up();
    // Files the user added are on disk before the add is reported: flushed in the journal, or else in
    // a fold of the whole file (with a save error when that failed).
    if (journal) write_journal(staged, true, false);
    notify_listener(true);
    wake_.notify();
    return appended;
}

Result<Appended> UploadQueue::enqueue_after_close(std::vector<Item> items, const std::vector<bool>& known) {
    std::shared_ptr<UploadQueue> newer;
    Appended appended;
    std::optional<ApiError> failed;
    {
        // Held from the test of the owner to the end of the write: a queue opened on the file meanwhile
        // reads it after the add, never before it and then over it.
        auto file_lock = QueueFileOwner::save_lock(*file_);
        std::lock_guard lock(*file_lock);
        if (!QueueFileOwner::is_owner(*file_, this)) {
            newer = std::static_pointer_cast<UploadQueue>(QueueFileOwner::owner(*file_));
            if (!newer) {
                // Nobody writes the file any more: it is opened again, closed, for the add alone.
                newer.reset(new UploadQueue(runtime_, client_, file_, {}, config_));
                newer->take_file_locked();
                newer->close();
            }
        } else if (bool refused = false,
                   staged = insert_added(std::move(items), known, !file_unreadable_, appended, refused);
                   refused) {
            failed = ApiError::queue_ids_used_up();
        } else if (!staged || !journal_->write_staged(true).ok()) {
            std::uint64_t generation = 0;
            {
                std::lock_guard save_lock(save_mutex_);
                generation = ++save_wanted_;
            }
            save_through_locked(generation);
            // Only this closed queue holds them now, and no window hears of its save error: the add
            // itself fails. A file that could not be read keeps its reading error as the save error.
            std::lock_guard items_lock(items_mutex_);
            if (!save_error_.empty()) failed = ApiError::local(save_error_);
        }
    }
    if (newer) return newer->finish_add(std::move(items), known);
    // A journal grown past its share is folded by the saving thread of the closed queue, at once.
    if (journal_->wants_fold(file_bytes_.load(), config_.fold_floor_bytes)) {
        request_save(true);
        save_pending_now();
    }
    notify_listener(true);
    if (failed) return *failed;
    return appended;
}

void UploadQueue::retry_failed() {
    const bool journal = journals(false);
    bool staged = true;
    {
        std::lock_guard lock(items_mutex_);
        // Collected first: a retried item leaves the failed rank while it is walked.
        std::vector<const Item*> retried;
        for (Entry* entry : items_.failed()) {
            change_item(*entry, [](Item& i) {
                i.status = ItemStatus::queued;
                i.error.reset();
                i.error_kind.reset();
            });
            retried.push_back(&entry->item);
        }
        if (journal && !retried.empty()) staged = journal_->stage_changed(retried);
    }
    if (journal) write_journal(staged, false, false);
    wake_.notify();
    notify_listener(true);
}

void UploadQueue::clear_finished() {
    const bool journal = journals(false);
    bool staged = true;
    {
        std::lock_guard lock(items_mutex_);
        const std::vector<std::uint64_t> removed = items_.erase_if([](const Item& item) {
            return item.status == ItemStatus::done || item.status == ItemStatus::skipped ||
                   item.status == ItemStatus::failed;
        });
        for (const std::uint64_t id : removed) hash_taken_.erase(id);
        unfolded_ = unfolded_ || !removed.empty();
        // Kept by the journal too, should the fold below be cut short.
        if (journal && !removed.empty()) staged = journal_->stage_removed(removed);
    }
    // The file sheds the finished items at once: after a Clear, the queue is usually short.
    if (journal) {
        if (staged) static_cast<void>(journal_->write_staged(false));
        save_here(false);
    }
    notify_listener(true);
}

void UploadQueue::stop_uploads(bool signed_out) {
    if (signed_out) signed_out_ = true;
    // Under the lock an upload is taken under: once this returns, none starts, and each one taken
    // before is asked to pause.
    std::lock_guard lock(running_mutex_);
    paused_ = true;
    for (auto& [id, c] : running_) request_pause(*c);
}

void UploadQueue::halt(Halt how) {
    if (how == Halt::close) {
        // What is staged goes to the disk; the file is rewritten only when the journal wants a fold
        // anyway, or cannot hold what changed (it follows no file yet, or waits for a fold). A long
        // queue is not rewritten for the few lines of a session.
        bool journaled = journals(false) && journal_->takes_lines();
        bool changed = false;
        {
            std::lock_guard lock(items_mutex_);
            changed = unfolded_;
            // Progress kept in memory only goes into the journal too.
            std::vector<const Item*> progressed;
            for (const std::uint64_t id : progress_unjournaled_)
                if (const Entry* entry = items_.find(id)) progressed.push_back(&entry->item);
            if (journaled && !progressed.empty()) journaled = journal_->stage_changed(progressed);
            if (journaled) progress_unjournaled_.clear();
        }
        journaled = journaled && journal_->write_staged(true).ok();
        if (journaled ? journal_->wants_fold(file_bytes_.load(), config_.fold_floor_bytes) : changed)
            request_save(false);
        closed_ = true;
    }
    stop_uploads(how == Halt::sign_out);
    if (how == Halt::sign_out) {
        // The session ends once the lost sign-in is told: nothing may wait for the saving thread then.
        save_pending_here();
    } else {
        save_pending_now();
    }
    if (how == Halt::close)
        wake_.notify();
    else
        notify_listener(true);
}

void UploadQueue::pause_queue() {
    halt(Halt::pause);
}

void UploadQueue::mark_signed_out() {
    halt(Halt::sign_out);
}

void UploadQueue::resume_queue() {
    if (closed_.load()) return;
    paused_ = false;
    signed_out_ = false;
    wake_.notify();
    notify_listener(true);
}

void UploadQueue::remove_item(std::uint64_t id) {
    const bool journal = journals(false);
    bool staged = true;
    {
        std::lock_guard items_lock(items_mutex_);
        {
            std::lock_guard running_lock(running_mutex_);
            if (auto it = running_.find(id); it != running_.end()) {
                // The upload's completion removes the item once it has stopped.
                it->second->state = UploadControl::cancel;
                return;
            }
        }
        const bool found = erase_item(id);
        if (journal && found) staged = journal_->stage_removed({id});
    }
    if (journal) write_journal(staged, false, false);
    notify_listener(true);
}

void UploadQueue::set_speed_limit(std::uint64_t bytes_per_second) {
    {
        std::lock_guard lock(running_mutex_);
        limit_ = bytes_per_second;
        share_limit();
    }
    notify_listener(true);
}

void UploadQueue::set_concurrency(unsigned n) {
    {
        std::lock_guard lock(running_mutex_);
        concurrency_ = std::clamp(n, 1u, kMaxConcurrency);
        share_limit();
    }
    wake_.notify();
    notify_listener(true);
}

void UploadQueue::close() {
    halt(Halt::close);
}

void UploadQueue::on_progress(std::uint64_t id, std::uint64_t sent) {
    // Called for every slice of every running upload: no allocation, no save, the item lock only for
    // the change itself. The journal hears of it now and then.
    const auto now = std::chrono::steady_clock::now();
    bool journal = false;
    bool staged = true;
    {
        std::lock_guard lock(items_mutex_);
        if (Entry* found = items_.find(id)) {
            Entry& entry = *found;
            items_.set_sent(entry, std::min(entry.item.size, sent));
            unfolded_ = true;
            // The first report of an item that gave no address yet starts its interval.
            if (entry.sent_journaled == std::chrono::steady_clock::time_point{}) {
                entry.sent_journaled = now;
            } else if (now - entry.sent_journaled >= config_.journal_progress_every) {
                entry.sent_journaled = now;
                journal = journals(true);
                if (journal) staged = journal_->stage_changed({&entry.item});
            }
            if (journal)
                progress_unjournaled_.erase(id);
            else
                progress_unjournaled_.insert(id);
        }
    }
    if (journal) write_journal(staged, false, true);
    notify_listener(false, now);
}

void UploadQueue::on_upload_url(std::uint64_t id, const std::string& url) {
    const bool journal = journals(true);
    bool staged = true;
    bool changed = false;
    {
        std::lock_guard lock(items_mutex_);
        if (Entry* entry = items_.find(id); entry != nullptr && entry->item.url != url) {
            entry->item.url = url;
            entry->sent_journaled = std::chrono::steady_clock::now();
            unfolded_ = changed = true;
            if (journal) staged = journal_->stage_changed({&entry->item});
        }
    }
    if (!changed || !journal) return;
    // An address already held was journaled when it came; a new one is in the journal before the first
    // PATCH sends bytes to it, or a killed program would leave an upload on the service that nobody
    // resumes. It is not flushed: a flush per photo costs more than the rest of the queue's work for it,
    // and should a power cut lose the line, the photo is only sent again from its start, in a new upload.
    // When the journal cannot take it, the file is folded now.
    // A save that starts or stops failing is told; otherwise the address needs no notification.
    if (write_journal(staged, false, true)) notify_listener(true);
}

void UploadQueue::share_limit() {
    const std::uint64_t total = limit_.load();
    if (running_.empty()) return;
    // Rounded down, so the shares never add up to more than the limit; never 0, which means none.
    const auto share_of = [total](std::uint64_t uploads) {
        return total == 0 ? 0 : std::max<std::uint64_t>(1, total / uploads);
    };
    const std::uint64_t share = share_of(running_.size());
    const std::uint64_t least = share_of(std::max<std::uint64_t>(running_.size(), concurrency_.load()));
    for (auto& [id, c] : running_) {
        c->limit = share;
        c->patch_limit = least;
    }
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> UploadQueue::running_limits() const {
    std::lock_guard lock(running_mutex_);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const auto& [id, c] : running_) out.emplace_back(c->limit.load(), c->patch_limit.load());
    return out;
}

std::uint64_t queue_limit(std::uint64_t total_kbps) {
    if (total_kbps == 0) return 0;
    if (total_kbps > UINT64_MAX / 1000) return UINT64_MAX / 8;
    return std::max<std::uint64_t>(1, total_kbps * 1000 / 8);
}

}  // namespace lro

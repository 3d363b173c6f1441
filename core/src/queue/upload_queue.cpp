#include "queue/upload_queue.h"

#include <algorithm>
#include <thread>

#include "api/api_error.h"
#include "queue/queue_file.h"
#include "queue/queue_file_owner.h"
#include "upload/file_digest.h"
#include "upload/upload_file.h"

namespace lro {

namespace {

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

}  // namespace

UploadQueue::UploadQueue(Runtime& runtime, ApiClient client, std::optional<std::filesystem::path> file,
                         QueueListener listener, UploadConfig config)
    : runtime_(runtime),
      client_(std::move(client)),
      file_(std::move(file)),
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
    if (file) {
        auto save_lock = QueueFileOwner::save_lock(*file);
        std::lock_guard lock(*save_lock);
        QueueFileOwner::claim(*file, q);
        QueueFileRead read = read_queue_file(*file);
        q->items_ = std::move(read.items);
        q->set_aside_ = std::move(read.set_aside);
        if (read.error) {
            q->file_unreadable_ = true;
            q->save_error_ = std::move(*read.error);
        }
    }
    std::uint64_t max_id = 0;
    for (Item& item : q->items_) {
        // No upload can be running in a queue that is being opened; sent and url stay to resume.
        if (item.status == ItemStatus::uploading) item.status = ItemStatus::queued;
        max_id = std::max(max_id, item.id);
    }
    q->next_id_ = max_id + 1;
    return q;
}

void UploadQueue::start_dispatcher() {
    auto self = shared_from_this();
    runtime_.spawn_blocking([self] { self->dispatch_uploads(); });
}

bool UploadQueue::start_next() {
    Item copy;
    std::shared_ptr<UploadControl> control;
    {
        // Both locks at once, so a removal, a pause or a limit change cannot slip between marking the
        // item uploading and registering its control.
        std::lock_guard items_lock(items_mutex_);
        auto it = std::find_if(items_.begin(), items_.end(),
                               [](const Item& i) { return i.status == ItemStatus::queued; });
        if (it == items_.end()) return false;
        std::lock_guard running_lock(running_mutex_);
        if (running_.size() >= concurrency_.load()) return false;
        it->status = ItemStatus::uploading;
        hash_taken_.erase(it->id);
        copy = *it;
        control = std::make_shared<UploadControl>();
        control->state = (paused_.load() || closed_.load()) ? UploadControl::pause : UploadControl::run;
        running_[copy.id] = control;
        share_limit();
    }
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
        unsigned ahead = 0;
        for (const Item& item : items_) {
            if (item.status != ItemStatus::queued) continue;
            if (++ahead > concurrency_.load()) break;
            if (!hash_taken_.contains(item.id)) ++untaken;
        }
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
    unsigned ahead = 0;
    for (const Item& item : items_) {
        if (item.status != ItemStatus::queued) continue;
        if (++ahead > concurrency_.load()) break;
        if (!hash_taken_.insert(item.id).second) continue;
        id = item.id;
        return item.path;
    }
    return {};
}

void UploadQueue::hash_ahead_loop() {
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
    ItemProgress progress(shared_from_this(), item.id);
    UploadResult result = upload_file(client_, config_, item, *control, progress, stop, &digests_);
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
    if (stop.stop_requested() && !result.ok()) return;

    if (!result.ok() && result.error().is(ApiError::Kind::SignedOut)) {
        signed_out_ = true;
        paused_ = true;
        std::lock_guard lock(running_mutex_);
        for (auto& [id, c] : running_) request_pause(*c);
    }
    {
        std::lock_guard lock(items_mutex_);
        auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.id == item.id; });
        if (it != items_.end()) {
            const bool removed = control->state.load() == UploadControl::cancel;
            if (removed && !result.ok()) {
                // Removed while it ran and stopped for some other reason: it must not come back.
                std::erase_if(items_, [&](const Item& i) { return i.id == item.id; });
            } else if (result.ok()) {
                it->status = ItemStatus::done;
                it->sent = it->size;
                it->final_name = result.value();
                it->url.reset();
                it->error.reset();
            } else {
                const ApiError& e = result.error();
                switch (e.kind()) {
                    case ApiError::Kind::SignedOut:
                    case ApiError::Kind::Paused:
                        it->status = ItemStatus::queued;
                        break;
                    case ApiError::Kind::Cancelled:
                        std::erase_if(items_, [&](const Item& i) { return i.id == item.id; });
                        break;
                    default:
                        it->status = ItemStatus::failed;
                        it->error = item_error_text(display_api_error(e));
                        break;
                }
            }
        }
    }
    save_items(true);
    notify_listener(true);
    wake_.notify();
}

QueueSnapshot UploadQueue::snapshot_queue() const {
    QueueSnapshot s;
    {
        std::lock_guard lock(items_mutex_);
        s.seq = ++snapshot_seq_;
        s.items = items_;
        s.save_error = save_error_;
    }
    for (const Item& i : s.items) {
        switch (i.status) {
            case ItemStatus::queued:
                ++s.queued_count;
                break;
            case ItemStatus::uploading:
                ++s.uploading_count;
                break;
            case ItemStatus::done:
                ++s.done_count;
                break;
            case ItemStatus::skipped:
                ++s.skipped_count;
                break;
            case ItemStatus::failed:
                ++s.failed_count;
                break;
        }
        if (i.status == ItemStatus::skipped) continue;
        s.total_bytes += i.size;
        s.done_bytes += i.status == ItemStatus::done ? i.size : i.sent;
    }
    s.concurrency = concurrency_.load();
    s.limit = limit_.load();
    s.paused = paused_.load();
    s.signed_out = signed_out_.load();
    return s;
}

void UploadQueue::notify_listener(bool force) {
    {
        std::lock_guard lock(emit_mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (!force && now - last_emit_ < kProgressInterval) return;
        last_emit_ = now;
    }
    if (listener_) listener_(snapshot_queue());
}

bool UploadQueue::owns_file(bool transfer_outcome) const {
    return file_ && (transfer_outcome || !closed_.load()) && QueueFileOwner::is_owner(*file_, this);
}

void UploadQueue::persist_queue() {
    save_items(false);
}

bool UploadQueue::save_items(bool transfer_outcome) {
    // A file that could not be read is not replaced: its error stays the save error.
    if (!file_ || file_unreadable_) return false;
    auto save_lock = QueueFileOwner::save_lock(*file_);
    std::lock_guard lock(*save_lock);
    // A newer queue of the same user owns the file: this one never overwrites it again.
    if (!owns_file(transfer_outcome)) return false;
    std::vector<Item> copy;
    {
        std::lock_guard items_lock(items_mutex_);
        copy = items_;
    }
    std::string error;
    if (auto content = serialize_queue(copy)) {
        if (auto written = config_.write_file(*file_, *content); !written)
            error = display_api_error(written.error());
    } else {
        error = "a file's path is not valid UTF-8";
    }
    std::lock_guard items_lock(items_mutex_);
    if (save_error_ == error) return false;
    save_error_ = std::move(error);
    return true;
}

void UploadQueue::enqueue_items(std::vector<Item> items, const std::vector<bool>& known) {
    {
        std::lock_guard lock(items_mutex_);
        const std::size_t n = std::min(items.size(), known.size());
        for (std::size_t k = 0; k < n; ++k) {
            Item& item = items[k];
            item.id = next_id_.fetch_add(1);
            if (known[k]) item.status = ItemStatus::skipped;
            items_.push_back(std::move(item));
        }
    }
    persist_queue();
    notify_listener(true);
    wake_.notify();
}

void UploadQueue::retry_failed() {
    {
        std::lock_guard lock(items_mutex_);
        for (Item& i : items_) {
            if (i.status != ItemStatus::failed) continue;
            i.status = ItemStatus::queued;
            i.error.reset();
        }
    }
    persist_queue();
    wake_.notify();
    notify_listener(true);
}

void UploadQueue::clear_finished() {
    {
        std::lock_guard lock(items_mutex_);
        std::erase_if(items_, [](const Item& i) {
            return i.status == ItemStatus::done || i.status == ItemStatus::skipped ||
                   i.status == ItemStatus::failed;
        });
    }
    persist_queue();
    notify_listener(true);
}

void UploadQueue::pause_queue() {
    paused_ = true;
    {
        std::lock_guard lock(running_mutex_);
        for (auto& [id, c] : running_) request_pause(*c);
    }
    notify_listener(true);
}

void UploadQueue::mark_signed_out() {
    signed_out_ = true;
    paused_ = true;
    {
        std::lock_guard lock(running_mutex_);
        for (auto& [id, c] : running_) request_pause(*c);
    }
    notify_listener(true);
}

void UploadQueue::resume_queue() {
    if (closed_.load()) return;
    paused_ = false;
    signed_out_ = false;
    wake_.notify();
    notify_listener(true);
}

void UploadQueue::remove_item(std::uint64_t id) {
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
        std::erase_if(items_, [id](const Item& i) { return i.id == id; });
        hash_taken_.erase(id);
    }
    persist_queue();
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
    closed_ = true;
    paused_ = true;
    {
        std::lock_guard lock(running_mutex_);
        for (auto& [id, c] : running_) request_pause(*c);
    }
    wake_.notify();
}

void UploadQueue::on_progress(std::uint64_t id, std::uint64_t sent) {
    {
        std::lock_guard lock(items_mutex_);
        auto it = std::find_if(items_.begin(), items_.end(), [id](const Item& i) { return i.id == id; });
        if (it != items_.end()) it->sent = std::min(it->size, sent);
    }
    notify_listener(false);
}

void UploadQueue::on_upload_url(std::uint64_t id, const std::string& url) {
    {
        std::lock_guard lock(items_mutex_);
        auto it = std::find_if(items_.begin(), items_.end(), [id](const Item& i) { return i.id == id; });
        if (it != items_.end()) it->url = url;
    }
    // A save that starts or stops failing is told; otherwise the address needs no notification.
    if (save_items(true)) notify_listener(true);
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

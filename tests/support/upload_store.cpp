/*
 * Holds uploads as shared slots, each with its own mutex, and a list of them guarded by the
 * store's mutex. Lookups take the list lock, copy the pointer and let go before locking the slot,
 * so the two locks are never held together. A PATCH calls claim to get a Writer, appends through
 * it, and frees the slot when the Writer is destroyed. Readers get copies and can run between
 * appends.
 */
#include "upload_store.h"

#include <algorithm>
#include <condition_variable>

#include "sha256.h"

namespace lro::test {

// busy marks the claim of a Writer, while mu is held only for short steps. Holding mu for a whole
// transfer would block find and all until it ended.
struct UploadStore::Slot {
    mutable std::mutex mu;
    std::condition_variable released;
    bool busy = false;
    bool keep_data = true;

    TusUpload upload;  // its data field stays empty: the bytes are in `data`
    std::string data;
    Sha256 hash;

    // The caller holds mu, or is the only one able to reach the slot. Passing false avoids copying
    // the stored bytes.
    TusUpload snapshot_locked(bool with_data = true) const {
        TusUpload copy = upload;
        if (with_data) copy.data = data;
        copy.received_sha256 = hash.hex();
        return copy;
    }
};

UploadStore::Writer::Writer(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}

UploadStore::Writer::~Writer() {
    // A moved-from Writer has no slot and must not release the claim that its successor now holds.
    if (!slot_) return;
    {
        std::lock_guard lock(slot_->mu);
        slot_->busy = false;
    }
    // Wakes every waiter, since both claim and truncate may be waiting; each checks busy again
    // under the lock.
    slot_->released.notify_all();
}

std::uint64_t UploadStore::Writer::offset() const {
    std::lock_guard lock(slot_->mu);
    return slot_->upload.offset;
}

std::uint64_t UploadStore::Writer::length() const {
    std::lock_guard lock(slot_->mu);
    return slot_->upload.length;
}

// The length is not checked here, so the caller must cap size. The offset advances even when the
// bytes themselves are not kept.
void UploadStore::Writer::append(const char* data, std::size_t size) {
    std::lock_guard lock(slot_->mu);
    if (slot_->keep_data) slot_->data.append(data, size);
    slot_->hash.update(data, size);
    slot_->upload.offset += size;
}

bool UploadStore::Writer::finish_if_complete(const std::string& final_name) {
    std::lock_guard lock(slot_->mu);
    auto& u = slot_->upload;
    if (u.finished || u.offset != u.length) return false;
    u.finished = true;
    u.final_name = final_name;
    return true;
}

TusUpload UploadStore::Writer::summary() const {
    std::lock_guard lock(slot_->mu);
    return slot_->snapshot_locked(false);
}

UploadStore::UploadStore() = default;
UploadStore::~UploadStore() = default;

// Affects only uploads created afterwards, because create copies the flag into the slot.
void UploadStore::set_keep_data(bool keep) {
    std::lock_guard lock(mu_);
    keep_data_ = keep;
}

TusUpload UploadStore::create(const std::string& slug, std::uint64_t length,
                              std::map<std::string, std::string> metadata) {
    auto slot = std::make_shared<Slot>();
    std::lock_guard lock(mu_);
    auto& u = slot->upload;
    // The counter only grows, so ids run u1, u2 and so on across all slugs and are not reused
    // after a removal.
    u.id = "u" + std::to_string(++counter_);
    u.slug = slug;
    u.length = length;
    if (auto it = metadata.find("filename"); it != metadata.end()) u.filename = it->second;
    if (auto it = metadata.find("sha256"); it != metadata.end()) u.sha256 = it->second;
    u.metadata = std::move(metadata);
    slot->keep_data = keep_data_;
    // Reserved up front so appending never copies a large upload again.
    if (keep_data_) slot->data.reserve(std::min<std::uint64_t>(length, std::uint64_t{1} << 30));
    slots_.push_back(slot);
    // No slot lock is needed: the list lock is still held, so no other thread can have found the
    // slot yet.
    return slot->snapshot_locked();
}

std::shared_ptr<UploadStore::Slot> UploadStore::slot(const std::string& slug, const std::string& id) const {
    std::lock_guard lock(mu_);
    for (const auto& s : slots_) {
        // id and slug never change after creation, so they are read without the slot's lock.
        if (s->upload.id == id && s->upload.slug == slug) return s;
    }
    return nullptr;
}

// writer is set only when the result is Granted. A wait of zero tests busy once and returns.
UploadStore::Claim UploadStore::claim(const std::string& slug, const std::string& id,
                                      std::chrono::milliseconds wait, std::optional<Writer>& writer) {
    auto s = slot(slug, id);
    if (!s) return Claim::Unknown;
    std::unique_lock lock(s->mu);
    if (!s->released.wait_for(lock, wait, [&] { return !s->busy; })) return Claim::Busy;
    s->busy = true;
    // The lock refers to a mutex inside the slot, so it is released before the pointer moves into
    // the Writer.
    lock.unlock();
    writer.emplace(std::move(s));
    return Claim::Granted;
}

std::optional<TusUpload> UploadStore::find(const std::string& slug, const std::string& id) const {
    auto s = slot(slug, id);
    if (!s) return std::nullopt;
    std::lock_guard lock(s->mu);
    return s->snapshot_locked();
}

bool UploadStore::remove(const std::string& slug, const std::string& id) {
    std::lock_guard lock(mu_);
    const auto it = std::find_if(slots_.begin(), slots_.end(),
                                 [&](const auto& s) { return s->upload.id == id && s->upload.slug == slug; });
    if (it == slots_.end()) return false;
    // A Writer still at work keeps the slot alive through its own pointer.
    slots_.erase(it);
    return true;
}

// Unlike claim, this waits without a limit. Cutting a finished upload of 10 bytes to 4 leaves
// offset 4, no final name, and the data and hash of the first 4 bytes; an offset at or past the
// current one changes nothing.
void UploadStore::truncate(const std::string& slug, const std::string& id, std::uint64_t offset) {
    auto s = slot(slug, id);
    if (!s) return;
    std::unique_lock lock(s->mu);
    s->released.wait(lock, [&] { return !s->busy; });
    auto& u = s->upload;
    if (offset >= u.offset) return;
    u.offset = offset;
    u.finished = false;
    u.final_name.clear();
    // The running hash cannot go back: it is made again from the bytes kept (empty when none are).
    s->data.resize(std::min<std::uint64_t>(offset, s->data.size()));
    s->hash = Sha256();
    s->hash.update(s->data.data(), s->data.size());
}

// Each snapshot is consistent in itself, but the list is not a single moment: uploads may change
// while the others are copied.
std::vector<TusUpload> UploadStore::all() const {
    std::vector<std::shared_ptr<Slot>> copy;
    {
        std::lock_guard lock(mu_);
        copy = slots_;
    }
    std::vector<TusUpload> out;
    out.reserve(copy.size());
    for (const auto& s : copy) {
        std::lock_guard lock(s->mu);
        out.push_back(s->snapshot_locked());
    }
    return out;
}

}  // namespace lro::test

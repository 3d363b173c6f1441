/*
 * Keeps file digests in one deque under a mutex, so that threads asking for the same path and
 * stamp can share one hashing run. A caller that finds no matching entry adds one without a
 * digest, hashes with the lock released, then fills or erases that entry and wakes the waiters. In
 * digest() others wait for an unfinished entry, while hash_ahead() returns at once. A ticket ties
 * each run to its entry, which may have been replaced meanwhile.
 */
#include "lro/upload/digest_cache.h"

#include <algorithm>
#include <chrono>

namespace lro {

namespace {

// How often a wait for another thread's digest asks whether it was interrupted: pauses and removals
// only set a flag, they do not wake the waiter.
constexpr std::chrono::milliseconds kInterruptCheck{50};

}  // namespace

std::optional<FileStamp> file_stamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return file_stamp(st);
}

FileStamp file_stamp(const struct stat& st) {
#if defined(__APPLE__)
    const auto& m = st.st_mtimespec;
#else
    const auto& m = st.st_mtim;
#endif
    // Seconds are widened to 64 bits before the multiplication: 5 s and 7 ns become 5,000,000,007.
    return FileStamp{static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(m.tv_sec) * 1'000'000'000 + m.tv_nsec};
}

DigestCache::DigestCache(std::size_t capacity, FileHasher hasher)
    : capacity_(capacity), hasher_(std::move(hasher)) {}

DigestCache::Entries::iterator DigestCache::find_locked(const std::string& path) const {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
}

std::optional<std::string> DigestCache::lookup(const std::string& path, const FileStamp& stamp) const {
    std::lock_guard lock(mutex_);
    auto it = find_locked(path);
    if (it != entries_.end() && it->stamp == stamp) return it->digest;
    return std::nullopt;
}

std::size_t DigestCache::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

bool DigestCache::contains(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return find_locked(path) != entries_.end();
}

void DigestCache::store(const std::string& path, const FileStamp& stamp, std::string digest) {
    {
        std::lock_guard lock(mutex_);
        claim_locked(path, stamp);
        entries_.back().digest = std::move(digest);
        trim_locked();
    }
    changed_.notify_all();
}

// Erasing first keeps at most one entry per path, which find_locked relies on; adding at the back
// keeps the oldest claim in front, where trim_locked starts.
std::uint64_t DigestCache::claim_locked(const std::string& path, const FileStamp& stamp) const {
    if (auto it = find_locked(path); it != entries_.end()) entries_.erase(it);
    const std::uint64_t ticket = next_ticket_++;
    entries_.push_back(Entry{path, stamp, std::nullopt, ticket});
    return ticket;
}

// Unfinished entries are passed over, so the deque can stay above capacity while they run: with
// capacity 2, A unfinished and B and C finished, B is dropped.
void DigestCache::trim_locked() const {
    while (entries_.size() > capacity_) {
        auto oldest = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.digest; });
        if (oldest == entries_.end()) return;
        entries_.erase(oldest);
    }
}

Result<std::string> DigestCache::compute(const std::string& path, std::uint64_t ticket,
                                         const Interrupted& interrupted) const {
    Result<std::string> digest = hasher_(path, interrupted);
    {
        std::lock_guard lock(mutex_);
        // Looked up by ticket because the path may by now belong to a later claim; the result then
        // goes to this caller but is not kept.
        auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& e) { return e.ticket == ticket; });
        if (it != entries_.end()) {
            // A failed digest is not kept: a waiter tries for itself and gets its own error.
            if (digest) {
                it->digest = digest.value();
            } else {
                entries_.erase(it);
            }
        }
        trim_locked();
    }
    changed_.notify_all();
    return digest;
}

Result<std::string> DigestCache::digest(const std::string& path, const FileStamp& stamp,
                                        const Interrupted& interrupted) const {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (interrupted && interrupted()) return ApiError::local("cancelled");
        auto it = find_locked(path);
        if (it == entries_.end() || it->stamp != stamp) break;
        if (it->digest) return *it->digest;
        ++waiting_;
        // The wait releases the mutex, so the entry may be filled, erased or replaced meanwhile;
        // the loop therefore finds it again instead of reusing the iterator.
        changed_.wait_for(lock, kInterruptCheck);
        --waiting_;
    }
    // Claimed under the same lock as the lookup, so of two callers arriving together one hashes
    // and the other finds its entry.
    const std::uint64_t ticket = claim_locked(path, stamp);
    lock.unlock();
    return compute(path, ticket, interrupted);
}

bool DigestCache::hash_ahead(const std::string& path, const FileStamp& stamp,
                             const Interrupted& interrupted) const {
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(mutex_);
        if (auto it = find_locked(path); it != entries_.end() && it->stamp == stamp) return true;
        ticket = claim_locked(path, stamp);
    }
    return compute(path, ticket, interrupted).ok();
}

}  // namespace lro

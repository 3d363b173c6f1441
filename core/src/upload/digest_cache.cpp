/*
 * Keeps file digests by path together with the size and modification time they were computed for,
 * so a lookup misses once either has changed. One mutex guards the entries, and the oldest go
 * first when the capacity is exceeded.
 */
#include "upload/digest_cache.h"

#include <algorithm>

namespace lro {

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
    // Seconds and nanoseconds joined into one number: 2 s and 5 ns give 2'000'000'005.
    return FileStamp{static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(m.tv_sec) * 1'000'000'000 + m.tv_nsec};
}

std::optional<std::string> DigestCache::lookup(const std::string& path, const FileStamp& stamp) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
        if (e.path == path && e.stamp == stamp) return e.digest;
    }
    return std::nullopt;
}

bool DigestCache::contains(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
}

void DigestCache::store(const std::string& path, const FileStamp& stamp, std::string digest) {
    std::lock_guard lock(mutex_);
    // Leaves at most one entry per path and moves a path stored again to the young end.
    std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
    entries_.push_back(Entry{path, stamp, std::move(digest)});
    while (entries_.size() > capacity_) entries_.pop_front();
}

}  // namespace lro

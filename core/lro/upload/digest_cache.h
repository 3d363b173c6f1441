#pragma once
// Digests of the files to upload, each computed once: the queue hashes the next waiting files while
// others upload, and an upload whose file is being hashed waits for that digest instead of reading the
// file again. An entry counts only while the file keeps its size and modification time.

#include <sys/stat.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "lro/upload/file_hasher.h"
#include "lro/util/result.h"

namespace lro {

struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// The size and modification time of a file (following links); none when it cannot be read.
std::optional<FileStamp> file_stamp(const std::string& path);
FileStamp file_stamp(const struct stat& st);

class DigestCache {
  public:
    // Keeps about `capacity` digests; one being computed is never dropped.
    explicit DigestCache(std::size_t capacity = 16, FileHasher hasher = file_sha256_hex_until);

    // A digest already computed for the file as it is at stamp.
    std::optional<std::string> lookup(const std::string& path, const FileStamp& stamp) const;
    void store(const std::string& path, const FileStamp& stamp, std::string digest);
    // Whether a digest of the file is kept or being computed.
    bool contains(const std::string& path) const;
    // How many callers wait for a digest another thread computes (for tests).
    std::size_t waiting() const;

    // The digest of the file as it is at stamp: the one kept, the one another thread is computing
    // (waited for; should that thread give up, it is computed here), or computed here and kept.
    // `interrupted` ends the wait or the hashing with Local "cancelled".
    Result<std::string> digest(const std::string& path, const FileStamp& stamp,
                               const Interrupted& interrupted) const;
    // Computes and keeps the digest unless one for this stamp is kept or being computed; false when
    // no digest is kept for it afterwards (the file could not be read, or `interrupted`).
    bool hash_ahead(const std::string& path, const FileStamp& stamp, const Interrupted& interrupted) const;

  private:
    struct Entry {
        std::string path;
        FileStamp stamp;
        std::optional<std::string> digest;  // none while it is being computed
        std::uint64_t ticket = 0;           // which computation the entry waits for
    };
    using Entries = std::deque<Entry>;

    Entries::iterator find_locked(const std::string& path) const;
    // Replaces any entry of the path by one being computed here; its ticket.
    std::uint64_t claim_locked(const std::string& path, const FileStamp& stamp) const;
    // Hashes the file, keeps the digest (unless a newer stamp took the entry) and wakes the waiters.
    Result<std::string> compute(const std::string& path, std::uint64_t ticket,
                                const Interrupted& interrupted) const;
    void trim_locked() const;

    // Computing and keeping digests does not change what a digest is: lookups stay const.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable Entries entries_;  // oldest first
    mutable std::uint64_t next_ticket_ = 1;
    mutable std::size_t waiting_ = 0;
    std::size_t capacity_;
    FileHasher hasher_;
};

}  // namespace lro

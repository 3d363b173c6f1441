#pragma once
// Digests computed ahead of an upload: the queue hashes the next waiting files while others upload, so
// hashing does not stand between two uploads. An entry counts only while the file keeps its size and
// modification time.

#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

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
    explicit DigestCache(std::size_t capacity = 16) : capacity_(capacity) {}

    std::optional<std::string> lookup(const std::string& path, const FileStamp& stamp) const;
    void store(const std::string& path, const FileStamp& stamp, std::string digest);
    bool contains(const std::string& path) const;

  private:
    struct Entry {
        std::string path;
        FileStamp stamp;
        std::string digest;
    };
    mutable std::mutex mutex_;
    std::deque<Entry> entries_;  // oldest first
    std::size_t capacity_;
};

}  // namespace lro

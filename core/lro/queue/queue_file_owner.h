#pragma once
// Which queue may write a queue file: only the newest queue opened on it. Saves of one file are
// serialized so that the content of the later save wins.

#include <filesystem>
#include <memory>
#include <mutex>

namespace lro {

class QueueFileOwner {
  public:
    // Makes owner the only writer of file. The caller holds the file's save lock while it claims the
    // file and reads it, so no older queue writes in between.
    static void claim(const std::filesystem::path& file, std::shared_ptr<void> owner);
    // The present writer of file, if it still exists.
    static std::shared_ptr<void> owner(const std::filesystem::path& file);
    // Whether owner is still the writer of file.
    static bool is_owner(const std::filesystem::path& file, const void* owner);
    // The lock of every save of file.
    static std::shared_ptr<std::mutex> save_lock(const std::filesystem::path& file);
};

}  // namespace lro

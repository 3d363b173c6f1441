#pragma once
// Which queue may write a queue file: only the newest queue opened on it. Saves of one file are
// serialized so that the content of the later save wins.

#include <filesystem>
#include <memory>
#include <mutex>

namespace lro {

class QueueFileOwner {
  public:
    // Makes owner the only writer of file and returns the lock that every save of the file takes.
    // The caller holds that lock while it reads the file, so no older queue writes in between.
    static std::shared_ptr<std::mutex> claim(const std::filesystem::path& file,
                                             std::shared_ptr<const void> owner);
    // Whether owner is still the writer of file.
    static bool is_owner(const std::filesystem::path& file, const void* owner);
    // The lock of every save of file.
    static std::shared_ptr<std::mutex> save_lock(const std::filesystem::path& file);
};

}  // namespace lro

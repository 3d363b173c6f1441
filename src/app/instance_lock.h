#pragma once
// One running copy of the program per data folder: two copies would overwrite each other's settings
// and queue files.
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

namespace lro {

// A kernel lock (flock) on "instance.lock" in the data folder, held until this object is destroyed; the
// system releases it when the holder ends, however it ends. Copies of the program that used a Qt lock
// file on the same name take the same kind of lock, so they still keep each other out.
class InstanceLock {
  public:
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // Removes the file while the lock is still held, so no other copy can be holding the name it removes.
    ~InstanceLock();

    // False when no lock file could be made (the program then runs without one).
    bool held() const { return fd_ >= 0; }

  private:
    friend std::unique_ptr<InstanceLock> lock_data_folder(const std::filesystem::path& dir,
                                                          const std::function<void()>& between_open_and_lock);
    InstanceLock(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::filesystem::path path_;
    int fd_ = -1;
};

// The lock of this copy on the data folder; a lock left by a copy that ended without releasing it is
// taken over. Null when another running copy holds it. When the lock file cannot be made at all (a
// read-only folder, or the name taken by a directory or a symbolic link, which is never followed) the
// returned lock is not held and the program runs without it. Nothing is flushed to disk.
std::unique_ptr<InstanceLock> lock_data_folder(const std::filesystem::path& dir);

// The same, running between_open_and_lock after each opening of the file, before its lock is taken:
// where a copy that is ending may remove the file (lets tests place that removal there).
std::unique_ptr<InstanceLock> lock_data_folder(const std::filesystem::path& dir,
                                               const std::function<void()>& between_open_and_lock);

}  // namespace lro

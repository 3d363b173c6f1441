#pragma once
// One running copy of the program per data folder: two copies would overwrite each other's settings
// and queue files.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include "text/language.h"

namespace lro {

// Why the data folder could not be locked, when no other copy holds it.
enum class LockFailure {
    none,
    not_a_file,  // "instance.lock" is a folder, a link or another thing that is not a plain file
    no_lock,     // no lock file could be made, or the file system locks no file
};

// The calls that take the lock on the opened file, each 0 when taken, else an errno value (EWOULDBLOCK
// or EAGAIN when another holder has it). Tests replace them.
struct LockCalls {
    // flock: the kind of lock a Qt lock file takes, so copies that used one keep this one out.
    std::function<int(int fd)> whole_file = nullptr;
    // An open file description's fcntl lock over the whole file, where the file system has no flock
    // (some network and user-space file systems answer ENOLCK).
    std::function<int(int fd)> record = nullptr;
    // Runs after each opening of the file, before its lock is taken: where a copy that is ending may
    // remove the file (lets tests place that removal there).
    std::function<void()> between_open_and_lock = nullptr;
};

int take_flock(int fd);
int take_record_lock(int fd);

class InstanceLock;

// The lock of this copy on the data folder; a lock left by a copy that ended without releasing it is
// taken over. Null when another running copy holds it. A lock that is not held says why: the name is
// taken by something that is not a plain file (never followed, never touched), or no lock can be had
// there (a read-only folder, a file system without locks). Nothing is flushed to disk.
std::unique_ptr<InstanceLock> lock_data_folder(const std::filesystem::path& dir, const LockCalls& calls = {});

// A kernel lock on "instance.lock" in the data folder, held until this object is destroyed; the
// system releases it when the holder ends, however it ends. Copies of the program that used a Qt lock
// file on the same name take the same kind of lock, so they still keep each other out.
class InstanceLock {
  public:
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // Removes the file while the lock is still held, so no other copy can be holding the name it removes.
    ~InstanceLock();

    // False when no lock could be had: the program must not run then (see failure()).
    bool held() const { return fd_ >= 0; }
    LockFailure failure() const { return failure_; }
    // The errno value behind a no_lock failure.
    int error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    friend std::unique_ptr<InstanceLock> lock_data_folder(const std::filesystem::path& dir,
                                                          const LockCalls& calls);
    InstanceLock(std::filesystem::path path, int fd, LockFailure failure = LockFailure::none, int error = 0)
        : path_(std::move(path)), fd_(fd), failure_(failure), error_(error) {}

    std::filesystem::path path_;
    int fd_ = -1;
    LockFailure failure_ = LockFailure::none;
    int error_ = 0;
};

// Why the program does not start with a lock that is not held, and what the user can do about it.
std::string lock_failure_text(const InstanceLock& lock, Language lang);

}  // namespace lro

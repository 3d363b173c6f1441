#include "app/instance_lock.h"

#include <QFile>

namespace lro {

std::unique_ptr<QLockFile> lock_data_folder(const std::filesystem::path& dir) {
    auto lock = std::make_unique<QLockFile>(QFile::decodeName((dir / "instance.lock").c_str()));
    // Only a holder that no longer runs makes the lock stale, never its age: a copy may run for weeks.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0) || lock->error() != QLockFile::LockFailedError) return lock;
    return nullptr;
}

}  // namespace lro

#pragma once
// One running copy of the program per data folder: two copies would overwrite each other's settings
// and queue files.
#include <QLockFile>
#include <filesystem>
#include <memory>

namespace lro {

// The lock of this copy on the data folder, held until it is destroyed; a lock left by a copy that
// ended without releasing it is taken over. Null when another running copy holds it. When the lock
// file cannot be made at all (a read-only folder) the returned lock is not held and the program runs
// without it.
std::unique_ptr<QLockFile> lock_data_folder(const std::filesystem::path& dir);

}  // namespace lro

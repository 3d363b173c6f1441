#pragma once
// The fixed settings of the uploads and of the queue that runs them.

#include <chrono>
#include <cstdint>

#include "lro/upload/file_hasher.h"
#include "lro/util/atomic_file.h"

namespace lro {

// The fixed settings of every upload.
struct UploadConfig {
    std::uint64_t chunk_bytes = 8 * 1024 * 1024;
    std::uint64_t retry_base_ms = 1000;
    std::uint32_t max_retries = 8;
    // How the queue file is saved: unset, it is written in pieces as write_file_atomically_pieces does;
    // a writer set here (a test that stalls the disk) takes the whole text at once.
    FileWriter write_file{};
    // How the journal is replaced by its lines left after a fold, or removed when none are left: unset,
    // as QueueJournal::replace_file does; a test puts a failing one in place.
    FileWriter replace_journal{};
    FileHasher hash_file = file_sha256_hex_until;  // how a file's digest is computed
    // The queue file takes its journal in once the journal passes a quarter of the file and this many
    // bytes: a short queue is not rewritten for every few changes.
    std::uint64_t fold_floor_bytes = 64 * 1024;
    // How often a running upload's sent bytes go to the journal.
    std::chrono::milliseconds journal_progress_every{30'000};
};

}  // namespace lro

#pragma once
// How a file's SHA-256 is computed, a seam so tests can count and hold the hashing.

#include <functional>
#include <string>

#include "lro/util/result.h"

namespace lro {

// Whether a long job should end early: a stop, a pause or a removal.
using Interrupted = std::function<bool()>;

// 64 lower-case hex digits of the file's SHA-256 (as file_sha256_hex), asking `interrupted` (when set)
// before every piece.
Result<std::string> file_sha256_hex_until(const std::string& path, const Interrupted& interrupted);

using FileHasher =
    std::function<Result<std::string>(const std::string& path, const Interrupted& interrupted)>;

}  // namespace lro

#pragma once
// Reading a whole file that must be a regular one: a FIFO would block the reader and a device such as
// /dev/zero would never end.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

namespace lro {

enum class ReadOutcome { ok, missing, failed };

// Reads the whole file into out. On failure, reason says why, naming the file by its name; a file
// larger than max_bytes fails. A link is followed unless no_links is set, in which case it fails.
ReadOutcome read_regular_file(const std::filesystem::path& file, std::string& out, std::string& reason,
                              std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max(),
                              bool no_links = false);

}  // namespace lro

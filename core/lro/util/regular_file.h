#pragma once
// Reading a whole file that must be a regular one: a FIFO would block the reader and a device such as
// /dev/zero would never end.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace lro {

enum class ReadOutcome { ok, missing, failed };

// Reads the whole file into out. On failure, reason says why, naming the file by its name; a file
// larger than max_bytes fails. A link is followed unless no_links is set, in which case it fails.
ReadOutcome read_regular_file(const std::filesystem::path& file, std::string& out, std::string& reason,
                              std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max(),
                              bool no_links = false);

// The same checks, the file handed out a piece at a time: a reader that takes it in as it comes never
// holds it whole.
class RegularFilePieces {
  public:
    RegularFilePieces() = default;
    RegularFilePieces(const RegularFilePieces&) = delete;
    RegularFilePieces& operator=(const RegularFilePieces&) = delete;
    ~RegularFilePieces();

    ReadOutcome open(const std::filesystem::path& file, std::string& reason);
    // The next bytes; empty at the end, or on failure, when failed() tells and reason says why.
    std::string_view next_piece(std::string& reason);
    bool failed() const { return failed_; }

  private:
    int fd_ = -1;
    std::string name_;
    bool failed_ = false;
    char buf_[64 * 1024];
};

}  // namespace lro

#pragma once
// Runs the tus peer (tests/tus_peer/server.mjs: @tus/server with its file store) for one test and reads
// back what it stored.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lro::test {

struct TusPeerFile {
    std::string id;
    std::filesystem::path path;  // the stored bytes
    std::uint64_t size = 0;      // bytes stored so far
    std::uint64_t length = 0;    // Upload-Length it was created with
    std::string filename;        // metadata "filename"
    std::string sha256;          // metadata "sha256"
};

class TusPeer {
  public:
    TusPeer();
    // A peer that accepts this bearer token (for example the access token a fake service issued).
    explicit TusPeer(std::string token);
    // Ends the server (SIGTERM, then SIGKILL) and removes its directory.
    ~TusPeer();
    TusPeer(const TusPeer&) = delete;
    TusPeer& operator=(const TusPeer&) = delete;

    // Starts node and waits until it listens; a failure says what is missing.
    testing::AssertionResult start();

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    const std::string& token() const { return token_; }
    const std::filesystem::path& directory() const { return dir_; }

    std::vector<TusPeerFile> files() const;
    std::optional<TusPeerFile> file_by_filename(const std::string& filename) const;
    static std::string read_data(const TusPeerFile& file);

  private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;   // the child exits when this closes, even if this process dies
    int stdout_fd_ = -1;  // kept open so a late write by node cannot fail
    int port_ = 0;
    std::string token_;
    std::filesystem::path dir_;
};

}  // namespace lro::test

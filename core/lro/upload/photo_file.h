#pragma once
// A photo opened for reading that can never block or feed us for ever: opened without waiting (a FIFO
// has no writer to wait for), then read only when it is a regular file.

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "lro/util/result.h"

namespace lro {

class PhotoFile {
  public:
    // Opens path (following links); Local with the system's text when it cannot be opened, and
    // "{name} is not a regular file" for a FIFO, a folder, a device or a socket.
    static Result<PhotoFile> open(const std::string& path);

    PhotoFile(PhotoFile&& other) noexcept;
    PhotoFile& operator=(PhotoFile&& other) noexcept;
    PhotoFile(const PhotoFile&) = delete;
    PhotoFile& operator=(const PhotoFile&) = delete;
    ~PhotoFile();

    int fd() const { return fd_; }
    const struct stat& status() const { return status_; }
    std::uint64_t size() const { return static_cast<std::uint64_t>(status_.st_size); }

  private:
    PhotoFile(int fd, const struct stat& status) : fd_(fd), status_(status) {}

    int fd_ = -1;
    struct stat status_ {};
};

}  // namespace lro

#include "lro/upload/photo_file.h"
#include "lro/util/utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "lro/upload/file_digest.h"

namespace lro {

namespace {

// The last component of the path, for the message; the folders above it tell the user nothing new.
std::string shown_name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.empty() || !is_valid_utf8(name) ? std::string("the file") : name;
}

}  // namespace

Result<PhotoFile> PhotoFile::open(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; O_NOCTTY: a terminal in its place never
    // becomes the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ApiError::local(os_error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return ApiError::local(os_error_text(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return ApiError::not_a_regular_file(shown_name(path));
    }
    return PhotoFile(fd, st);
}

PhotoFile::PhotoFile(PhotoFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(other.status_) {}

PhotoFile& PhotoFile::operator=(PhotoFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        status_ = other.status_;
    }
    return *this;
}

PhotoFile::~PhotoFile() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace lro

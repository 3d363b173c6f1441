#include "lro/util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <system_error>

namespace lro {

namespace {

ApiError os_failure(int err) {
    return ApiError::local(std::system_category().message(err));
}

}  // namespace

void sync_folder(const std::filesystem::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::filesystem::path temp_sibling(const std::filesystem::path& file) {
    std::filesystem::path tmp = file;
    tmp.replace_extension("tmp");
    return tmp;
}

namespace {

enum class Flush { yes, no };

// Writes the content to the descriptor: 0, errno of a failed write, or kNotMade.
using BodyWriter = std::function<int(int fd)>;
constexpr int kNotMade = -1;

// Runs after the temporary file is complete and flushed, before it is renamed; its error stops the save.
using BeforeRename = std::function<Status()>;

Status write_atomically(const std::filesystem::path& file, const BodyWriter& body, Flush flush,
                        const BeforeRename& before_rename = {}) {
    const std::filesystem::path tmp = temp_sibling(file);
    // A leftover of an earlier run, or a link planted at that name, is removed rather than followed.
    const int unlink_error = ::unlink(tmp.c_str()) != 0 && errno != ENOENT ? errno : 0;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // What still stands there could not be removed (a folder): why is the useful reason, not
        // that the name is taken.
        const int open_error = errno;
        return os_failure(open_error == EEXIST && unlink_error != 0 ? unlink_error : open_error);
    }
    // The rename must only ever expose a complete file, so the data reaches the disk first.
    int err = body(fd);
    if (err == 0 && flush == Flush::yes && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return err == kNotMade ? ApiError::local("the file's content could not be made") : os_failure(err);
    }
    if (before_rename) {
        if (Status ready = before_rename(); !ready) {
            ::unlink(tmp.c_str());
            return ready;
        }
    }
    if (std::rename(tmp.c_str(), file.c_str()) != 0) return os_failure(errno);
    if (flush == Flush::yes) sync_folder(file.parent_path());
    return ok_status();
}

BodyWriter whole(const std::string& content) {
    return [&content](int fd) { return write_all(fd, content) ? 0 : errno; };
}

BodyWriter in_pieces(const PieceSource& next) {
    return [&next](int fd) {
        std::string piece;
        for (;;) {
            piece.clear();
            if (!next(piece)) return kNotMade;
            if (piece.empty()) return 0;
            if (!write_all(fd, piece)) return errno;
        }
    };
}

}  // namespace

Status write_file_atomically_status(const std::filesystem::path& file, const std::string& content) {
    return write_atomically(file, whole(content), Flush::yes);
}

Status write_file_atomically_unflushed(const std::filesystem::path& file, const std::string& content) {
    return write_atomically(file, whole(content), Flush::no);
}

Status write_file_atomically_pieces(const std::filesystem::path& file, const PieceSource& next) {
    return write_atomically(file, in_pieces(next), Flush::yes);
}

Status write_file_atomically_pieces(const std::filesystem::path& file, const PieceSource& next,
                                    const std::function<Status()>& before_rename) {
    return write_atomically(file, in_pieces(next), Flush::yes, before_rename);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

Status append_to_file(const std::filesystem::path& file, std::string_view bytes, bool flush) {
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    const int fd = ::open(file.c_str(), flags, 0600);
    if (fd < 0) return os_failure(errno);
    int err = write_all(fd, bytes) ? 0 : errno;
    if (err == 0 && flush && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) return os_failure(err);
    return ok_status();
}

Status write_file_in_place(const std::filesystem::path& file, std::string_view content) {
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of waiting for one; O_NOFOLLOW:
    // a link is never written through.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Looked at before it is opened: opening a FIFO or a device can itself act (wake a reader, arm
    // a watchdog). The check on the opened file below still covers a swap in between.
    if (struct stat before{};
        ::lstat(file.c_str(), &before) == 0 && !S_ISREG(before.st_mode) && !S_ISLNK(before.st_mode))
        return ApiError::not_a_regular_file(file.filename().string());
    int fd = ::open(file.c_str(), flags, 0666);
    if (fd < 0 && errno == ELOOP) {
        // The link itself goes; the new file takes its name.
        if (::unlink(file.c_str()) != 0) return os_failure(errno);
        fd = ::open(file.c_str(), flags | O_EXCL, 0666);
    }
    const int open_error = errno;
    struct stat st {};
    const bool regular = fd >= 0 ? ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) : false;
    if (fd < 0 || !regular) {
        if (fd >= 0) ::close(fd);
        // What stands there is not a file that can hold the content: say so rather than the errno
        // of the attempt (ENXIO for a FIFO, EISDIR for a folder).
        struct stat there {};
        const bool other_kind = ::lstat(file.c_str(), &there) == 0 && !S_ISREG(there.st_mode);
        if (other_kind || fd >= 0) return ApiError::not_a_regular_file(file.filename().string());
        return os_failure(open_error);
    }
    int err = 0;
    if (::ftruncate(fd, 0) != 0 || !write_all(fd, content)) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) return os_failure(err);
    return ok_status();
}

bool write_file_atomically(const std::filesystem::path& file, const std::string& content) {
    return write_file_atomically_status(file, content).ok();
}

}  // namespace lro

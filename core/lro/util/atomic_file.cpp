#include "lro/util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <random>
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

namespace {

// A hidden name beside the file that nothing else holds: ".{name}.{random}".
std::filesystem::path beside(const std::filesystem::path& file, std::mt19937_64& random) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 10; ++i) suffix += kDigits[random() % (sizeof kDigits - 1)];
    return file.parent_path() / ("." + file.filename().string() + "." + suffix);
}

}  // namespace

Status replace_file(const std::filesystem::path& file, std::string_view content,
                    const DescriptorWriter& write) {
    // Looked at first: opening a FIFO or a device can itself act (wake a reader, arm a watchdog), and a
    // folder is no file to replace. A link is replaced as a name, never followed.
    struct stat old {};
    const bool exists = ::lstat(file.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
        return ApiError::not_a_regular_file(file.filename().string());
    // The user's own protection of a file holds, as it would for writing it in place.
    if (exists && S_ISREG(old.st_mode) && ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
        return os_failure(errno);

    std::mt19937_64 random(std::random_device{}());
    std::filesystem::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = beside(file, random);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return os_failure(errno);
    }
    if (fd < 0) return os_failure(EEXIST);

    const DescriptorWriter& put = write ? write : DescriptorWriter(write_all);
    int err = 0;
    if (exists && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 0777) != 0) err = errno;
    if (err == 0 && !put(fd, content)) err = errno;
    // Only a whole file on the disk may take the name.
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && std::rename(tmp.c_str(), file.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return os_failure(err);
    }
    sync_folder(file.parent_path());
    return ok_status();
}

bool write_file_atomically(const std::filesystem::path& file, const std::string& content) {
    return write_file_atomically_status(file, content).ok();
}

}  // namespace lro

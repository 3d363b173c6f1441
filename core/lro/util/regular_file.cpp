/*
 * Reads regular files, either whole into a string under a size limit or piece by piece through a
 * fixed buffer. Both ways share one opening step, which hands over a descriptor only on success. A
 * missing file is an outcome of its own and leaves the reason untouched, while a failure fills it
 * in.
 */
#include "lro/util/regular_file.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace lro {

namespace {

std::string system_text(int err) {
    return std::system_category().message(err);
}

// Opens the file for reading without blocking; fd is set when the outcome is ok.
ReadOutcome open_regular(const std::filesystem::path& file, std::string& reason, bool no_links, int& fd,
                         struct stat& st) {
    const std::string name = file.filename().string();
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang before its type could be
    // checked. With no_links, a link as the last component makes the open fail, which is reported
    // as failed and not as missing.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (no_links ? O_NOFOLLOW : 0);
    fd = ::open(file.c_str(), flags);
    if (fd < 0) {
        // ENOTDIR means that a parent in the path is no folder, so the file cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR) return ReadOutcome::missing;
        reason = "could not read " + name + ": " + system_text(errno);
        return ReadOutcome::failed;
    }
    if (::fstat(fd, &st) != 0) {
        // The text is made before the close, which may change errno.
        reason = "could not read " + name + ": " + system_text(errno);
        ::close(fd);
        fd = -1;
        return ReadOutcome::failed;
    }
    // Checked on the open descriptor, so the file tested is the one read even if the name is
    // replaced meanwhile.
    if (!S_ISREG(st.st_mode)) {
        reason = name + " is not a regular file";
        ::close(fd);
        fd = -1;
        return ReadOutcome::failed;
    }
    return ReadOutcome::ok;
}

}  // namespace

// Appends to out, and what out already holds counts towards max_bytes: a file of exactly max_bytes
// fits only an empty out. After a failed read out keeps the bytes read so far.
ReadOutcome read_regular_file(const std::filesystem::path& file, std::string& out, std::string& reason,
                              std::uint64_t max_bytes, bool no_links) {
    const std::string name = file.filename().string();
    int fd = -1;
    struct stat st {};
    if (const ReadOutcome opened = open_regular(file, reason, no_links, fd, st); opened != ReadOutcome::ok)
        return opened;
    // Room for the whole file at once: a large one is then neither copied as it grows nor held twice
    // while it does.
    out.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), max_bytes)));
    char buf[64 * 1024];
    ReadOutcome outcome = ReadOutcome::ok;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            reason = "could not read " + name + ": " + system_text(errno);
            outcome = ReadOutcome::failed;
            break;
        }
        if (n == 0) break;
        // Checked as it is read: the file may grow after fstat.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            reason = name + " is too large";
            outcome = ReadOutcome::failed;
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return outcome;
}

RegularFilePieces::~RegularFilePieces() {
    if (fd_ >= 0) ::close(fd_);
}

ReadOutcome RegularFilePieces::open(const std::filesystem::path& file, std::string& reason) {
    name_ = file.filename().string();
    struct stat st {};
    return open_regular(file, reason, false, fd_, st);
}

// An empty view means the end, a failure or no open file; only a new failure sets the reason. The
// view points into the object's buffer, so the next call overwrites it.
std::string_view RegularFilePieces::next_piece(std::string& reason) {
    if (fd_ < 0 || failed_) return {};
    for (;;) {
        const ssize_t n = ::read(fd_, buf_, sizeof buf_);
        if (n >= 0) return {buf_, static_cast<std::size_t>(n)};
        if (errno == EINTR) continue;
        reason = "could not read " + name_ + ": " + system_text(errno);
        failed_ = true;
        return {};
    }
}

}  // namespace lro

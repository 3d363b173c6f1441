#include "app/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>
#include <cstring>
#include <string_view>

#include "lro/util/atomic_file.h"
#include "text/translations.h"

namespace lro {
namespace {

// Enough for copies that end one after another while this one starts; more means something else keeps
// replacing the file, and no lock can be kept on it.
constexpr int kAttempts = 5;

int open_lock_file(const char* path) {
    // No O_EXCL: the file may be left by a copy that ended; the kernel lock, not the file, says who holds
    // it. Not blocking: a named pipe of that name would otherwise wait for a writer.
    for (;;) {
        const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

bool is_plain_file(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The file system has no lock of that kind (as opposed to another holder having it).
bool unsupported(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

// 0 when taken, else errno: flock where the file system has it, else the record lock.
int take_lock(int fd, const LockCalls& calls) {
    const int error = calls.whole_file ? calls.whole_file(fd) : take_flock(fd);
    if (!unsupported(error)) return error;
    return calls.record ? calls.record(fd) : take_record_lock(fd);
}

bool held_elsewhere(int error) {
    return error == EWOULDBLOCK || error == EAGAIN || error == EACCES;
}

// The lock is on the descriptor's file: it only counts while the path still names that file. A copy that
// was ending may have removed it between our open and our flock.
bool still_named_by(int fd, const char* path) {
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::stat(path, &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The lines a Qt lock file holds (pid, executable name, host name), so QLockFile::getLockInfo reads who
// holds the lock. Not flushed: the kernel lock is the lock, the contents only tell who holds it, so a
// failed write leaves the lock held all the same.
void write_holder(int fd) {
    const QByteArray contents = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                                QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() +
                                '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    // Just opened: the offset is at the start.
    if (::ftruncate(fd, 0) != 0) return;
    write_all(fd, std::string_view(contents.constData(), static_cast<std::size_t>(contents.size())));
}

}  // namespace

int take_flock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

int take_record_lock(int fd) {
    // Owned by the open file description, as flock is: released when the file is closed, and a second
    // opening in the same process conflicts with it (a per-process lock would not).
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

InstanceLock::~InstanceLock() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
}

std::unique_ptr<InstanceLock> lock_data_folder(const std::filesystem::path& dir, const LockCalls& calls) {
    std::filesystem::path path = dir / "instance.lock";
    int error = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = open_lock_file(path.c_str());
        if (fd < 0) {
            error = errno;
            // A folder (EISDIR) or a link (ELOOP, never followed) has the name: the user must move it.
            if (error == EISDIR || error == ELOOP) {
                return std::unique_ptr<InstanceLock>(new InstanceLock(path, -1, LockFailure::not_a_file));
            }
            break;
        }
        if (!is_plain_file(fd)) {
            ::close(fd);
            return std::unique_ptr<InstanceLock>(new InstanceLock(path, -1, LockFailure::not_a_file));
        }
        if (calls.between_open_and_lock) calls.between_open_and_lock();
        error = take_lock(fd, calls);
        if (error != 0) {
            ::close(fd);
            if (held_elsewhere(error)) return nullptr;
            break;
        }
        if (!still_named_by(fd, path.c_str())) {
            ::close(fd);
            error = EAGAIN;  // something keeps replacing the file
            continue;
        }
        write_holder(fd);
        return std::unique_ptr<InstanceLock>(new InstanceLock(std::move(path), fd));
    }
    // Never run without the lock: two copies would each write the queue files from their own lines.
    return std::unique_ptr<InstanceLock>(new InstanceLock(std::move(path), -1, LockFailure::no_lock, error));
}

std::string lock_failure_text(const InstanceLock& lock, Language lang) {
    if (lock.failure() == LockFailure::not_a_file)
        return trf(lang, TextKey::lock_not_file, {lock.path().string()});
    const std::string folder = lock.path().parent_path().string();
    return trf(lang, TextKey::lock_unavailable, {folder, std::strerror(lock.error())});
}

}  // namespace lro

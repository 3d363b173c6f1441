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
#include <string_view>

#include "util/atomic_file.h"

namespace lro {
namespace {

// Enough for copies that end one after another while this one starts; more means something else keeps
// replacing the file, and no lock can be kept on it.
constexpr int kAttempts = 5;

int open_lock_file(const char* path) {
    // No O_EXCL: the file may be left by a copy that ended; the kernel lock, not the file, says who holds it.
    for (;;) {
        const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

// 0 when taken, else errno.
int take_lock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EINTR) return errno;
    }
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

InstanceLock::~InstanceLock() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
}

std::unique_ptr<InstanceLock> lock_data_folder(const std::filesystem::path& dir) {
    return lock_data_folder(dir, {});
}

std::unique_ptr<InstanceLock> lock_data_folder(const std::filesystem::path& dir,
                                               const std::function<void()>& between_open_and_lock) {
    std::filesystem::path path = dir / "instance.lock";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = open_lock_file(path.c_str());
        if (fd < 0) break;
        if (between_open_and_lock) between_open_and_lock();
        if (const int error = take_lock(fd); error != 0) {
            ::close(fd);
            if (error == EWOULDBLOCK) return nullptr;
            break;  // no kernel locks here (ENOLCK...): run without one, as for a folder without the file
        }
        if (!still_named_by(fd, path.c_str())) {
            ::close(fd);
            continue;
        }
        write_holder(fd);
        return std::unique_ptr<InstanceLock>(new InstanceLock(std::move(path), fd));
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(std::move(path), -1));
}

}  // namespace lro

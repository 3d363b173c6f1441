#pragma once
// A file whose writer waits: a named pipe put where the program writes, so that opening it blocks
// until the test releases it, as a stalled disk would. Released, the write fails (a pipe cannot be
// synced) and the writer removes the pipe; later writes find the path free.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace lro::test {

class BlockingFile {
  public:
    explicit BlockingFile(std::filesystem::path path) : path_(std::move(path)) {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    }
    // The writer must have ended first: the read end stays open until here so that its write never
    // meets a pipe without a reader.
    ~BlockingFile() {
        release();
        if (fallback_.joinable()) fallback_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    BlockingFile(const BlockingFile&) = delete;
    BlockingFile& operator=(const BlockingFile&) = delete;

    bool made() const { return made_; }

    // Lets the waiting writer (or the next one) go on.
    void release() {
        std::lock_guard lock(mutex_);
        if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        released_.notify_all();
    }

    // Releases it after a while unless the test did before, so that a writer stuck on the calling
    // thread ends the test with a failure instead of a hang.
    void release_after(std::chrono::milliseconds after) {
        fallback_ = std::thread([this, after] {
            {
                std::unique_lock lock(mutex_);
                if (released_.wait_for(lock, after, [&] { return fd_ >= 0; })) return;
            }
            release();
        });
    }

  private:
    std::filesystem::path path_;
    bool made_ = false;
    std::mutex mutex_;
    std::condition_variable released_;
    int fd_ = -1;
    std::thread fallback_;
};

}  // namespace lro::test

#pragma once
// Things that are not regular files, put where a photo was (a FIFO, a folder, a link to an endless
// device), and a bounded wait for work that must not hang on them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <stop_token>
#include <string>

namespace lro::test {

enum class NotAFile { fifo, folder, link_to_dev_zero };

inline const char* describe(NotAFile kind) {
    switch (kind) {
        case NotAFile::fifo:
            return "fifo";
        case NotAFile::folder:
            return "folder";
        case NotAFile::link_to_dev_zero:
            return "link to /dev/zero";
    }
    return "?";
}

// Replaces whatever is at path with kind.
inline void put_in_place(NotAFile kind, const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    switch (kind) {
        case NotAFile::fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
            break;
        case NotAFile::folder:
            ASSERT_TRUE(std::filesystem::create_directory(path)) << path;
            break;
        case NotAFile::link_to_dev_zero:
            std::filesystem::create_symlink("/dev/zero", path);
            break;
    }
}

// Wakes a reader blocked opening the FIFO at path; nothing happens when no reader waits there.
inline void release_fifo(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}

// Runs work on a thread of its own and gives its result. Work still running after the bound is released
// (a stop is requested, a writer opens the FIFO) and reported, so a hang shows as a failure.
template <class Work>
auto bounded(Work work, const std::filesystem::path& path, std::stop_source& stop) {
    auto pending = std::async(std::launch::async, std::move(work));
    // Long enough for a sanitizer build on a machine loaded many times over; a hang lasts for ever.
    if (pending.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting on " << path << " after 60 s";
        stop.request_stop();
        while (pending.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            release_fifo(path);
    }
    return pending.get();
}

}  // namespace lro::test

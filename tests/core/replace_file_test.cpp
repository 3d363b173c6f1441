// A file the user names is replaced whole or not at all: the new content is written beside it and
// renamed over it, so a full disk leaves the older file as it was. What stands at the name and is not a
// file (a FIFO, a device, a folder) is refused before it is ever opened, since opening a FIFO or a
// device can itself act (wake a reader, arm a watchdog).

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "lro/util/atomic_file.h"
#include "scratch_dir_test.h"

namespace lro::test {
namespace {

namespace fs = std::filesystem;

using ReplaceFile = ScratchDirTest;

// A FIFO whose reader learns of every writer that opens it: once one has come and gone, the reader
// sees a hang-up.
TEST_F(ReplaceFile, RefusesAFifoWithAReaderWithoutOpeningItForWriting) {
    const fs::path fifo = dir / "qr.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    const Status saved = replace_file(fifo, "qr-bytes");

    pollfd seen{reader, POLLIN, 0};
    ASSERT_GE(::poll(&seen, 1, 0), 0);
    ::close(reader);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), ApiError::not_a_regular_file("qr.png"));
    EXPECT_EQ(seen.revents & POLLHUP, 0) << "a writer opened the FIFO";
}

TEST_F(ReplaceFile, AFullDiskLeavesTheOlderFileWholeAndSaysWhy) {
    const fs::path qr = dir / "qr.png";
    write(qr, "the older QR code");
    // The disk fills half-way through the new content.
    const DescriptorWriter full_disk = [](int fd, std::string_view bytes) {
        const auto half = static_cast<std::size_t>(::write(fd, bytes.data(), bytes.size() / 2));
        EXPECT_EQ(half, bytes.size() / 2);
        errno = ENOSPC;
        return false;
    };

    const Status saved = replace_file(qr, std::string(4096, 'n'), full_disk);

    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), ApiError::local("No space left on device"));
    EXPECT_EQ(read(qr), "the older QR code");
    EXPECT_EQ(names(), std::vector<std::string>{"qr.png"}) << "the half-written file stayed beside it";
}

TEST_F(ReplaceFile, WhatStandsAtTheNameIsReplacedOnlyWhenItIsAFileOrALink) {
    const fs::path other = dir / "other.txt";
    struct Case {
        const char* what;
        std::function<fs::path()> make;  // the name to save to
        bool saved;
    };
    const Case cases[] = {
        {"nothing", [&] { return dir / "new.png"; }, true},
        {"an older file",
         [&] {
             write(dir / "old.png", std::string(10000, 'o'));
             return dir / "old.png";
         },
         true},
        {"a link to another file, which stays as it was",
         [&] {
             write(other, "not the QR code");
             fs::create_symlink(other, dir / "link.png");
             return dir / "link.png";
         },
         true},
        {"a folder",
         [&] {
             fs::create_directory(dir / "folder.png");
             return dir / "folder.png";
         },
         false},
        {"a device", [] { return fs::path("/dev/null"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path name = c.make();
        const Status saved = replace_file(name, "qr-bytes");
        if (!c.saved) {
            ASSERT_FALSE(saved.ok());
            EXPECT_EQ(saved.error(), ApiError::not_a_regular_file(name.filename().string()));
            continue;
        }
        ASSERT_TRUE(saved.ok()) << saved.error().text();
        EXPECT_FALSE(fs::is_symlink(name));
        EXPECT_EQ(read(name), "qr-bytes");
    }
    EXPECT_EQ(read(other), "not the QR code");
    EXPECT_TRUE(fs::is_directory(dir / "folder.png"));
    EXPECT_EQ(names(),
              (std::vector<std::string>{"folder.png", "link.png", "new.png", "old.png", "other.txt"}));
}

TEST_F(ReplaceFile, ANewFileFollowsTheUmaskAndAReplacedOneKeepsItsPermissions) {
    const mode_t umask_was = ::umask(022);
    write(dir / "kept.png", "old");
    fs::permissions(dir / "kept.png", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    const Status made = replace_file(dir / "made.png", "qr");
    const Status kept = replace_file(dir / "kept.png", "qr");
    ::umask(umask_was);

    ASSERT_TRUE(made.ok());
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(fs::status(dir / "made.png").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                              fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(fs::status(dir / "kept.png").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace lro::test

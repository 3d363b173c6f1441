// The data folder's lock: one holder at a time, a lock file left without a holder taken over, a name
// where no lock file can be made refused untouched, and a file system without flock locked all the same.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include <errno.h>

#include <QCoreApplication>
#include <QLockFile>

#include "app/instance_lock.h"

namespace lro::test {
namespace {

namespace fs = std::filesystem;

class InstanceLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lro-lock-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        dir_ = root_ / "data";
        fs::create_directory(dir_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path lock_file() const { return dir_ / "instance.lock"; }

    fs::path root_;  // the data folder and, beside it, what a symbolic link may point to
    fs::path dir_;
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

TEST_F(InstanceLockTest, ASecondLockOnTheFolderIsRefusedUntilTheFirstIsReleased) {
    auto first = lock_data_folder(dir_);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->held());
    EXPECT_FALSE(lock_data_folder(dir_));
    EXPECT_FALSE(lock_data_folder(dir_)) << "a refused attempt left the lock free";

    first.reset();
    EXPECT_FALSE(fs::exists(lock_file())) << "removed on release";
    auto again = lock_data_folder(dir_);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->held());
}

TEST_F(InstanceLockTest, ALeftoverFileWithoutAHolderIsTakenAndRewrittenWithOurPid) {
    // Longer than what the holder writes, so a rewrite without truncating leaves some behind.
    const std::string garbage(4096, '#');
    write_file(lock_file(), "999999999\nsomeone\nelsewhere\n" + garbage);

    auto lock = lock_data_folder(dir_);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->held());
    qint64 pid = 0;
    EXPECT_TRUE(QLockFile(QString::fromStdString(lock_file().string())).getLockInfo(&pid, nullptr, nullptr));
    EXPECT_EQ(pid, QCoreApplication::applicationPid());
    EXPECT_EQ(slurp(lock_file()).find('#'), std::string::npos) << slurp(lock_file());
}

// A copy from before this lock took a Qt lock file on the same name, which also takes flock: the two
// keep each other out in both orders.
TEST_F(InstanceLockTest, AQtLockFileOnTheSameNameAndThisLockKeepEachOtherOut) {
    const QString name = QString::fromStdString(lock_file().string());
    {
        QLockFile earlier(name);
        earlier.setStaleLockTime(0);  // as the earlier copy did
        ASSERT_TRUE(earlier.tryLock(0));
        EXPECT_FALSE(lock_data_folder(dir_));
    }
    {
        auto lock = lock_data_folder(dir_);
        ASSERT_TRUE(lock && lock->held());
        QLockFile earlier(name);
        earlier.setStaleLockTime(0);
        EXPECT_FALSE(earlier.tryLock(0));
        EXPECT_EQ(earlier.error(), QLockFile::LockFailedError);
    }
}

// A name where no lock file can be made, whoever runs the program (permissions would not stop root).
struct Unlockable {
    const char* what;
    std::function<void(const fs::path& name, const fs::path& elsewhere)> make;
    std::function<void(const fs::path& name, const fs::path& elsewhere)> expect_untouched;
};

TEST_F(InstanceLockTest, AFolderOrALinkOfTheLockFilesNameIsRefusedUntouchedWithWhatToDo) {
    const std::string precious = "someone else's file\n";
    const Unlockable cases[] = {
        {"a directory", [](const fs::path& name, const fs::path&) { fs::create_directory(name); },
         [](const fs::path& name, const fs::path&) { EXPECT_TRUE(fs::is_directory(name)); }},
        {"a symbolic link to a file elsewhere",
         [&](const fs::path& name, const fs::path& elsewhere) {
             write_file(elsewhere, precious);
             fs::create_symlink(elsewhere, name);
         },
         [&](const fs::path& name, const fs::path& elsewhere) {
             EXPECT_TRUE(fs::is_symlink(name));
             EXPECT_EQ(slurp(elsewhere), precious);
         }},
        {"a symbolic link to a missing file",
         [](const fs::path& name, const fs::path& elsewhere) { fs::create_symlink(elsewhere, name); },
         [](const fs::path& name, const fs::path& elsewhere) {
             EXPECT_TRUE(fs::is_symlink(name));
             EXPECT_FALSE(fs::exists(elsewhere)) << "created through the link";
         }},
    };
    for (const Unlockable& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path elsewhere = root_ / "elsewhere";
        fs::remove_all(lock_file());
        fs::remove_all(elsewhere);
        c.make(lock_file(), elsewhere);

        auto lock = lock_data_folder(dir_);
        ASSERT_TRUE(lock) << "refused as if another copy held it";
        EXPECT_FALSE(lock->held());
        EXPECT_EQ(lock->failure(), LockFailure::not_a_file);
        EXPECT_EQ(lock_failure_text(*lock, kEnglish),
                  "“" + lock_file().string() +
                      "” is a folder or a link, not the lock file of Lumaro Uploader. Remove it or give "
                      "it another name, then start Lumaro Uploader again.");
        lock.reset();
        c.expect_untouched(lock_file(), elsewhere);
    }
}

// A copy that ends removes the file while still holding it; one that opened the file just before
// then takes the lock of a file no longer in the folder, and must not count it as the folder's lock.
TEST_F(InstanceLockTest, AFileRemovedBetweenOpeningAndLockingIsNotCountedAsTheLock) {
    struct Case {
        const char* what;
        bool another_starts;  // a third copy takes the name before this one takes its lock
    };
    for (const Case c :
         {Case{"the holder ends", false}, Case{"the holder ends and another copy starts", true}}) {
        SCOPED_TRACE(c.what);
        auto ending = lock_data_folder(dir_);
        ASSERT_TRUE(ending && ending->held());
        std::unique_ptr<InstanceLock> other;
        bool first_attempt = true;
        auto lock = lock_data_folder(dir_, LockCalls{.between_open_and_lock = [&] {
                                         if (!std::exchange(first_attempt, false)) return;
                                         ending.reset();
                                         if (c.another_starts) other = lock_data_folder(dir_);
                                     }});
        if (c.another_starts) {
            ASSERT_TRUE(other && other->held());
            EXPECT_FALSE(lock) << "two copies hold the folder";
        } else {
            ASSERT_TRUE(lock);
            EXPECT_TRUE(lock->held());
            EXPECT_FALSE(lock_data_folder(dir_)) << "the lock taken is not the folder's";
        }
    }
}

// A file system without flock (ENOLCK, as some network file systems answer) is locked with the
// fcntl lock instead, which keeps a second copy out all the same; where no lock at all can be had the
// program is refused, never run unlocked.
TEST_F(InstanceLockTest, WithoutFlockTheRecordLockKeepsASecondCopyOutAndWithoutAnyLockNoneRuns) {
    const auto no_flock = [](int) { return ENOLCK; };
    struct Case {
        const char* what;
        LockCalls calls;
        bool held;
    };
    const Case cases[] = {
        {"no flock", LockCalls{.whole_file = no_flock}, true},
        {"flock not supported", LockCalls{.whole_file = [](int) { return EOPNOTSUPP; }}, true},
        {"no lock at all", LockCalls{.whole_file = no_flock, .record = no_flock}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = lock_data_folder(dir_, c.calls);
        ASSERT_TRUE(first) << "refused as if another copy held it";
        EXPECT_EQ(first->held(), c.held);
        if (c.held) {
            EXPECT_FALSE(lock_data_folder(dir_, c.calls)) << "a second copy on the same file system ran";
            first.reset();
            auto again = lock_data_folder(dir_, c.calls);
            ASSERT_TRUE(again) << "the lock was not released";
            EXPECT_TRUE(again->held());
        } else {
            EXPECT_EQ(first->failure(), LockFailure::no_lock);
            EXPECT_EQ(lock_failure_text(*first, kEnglish),
                      "The data folder “" + dir_.string() +
                          "” cannot be locked (No locks available), so another copy of Lumaro Uploader "
                          "could overwrite its queue. Make the folder writable, or set LRO_UPLOADER_DATA_DIR "
                          "to a folder on a disk that supports file locks, then start again.");
        }
    }
}

}  // namespace
}  // namespace lro::test

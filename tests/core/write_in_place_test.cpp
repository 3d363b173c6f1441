// A file the user names is written in place only when it is a regular file (or nothing yet): what
// stands there otherwise is refused before it is ever opened, since opening a FIFO or a device can
// itself act (wake a reader, arm a watchdog).

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "lro/util/atomic_file.h"

namespace lro::test {
namespace {

namespace fs = std::filesystem;

// A FIFO whose reader learns of every writer that opens it: once one has come and gone, the reader
// sees a hang-up.
TEST(WriteInPlace, RefusesAFifoWithAReaderWithoutOpeningItForWriting) {
    const fs::path dir = fs::temp_directory_path() / ("write-in-place-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path fifo = dir / "qr.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    const Status saved = write_file_in_place(fifo, "qr-bytes");

    pollfd seen{reader, POLLIN, 0};
    ASSERT_GE(::poll(&seen, 1, 0), 0);
    ::close(reader);
    fs::remove_all(dir);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), ApiError::not_a_regular_file("qr.png"));
    EXPECT_EQ(seen.revents & POLLHUP, 0) << "a writer opened the FIFO";
}

}  // namespace
}  // namespace lro::test

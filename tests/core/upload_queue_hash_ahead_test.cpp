// Files are hashed ahead while others upload; a digest counts only while its file is unchanged.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "sha256.h"
#include "upload/digest_cache.h"
#include "upload_queue_fixture.h"

namespace lro::test {
namespace {

TEST(DigestCache, ADigestCountsOnlyForTheSameSizeAndModificationTime) {
    DigestCache cache(2);
    cache.store("/a.jpg", FileStamp{10, 100}, "da");
    EXPECT_EQ(cache.lookup("/a.jpg", FileStamp{10, 100}), "da");
    EXPECT_EQ(cache.lookup("/a.jpg", FileStamp{10, 101}), std::nullopt);  // touched
    EXPECT_EQ(cache.lookup("/a.jpg", FileStamp{11, 100}), std::nullopt);  // grown
    EXPECT_EQ(cache.lookup("/b.jpg", FileStamp{10, 100}), std::nullopt);

    cache.store("/a.jpg", FileStamp{11, 200}, "da2");  // replaces
    cache.store("/b.jpg", FileStamp{1, 1}, "db");
    cache.store("/c.jpg", FileStamp{1, 1}, "dc");  // over capacity: the oldest goes
    EXPECT_FALSE(cache.contains("/a.jpg"));
    EXPECT_EQ(cache.lookup("/c.jpg", FileStamp{1, 1}), "dc");
}

class UploadQueueHashAheadTest : public UploadQueueFixture {};

TEST_F(UploadQueueHashAheadTest, AFileChangedAfterItWasHashedAheadIsUploadedWithItsNewDigest) {
    config.chunk_bytes = 64 * 1024;
    open(queue_file, false);
    queue->set_concurrency(1);
    queue->set_speed_limit(128 * 1024);  // the first upload takes about two seconds
    queue->start_dispatcher();
    const Item first = photo("first.jpg", 256 * 1024, 1);
    const Item second = photo("second.jpg", 4096, 2);
    queue->enqueue_items({first, second}, {false, false});

    // While the first uploads, the second is hashed ahead; then it changes (same size, new time).
    ASSERT_TRUE(fake.wait_until([&] { return queue->has_digest_ahead(second.path); }));
    ASSERT_FALSE(fake.upload_by_filename("second.jpg")) << "the second started before the test changed it";
    write_bytes(second.path, payload(second.size, 99));
    const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, second.path.c_str(), later, 0), 0);

    queue->set_speed_limit(0);
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 2; }));
    const auto upload = fake.upload_by_filename("second.jpg");
    ASSERT_TRUE(upload);
    const std::string now = read_bytes(second.path);
    EXPECT_EQ(upload->sha256, sha256_hex(now));
    EXPECT_TRUE(upload->data == now);
}

}  // namespace
}  // namespace lro::test

// A queued photo replaced by something that is not a regular file: its item fails with a clear text,
// the other files upload, and neither hashing ahead nor the quit waits on it.

#include <gtest/gtest.h>

#include <future>

#include "not_a_file.h"
#include "upload_queue_fixture.h"

namespace lro::test {
namespace {

class NotAFileQueueTest : public UploadQueueFixture {};

TEST_F(NotAFileQueueTest, ItemFailsWithItsTextAndTheQueueEndsAtOnce) {
    open(std::nullopt, false);
    queue->set_concurrency(1);
    queue->start_dispatcher();
    // While the first file uploads, the next one is hashed ahead.
    fake.script("tus.patch", {Fault::delayed(300ms)});
    std::vector<Item> items = {photo("good.jpg", 4096)};
    const std::vector<NotAFile> kinds = {NotAFile::fifo, NotAFile::folder, NotAFile::link_to_dev_zero};
    for (const NotAFile kind : kinds) {
        items.push_back(photo(std::string("bad-") + std::to_string(static_cast<int>(kind)) + ".jpg", 4096));
        put_in_place(kind, items.back().path);
    }
    queue->enqueue_items(items, std::vector<bool>(items.size(), false));

    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 1 && s.failed_count == 3; }));
    for (const Item& item : queue->queue_items()) {
        if (item.name == "good.jpg") continue;
        SCOPED_TRACE(item.name);
        EXPECT_EQ(item.status, ItemStatus::failed);
        EXPECT_EQ(item.error, item.name + " is not a regular file");
    }

    std::stop_source unused;
    bounded([&] { runtime.shutdown(); }, items[1].path, unused);
}

}  // namespace
}  // namespace lro::test

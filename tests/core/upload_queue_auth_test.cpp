// The upload queue when the sign-in fails or expires under running uploads: a lost sign-in pauses the
// whole queue, and uploads that meet an expired token together share one refresh.

#include <gtest/gtest.h>

#include "upload_queue_fixture.h"

namespace lro::test {
namespace {

class UploadQueueAuthTest : public UploadQueueFixture {};

TEST_F(UploadQueueAuthTest, SignedOutUploadPausesTheQueueAndTheOtherRunningUploads) {
    open(queue_file, false);
    queue->set_speed_limit(128 * 1024);  // two seconds per PATCH
    queue->start_dispatcher();
    const Item slow = photo("slow.jpg", 512 * 1024, 1);
    queue->enqueue_items({slow}, {false});
    ASSERT_TRUE(fake.wait_until([&] { return fake.current_patches() == 1; }));

    // The PATCH under way was let in; the next request of any upload is refused and so is the refresh.
    fake.revoke_refresh_tokens();
    fake.expire_access_tokens();
    const Item quick = photo("quick.jpg", 1000, 2);
    queue->enqueue_items({quick}, {false});
    ASSERT_TRUE(wait_for([&](const QueueSnapshot& s) {
        const auto items = queue->queue_items();
        return s.signed_out && s.paused && items.size() == 2 && items[1].status == ItemStatus::queued;
    }));
    EXPECT_FALSE(client.current_tokens());

    // A new sign-in while the slow PATCH still runs: only the pause stops that upload now.
    const TokenPair again = fake.issue_tokens("ann");
    client.set_tokens(Tokens{again.access, again.refresh});
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.uploading_count == 0; }));
    const Item stopped = item_with_id(1).value();
    EXPECT_EQ(stopped.status, ItemStatus::queued);
    ASSERT_TRUE(stopped.url);
    std::size_t slow_patches = 0;
    for (const auto& r : requests_on(*stopped.url, 0)) slow_patches += r.route == "tus.patch" ? 1 : 0;
    EXPECT_EQ(slow_patches, 1u);
    EXPECT_EQ(fake.count("auth.refresh"), 1u);
    EXPECT_EQ(fake.uploads().size(), 1u);

    queue->set_speed_limit(0);
    const std::uint64_t mark = last_seq();
    queue->resume_queue();
    const QueueSnapshot resumed_state = queue->snapshot_queue();
    EXPECT_FALSE(resumed_state.paused);
    EXPECT_FALSE(resumed_state.signed_out);
    ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.done_count == 2; }));
    const auto resumed = requests_on(*stopped.url, mark);
    ASSERT_GE(resumed.size(), 2u);
    EXPECT_EQ(resumed[0].route, "tus.head");
    EXPECT_EQ(resumed[1].header("upload-offset"), std::to_string(kChunk));
    EXPECT_TRUE(stored(slow) == read_bytes(slow.path));
    EXPECT_TRUE(stored(quick) == read_bytes(quick.path));
}

TEST_F(UploadQueueAuthTest, RefreshHappensOnceForConcurrent401s) {
    config.chunk_bytes = 128 * 1024;
    open(std::nullopt, false);
    queue->set_speed_limit(512 * 1024);  // a quarter of a second per PATCH
    queue->start_dispatcher();
    const std::vector<Item> items = {photo("a.jpg", 512 * 1024, 1), photo("b.jpg", 512 * 1024, 2),
                                     photo("c.jpg", 512 * 1024, 3)};
    queue->enqueue_items(items, {false, false, false});
    ASSERT_TRUE(fake.wait_until([&] { return fake.current_patches() == 3; }));

    // Each upload's next PATCH goes out with the expired token well before the slow refresh answers.
    fake.script("auth.refresh", {Fault::delayed(800ms)});
    fake.expire_access_tokens();
    ASSERT_TRUE(wait_for(
        [](const QueueSnapshot& s) { return s.done_count == 3 || s.failed_count > 0 || s.signed_out; }, 15s));

    EXPECT_EQ(queue->snapshot_queue().done_count, 3u);
    EXPECT_FALSE(queue->snapshot_queue().signed_out);
    EXPECT_EQ(count_status("tus.patch", 401), 3u);
    EXPECT_EQ(fake.count("auth.refresh"), 1u);
    for (const Item& i : items) EXPECT_TRUE(stored(i) == read_bytes(i.path)) << i.name;
}

}  // namespace
}  // namespace lro::test

// A failed item counts as a network problem, which the window retries by itself, only when its upload
// failed for one: the kind of the failure is kept with the item and in the queue file, so a service
// message that merely reads like a network problem is never taken for one. Files written before kinds
// were kept still tell it by the text.

#include <gtest/gtest.h>

#include "upload_queue_fixture.h"

namespace lro::test {
namespace {

class UploadQueueErrorKindTest : public UploadQueueFixture {};

TEST_F(UploadQueueErrorKindTest,
       OnlyAnUploadThatFailedForTheNetworkCountsAsANetworkProblemAlsoAfterReopening) {
    const struct {
        const char* what;
        Fault create;
        unsigned network;
    } cases[] = {
        {"the connection broke", Fault::cut_after_bytes(0), 1},
        {"the service refused with a message that reads like a network problem",
         Fault::error(400, "network problem: the event is closed"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(queue_file);
        fs::remove(QueueJournal::path_for(queue_file));
        fake.script("tus.create", {c.create});
        open(queue_file, true);
        queue->enqueue_items({photo("a.jpg", 1000)}, {false});
        ASSERT_TRUE(wait_for([](const QueueSnapshot& s) { return s.failed_count == 1; }));
        EXPECT_EQ(queue->snapshot_queue().failed_network_count, c.network);

        queue->close();
        open(queue_file, false);
        const QueueSnapshot reopened = queue->snapshot_queue();
        EXPECT_EQ(reopened.failed_count, 1u);
        EXPECT_EQ(reopened.failed_network_count, c.network);
        queue->close();
    }
}

TEST_F(UploadQueueErrorKindTest, AFileWrittenWithoutKindsTellsANetworkProblemByItsText) {
    write_bytes(queue_file,
                R"([{"id":1,"path":"/p/a.jpg","name":"a.jpg","size":10,"event":"ev","status":"failed",)"
                R"("sent":0,"error":"network problem: error sending request","final_name":null,"url":null},)"
                R"({"id":2,"path":"/p/b.jpg","name":"b.jpg","size":10,"event":"ev","status":"failed",)"
                R"("sent":0,"error":"the event is closed","final_name":null,"url":null}])");
    open(queue_file, false);
    const QueueSnapshot s = queue->snapshot_queue();
    EXPECT_EQ(s.failed_count, 2u);
    EXPECT_EQ(s.failed_network_count, 1u);
}

}  // namespace
}  // namespace lro::test

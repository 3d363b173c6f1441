// A session whose queue file is still being read: the window goes on, commands asked for meanwhile run
// on the queue once it is open, in order, and a session that ends first leaves its queue closed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "lro/api/api_client.h"
#include "lro/queue/upload_queue.h"
#include "lro/runtime/runtime.h"
#include "state/session_state.h"

namespace lro::test {
namespace {

using namespace std::chrono_literals;

// A queue opening that the test lets finish.
class HeldOpening {
  public:
    explicit HeldOpening(Runtime& runtime) : runtime_(runtime) {}

    // Installs a session for user whose queue (in memory) opens once release() is called.
    void start(SessionState& session, const std::string& user) {
        auto promise = std::make_shared<std::promise<std::shared_ptr<UploadQueue>>>();
        QueueWorker worker{ApiClient::create("http://127.0.0.1:9"), nullptr, user,
                           promise->get_future().share()};
        session.open_worker(std::move(worker), [this, &session, promise](std::uint64_t opening) {
            {
                std::unique_lock lock(mu_);
                held_ = true;
                cv_.notify_all();
                cv_.wait_for(lock, 30s, [&] { return released_; });
            }
            queue_ =
                UploadQueue::open_queue(runtime_, ApiClient::create("http://127.0.0.1:9"), std::nullopt, {});
            published_ = session.publish_queue(opening, queue_);
            if (!published_) queue_->close();
            promise->set_value(queue_);
        });
    }
    bool wait_held() {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, 30s, [&] { return held_; });
    }
    void release() {
        std::lock_guard lock(mu_);
        released_ = true;
        cv_.notify_all();
    }

    std::shared_ptr<UploadQueue> queue_;
    bool published_ = false;

  private:
    Runtime& runtime_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool held_ = false;
    bool released_ = false;
};

struct OpeningFixture : testing::Test {
    OpeningFixture() { session = std::make_unique<SessionState>(runtime); }
    ~OpeningFixture() override {
        opening.release();
        session->wait_for_queue_commands(30s);
        session.reset();
        runtime.shutdown();
    }

    Runtime runtime;
    std::unique_ptr<SessionState> session;
    HeldOpening opening{runtime};
};

TEST_F(OpeningFixture, CommandsAskedWhileTheQueueOpensRunOnItOnceOpenInTheOrderAsked) {
    opening.start(*session, "ann");
    ASSERT_TRUE(opening.wait_held());
    // The session is there, its queue not yet: nothing on the UI thread waits for it.
    EXPECT_FALSE(session->current_queue());
    EXPECT_TRUE(session->current_client());
    ASSERT_TRUE(session->opened_queue().valid());

    std::vector<std::string> ran;
    session->run_queue_command([&](UploadQueue& q) {
        ran.push_back("pause");
        q.pause_queue();
    });
    session->run_queue_command([&](UploadQueue& q) {
        ran.push_back("limit");
        q.set_speed_limit(1234);
    });
    EXPECT_FALSE(session->wait_for_queue_commands(100ms));
    EXPECT_TRUE(ran.empty());

    opening.release();
    ASSERT_TRUE(session->wait_for_queue_commands(30s));
    EXPECT_TRUE(opening.published_);
    EXPECT_EQ(session->current_queue(), opening.queue_);
    EXPECT_EQ(wait_opened(session->opened_queue()), opening.queue_);
    EXPECT_EQ(ran, (std::vector<std::string>{"pause", "limit"}));
    const QueueSnapshot s = opening.queue_->snapshot_queue();
    EXPECT_TRUE(s.paused);
    EXPECT_EQ(s.limit, 1234u);
}

// The session ends, or another opens, while the file is read: the queue read for it is never put in
// place, and the commands asked for in that session still reach it (closed), as they would have.
TEST_F(OpeningFixture, AQueueWhoseSessionEndedWhileItOpenedIsNotPutInPlace) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "another session opened" : "signed out");
        HeldOpening held(runtime);
        held.start(*session, "ann");
        ASSERT_TRUE(held.wait_held());
        bool ran = false;
        session->run_queue_command([&](UploadQueue&) { ran = true; });
        const auto first = session->opened_queue();
        session->take_queue_worker(SessionEnd::signed_out);
        if (replaced) {
            session->install_worker(QueueWorker{ApiClient::create("http://127.0.0.1:9"), nullptr, "bob"});
        }
        held.release();
        ASSERT_TRUE(session->wait_for_queue_commands(30s));
        EXPECT_FALSE(held.published_);
        EXPECT_EQ(session->current_queue(), nullptr);
        EXPECT_EQ(wait_opened(first), held.queue_);
        EXPECT_TRUE(ran);
        session->take_queue_worker(SessionEnd::signed_out);
    }
}

TEST(WaitOpened, AnOpeningThatNeverRanGivesNoQueue) {
    EXPECT_EQ(wait_opened({}), nullptr);
    std::shared_future<std::shared_ptr<UploadQueue>> dropped;
    {
        std::promise<std::shared_ptr<UploadQueue>> never;
        dropped = never.get_future().share();
    }
    EXPECT_EQ(wait_opened(dropped), nullptr);
}

}  // namespace
}  // namespace lro::test

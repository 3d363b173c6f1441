// The executor: threads all named "lro-net", a pool that grows while every thread is held, sleeps and
// waits that shutdown ends at once, the one-pending-wake rule.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>

#include "api/api_error.h"
#include "api/auth_calls.h"
#include "fake_service.h"
#include "runtime/runtime.h"

using namespace lro;
using namespace lro::test;
using namespace std::chrono_literals;

namespace {
std::string thread_name() {
    char buf[32] = {0};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}
}  // namespace

TEST(Runtime, ServiceCallsAndBlockingWorkRunOnThreadsNamedLroNet) {
    Runtime rt(4);
    std::promise<std::string> net, blocking;
    rt.spawn([&] { net.set_value(thread_name()); });
    rt.spawn_blocking([&] { blocking.set_value(thread_name()); });
    EXPECT_EQ(net.get_future().get(), "lro-net");
    EXPECT_EQ(blocking.get_future().get(), "lro-net");
}

// Tasks that stay on their threads until the test lets them go.
class HeldTasks {
  public:
    explicit HeldTasks(Runtime& rt) : rt_(rt) {}
    ~HeldTasks() { release(); }

    void hold(int n) {
        for (int i = 0; i < n; ++i) {
            rt_.spawn([this] {
                std::unique_lock lock(mutex_);
                ++held_;
                cv_.notify_all();
                cv_.wait(lock, [this] { return released_; });
            });
        }
    }
    bool wait_held(int n) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 5s, [&] { return held_ >= n; });
    }
    int held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }

  private:
    Runtime& rt_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int held_ = 0;
    bool released_ = false;
};

TEST(Runtime, ASignInAnswersWithinASecondWhileTheServiceHoldsFourCalls) {
    FakeService fake;
    fake.add_user("ana", "pw", {{"id", "u-1"}, {"username", "ana"}, {"email", nullptr}, {"role", "member"}});
    const TokenPair pair = fake.issue_tokens("ana");
    fake.script("auth.logout", std::vector<Fault>(4, Fault::delayed(20s)));
    std::promise<std::string> signed_in;
    Runtime rt(4);
    HttpOptions http;
    http.stop = rt.stop_token();
    const ApiClient client = ApiClient::create(fake.base_url(), {}, http);
    client.set_tokens(Tokens{pair.access, pair.refresh});
    for (int i = 0; i < 4; ++i) rt.spawn([client] { request_logout(client); });
    ASSERT_TRUE(fake.wait_until([&] { return fake.count("auth.logout") == 4; }));

    rt.spawn([&, client] {
        auto login = request_login(client, "ana", "pw");
        signed_in.set_value(login ? "signed in" : display_api_error(login.error()));
    });
    auto answer = signed_in.get_future();
    ASSERT_EQ(answer.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(answer.get(), "signed in");
}

TEST(Runtime, ThePoolGrowsUpToItsBoundAndAddedThreadsEndWhenIdle) {
    Runtime rt(RuntimeLimits{2, 5, 100ms});
    HeldTasks held(rt);
    held.hold(8);
    ASSERT_TRUE(held.wait_held(5));
    EXPECT_EQ(rt.net_thread_count(), 5u);
    EXPECT_EQ(held.held(), 5);  // the other three wait for a thread
    held.release();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (rt.net_thread_count() > 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(held.held(), 8);
    EXPECT_EQ(rt.net_thread_count(), 2u);
}

TEST(Runtime, BlockingWorkNeverHoldsBackServiceCalls) {
    Runtime rt(4);
    std::atomic<bool> release{false};
    for (int i = 0; i < 8; ++i) {
        rt.spawn_blocking([&] {
            while (!release.load()) std::this_thread::sleep_for(1ms);
        });
    }
    std::promise<void> answered;
    rt.spawn([&] { answered.set_value(); });
    EXPECT_EQ(answered.get_future().wait_for(5s), std::future_status::ready);
    release = true;
}

// Threads whose work ended wait for more; work spawned then must still never wait behind other work.
TEST(Runtime, BlockingWorkAlwaysRunsAtOnceAlsoOnThreadsThatRanEarlierWork) {
    auto rt = std::make_unique<Runtime>(1);
    std::mutex m;
    std::condition_variable cv;
    // Each round brings one piece more than there are threads left waiting by the round before.
    for (int kTogether = 1; kTogether <= 6; ++kTogether) {
        SCOPED_TRACE(kTogether);
        int running = 0;
        int met = 0;
        int ended = 0;
        // Each piece ends only once all of them run at the same time.
        for (int k = 0; k < kTogether; ++k) {
            rt->spawn_blocking([&] {
                std::unique_lock lock(m);
                ++running;
                cv.notify_all();
                if (cv.wait_for(lock, 5s, [&] { return running == kTogether; })) ++met;
                ++ended;
                cv.notify_all();
            });
        }
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return ended == kTogether; }));
        EXPECT_EQ(met, kTogether);
    }
    // The threads left waiting for work end with the shutdown, not after their wait.
    const auto start = std::chrono::steady_clock::now();
    rt.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(Runtime, ShutdownWakesSleepsAndWaitsAndJoinsEverything) {
    auto rt = std::make_unique<Runtime>(2);
    Runtime* runtime = rt.get();
    WakeNotifier wake;
    std::atomic<int> ended{0};
    rt->spawn_blocking([&, runtime] {
        EXPECT_FALSE(runtime->sleep_for(1h));
        ++ended;
    });
    auto stop = rt->stop_token();
    rt->spawn([&, stop] {
        wake.wait_for(1h, stop);
        ++ended;
    });
    std::this_thread::sleep_for(50ms);  // let both start waiting
    const auto start = std::chrono::steady_clock::now();
    rt.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(ended.load(), 2);
}

TEST(Runtime, TasksSpawnedAfterShutdownAreDropped) {
    Runtime rt(1);
    rt.shutdown();
    bool ran = false;
    rt.spawn([&] { ran = true; });
    rt.spawn_blocking([&] { ran = true; });
    rt.shutdown();
    EXPECT_FALSE(ran);
}

TEST(WakeNotifier, KeepsOnePendingWake) {
    WakeNotifier wake;
    std::stop_source stop;
    wake.notify();
    wake.notify();
    EXPECT_TRUE(wake.wait_for(10s, stop.get_token()));    // the pending wake ends this wait at once
    EXPECT_FALSE(wake.wait_for(20ms, stop.get_token()));  // two notifies counted as one
}

TEST(WakeNotifier, WakesAWaiterOnAnotherThread) {
    WakeNotifier wake;
    std::stop_source stop;
    auto waiter = std::async(std::launch::async, [&] { return wake.wait_for(1h, stop.get_token()); });
    std::this_thread::sleep_for(20ms);
    wake.notify();
    ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

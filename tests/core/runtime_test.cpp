// The executor: named threads, sleeps and waits that shutdown ends at once, the one-pending-wake rule.

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

#include "runtime/runtime.h"

using namespace lro;
using namespace std::chrono_literals;

namespace {
std::string thread_name() {
    char buf[32] = {0};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}
}  // namespace

TEST(Runtime, ServiceCallsRunOnNamedNetThreadsAndBlockingWorkOnItsOwn) {
    Runtime rt(4);
    std::promise<std::string> net, blocking;
    rt.spawn([&] { net.set_value(thread_name()); });
    rt.spawn_blocking([&] { blocking.set_value(thread_name()); }, "lro-upload");
    EXPECT_EQ(net.get_future().get(), "lro-net");
    EXPECT_EQ(blocking.get_future().get(), "lro-upload");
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

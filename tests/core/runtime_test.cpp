// The executor: threads all named "lro-net", a pool that grows while every thread is held, sleeps and
// waits that shutdown ends at once, the one-pending-wake rule.

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_service.h"
#include "lro/api/auth_calls.h"
#include "lro/runtime/background_work.h"
#include "lro/runtime/runtime.h"
#include "lro/util/api_error.h"

using namespace lro;
using namespace lro::test;
using namespace std::chrono_literals;

namespace {
std::string thread_name() {
    char buf[32] = {0};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

// True once the thread tid of this process sleeps in the kernel, as a thread blocked in a wait does.
// Told that it is about to wait, the test thus knows that it waits, instead of guessing a time.
bool wait_until_asleep(pid_t tid) {
    const std::string stat = "/proc/self/task/" + std::to_string(tid) + "/stat";
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(stat);
        std::string line;
        std::getline(in, line);
        // "tid (name) S ...": the state follows the name's closing parenthesis.
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S') return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}
}  // namespace

TEST(Runtime, ServiceCallsAndBlockingWorkRunOnThreadsNamedLroNet) {
    Runtime rt(4);
    std::promise<std::string> net, media, blocking;
    rt.spawn([&] { net.set_value(thread_name()); });
    rt.spawn_media([&] { media.set_value(thread_name()); });
    rt.spawn_blocking([&] { blocking.set_value(thread_name()); });
    EXPECT_EQ(net.get_future().get(), "lro-net");
    EXPECT_EQ(media.get_future().get(), "lro-net");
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
        return cv_.wait_for(lock, 30s, [&] { return held_ >= n; });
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

TEST(Runtime, ASignInAnswersWhileTheServiceHoldsFourCalls) {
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
    // Waiting behind the held calls would take their 20 s.
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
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
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (rt.net_thread_count() > 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(held.held(), 8);
    EXPECT_EQ(rt.net_thread_count(), 2u);
}

TEST(Runtime, BlockingWorkNeverHoldsBackServiceCalls) {
    Runtime rt(4);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < 8; ++i) rt.spawn_blocking([released] { released.wait(); });
    std::promise<void> answered;
    rt.spawn([&] { answered.set_value(); });
    EXPECT_EQ(answered.get_future().wait_for(30s), std::future_status::ready);
    release.set_value();
}

// Media fetches that the service never answers wait for one of the lane's few threads; service calls
// still start at once, and the pool never grows for the fetches.
TEST(Runtime, MediaFetchesRunOnTheirOwnBoundedLane) {
    Runtime rt(RuntimeLimits{.net_threads = 2, .max_net_threads = 4, .media_threads = 3});
    std::mutex m;
    std::condition_variable cv;
    int started = 0;
    bool released = false;
    for (int i = 0; i < 10; ++i) {
        rt.spawn_media([&] {
            std::unique_lock lock(m);
            ++started;
            cv.notify_all();
            cv.wait(lock, [&] { return released; });
        });
    }
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 30s, [&] { return started == 3; }));
    }
    std::promise<void> answered;
    for (int i = 0; i < 4; ++i)
        rt.spawn([&, i] {
            if (i == 3) answered.set_value();
        });
    EXPECT_EQ(answered.get_future().wait_for(30s), std::future_status::ready);
    EXPECT_EQ(rt.media_thread_count(), 3u);
    {
        std::lock_guard lock(m);
        EXPECT_EQ(started, 3);
        released = true;
    }
    cv.notify_all();
    std::unique_lock lock(m);
    EXPECT_TRUE(cv.wait_for(lock, 30s, [&] { return started == 10; }));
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
                if (cv.wait_for(lock, 15s, [&] { return running == kTogether; })) ++met;
                ++ended;
                cv.notify_all();
            });
        }
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 60s, [&] { return ended == kTogether; }));
        EXPECT_EQ(met, kTogether);
    }
    // The threads left waiting for work end with the shutdown, not after their wait.
    const auto start = std::chrono::steady_clock::now();
    rt.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Runtime, ShutdownWakesSleepsAndWaitsAndJoinsEverything) {
    auto rt = std::make_unique<Runtime>(2);
    Runtime* runtime = rt.get();
    WakeNotifier wake;
    std::atomic<int> ended{0};
    std::atomic<pid_t> sleeper{0}, waiter{0};
    std::latch both_begun(2);
    rt->spawn_blocking([&, runtime] {
        sleeper = ::gettid();
        both_begun.count_down();
        EXPECT_FALSE(runtime->sleep_for(1h));
        ++ended;
    });
    auto stop = rt->stop_token();
    rt->spawn([&, stop] {
        waiter = ::gettid();
        both_begun.count_down();
        wake.wait_for(1h, stop);
        ++ended;
    });
    both_begun.wait();
    EXPECT_TRUE(wait_until_asleep(sleeper));
    EXPECT_TRUE(wait_until_asleep(waiter));
    const auto start = std::chrono::steady_clock::now();
    rt.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(ended.load(), 2);
}

TEST(Runtime, TasksSpawnedAfterShutdownAreDropped) {
    Runtime rt(1);
    rt.shutdown();
    bool ran = false;
    rt.spawn([&] { ran = true; });
    rt.spawn_media([&] { ran = true; });
    rt.spawn_blocking([&] { ran = true; });
    rt.shutdown();
    EXPECT_FALSE(ran);
}

// Hashing ahead lowers its thread for its own scope only: the same thread may run an upload next, which
// must not wait behind other threads' hashing.
TEST(BackgroundWork, LowersTheThreadForItsScopeAndGivesItsSchedulingBack) {
    Runtime rt(1);
    std::promise<std::vector<bool>> seen;
    rt.spawn_blocking([&] {
        std::vector<bool> flags{BackgroundWork::current_thread_is_background()};
        {
            const BackgroundWork outer;
            flags.push_back(BackgroundWork::current_thread_is_background());
            {
                // Already background: nested work changes nothing, and its end does not end the outer.
                const BackgroundWork inner;
                flags.push_back(BackgroundWork::current_thread_is_background());
            }
            flags.push_back(BackgroundWork::current_thread_is_background());
        }
        flags.push_back(BackgroundWork::current_thread_is_background());
        seen.set_value(flags);
    });
    const std::vector<bool> flags = seen.get_future().get();
#if defined(__linux__) || defined(__APPLE__)
    EXPECT_EQ(flags, (std::vector<bool>{false, true, true, true, false}));
#else
    EXPECT_EQ(flags, (std::vector<bool>{false, false, false, false, false}));
#endif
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
    std::promise<pid_t> begun;
    auto waiter = std::async(std::launch::async, [&] {
        begun.set_value(::gettid());
        return wake.wait_for(1h, stop.get_token());
    });
    // Notified only once it waits: a wake given before would be taken as the pending one.
    EXPECT_TRUE(wait_until_asleep(begun.get_future().get()));
    wake.notify();
    ASSERT_EQ(waiter.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

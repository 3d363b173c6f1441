// The UI thread's probe reads a hold as long as a user would feel it, also when the machine is busy.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "qt_wait.h"
#include "responsiveness.h"
#include "thread_cpu_time.h"

namespace lro::test {
namespace {

using namespace std::chrono_literals;

// Computes on the calling thread until it has had `work` of processor time.
void compute_for(std::chrono::milliseconds work) {
    const auto start = thread_cpu_time();
    volatile unsigned sink = 0;
    while (thread_cpu_time() - start < work) {
        for (int i = 0; i < 1000; ++i) sink = sink + static_cast<unsigned>(i);
    }
}

// The calling thread, and every thread it starts from now on, on one processor of those it may use;
// the earlier set comes back at the end.
class OneProcessor {
  public:
    OneProcessor() {
        CPU_ZERO(&before_);
        pthread_getaffinity_np(pthread_self(), sizeof before_, &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &before_)) {
                CPU_SET(c, &one);
                break;
            }
        }
        pinned_ = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
    }
    ~OneProcessor() { pthread_setaffinity_np(pthread_self(), sizeof before_, &before_); }
    bool pinned() const { return pinned_; }

  private:
    cpu_set_t before_;
    bool pinned_ = false;
};

TEST(ResponsivenessProbe, AComputationOnABusyProcessorReadsAsLongAsItHeldTheUiThread) {
    OneProcessor one;
    ASSERT_TRUE(one.pinned());
    // Two threads share the processor with the UI thread: its 200 ms of work take about three times as
    // long, and a click waits that long.
    std::atomic<bool> stop{false};
    std::vector<std::thread> rivals;
    for (int i = 0; i < 2; ++i) {
        rivals.emplace_back([&stop] {
            volatile unsigned sink = 0;
            while (!stop) sink = sink + 1;
        });
    }
    Responsiveness ui;
    ASSERT_TRUE(qt_wait_until([&] { return ui.answers() >= 2; }));
    const int answers_before = ui.answers();
    const auto started = std::chrono::steady_clock::now();
    compute_for(200ms);
    const auto held = std::chrono::steady_clock::now() - started;
    // The call posted during the hold runs now; the one after it was posted once that was measured.
    ASSERT_TRUE(qt_wait_until([&] { return ui.answers() >= answers_before + 2; }));
    stop = true;
    for (auto& t : rivals) t.join();

    const double held_ms = std::chrono::duration<double, std::milli>(held).count();
    // The probe posts every 20 ms, and its own thread waits for the processor too: half the hold is a
    // margin no machine's load eats, far above what a probe that leaves waiting out would read.
    EXPECT_GE(ui.worst_ms(), held_ms / 2) << "the hold lasted " << held_ms << " ms, read " << ui.worst_ms();
    EXPECT_GE(held_ms, 200.0);
}

}  // namespace
}  // namespace lro::test

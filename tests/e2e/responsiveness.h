#pragma once
// How promptly the UI thread answers, measured from another thread while a window test drives the window.
#include <unistd.h>
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace lro::test {

using namespace std::chrono_literals;

// The slowest answer a window test accepts from the UI thread. Only real blocking reaches it: a keychain,
// disk or network call there takes seconds. A machine at six times its cores' load gave answers of up to
// 350 ms (the threads the UI thread waits for, such as the renderer's, wait for a CPU too). How promptly
// the window answers is a goal measured under bench/, not here.
inline constexpr std::chrono::milliseconds kUiAnswerBound{1000};

// Nanoseconds a thread has spent runnable but waiting for a CPU (Linux schedstat); 0 when unknown.
inline std::uint64_t runqueue_wait_ns(const std::string& schedstat_path) {
    std::ifstream in(schedstat_path);
    std::uint64_t on_cpu = 0, waiting = 0;
    if (!(in >> on_cpu >> waiting)) return 0;
    return waiting;
}

// Measures how long the UI thread takes to run a posted call, every `every` (20 ms unless told), from
// another thread that looks for the answer every `poll`. Time the UI thread or the probe spent ready to
// run while the machine gave the CPU to others is not the window's doing: it is left out, so a loaded
// machine does not read as a frozen window. Time the UI thread spent working or waiting on anything else
// counts whole. Made on the UI thread.
class Responsiveness {
  public:
    explicit Responsiveness(std::chrono::microseconds every = 20ms, std::chrono::microseconds poll = 1ms)
        : every_(every),
          poll_(poll),
          ui_schedstat_("/proc/self/task/" + std::to_string(::gettid()) + "/schedstat"),
          thread_([this] { run(); }) {}
    ~Responsiveness() {
        stop_ = true;
        thread_.join();
    }
    std::chrono::milliseconds worst() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::microseconds(worst_us_.load()));
    }
    // The same to the microsecond, in milliseconds.
    double worst_ms() const { return static_cast<double>(worst_us_.load()) / 1e3; }
    // Building and first drawing a page is the window's own work: an answer delayed while the window
    // switched pages (told by page_switched, on the UI thread) or within a second after counts apart.
    std::chrono::milliseconds worst_across_page_switch() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::microseconds(worst_switch_us_.load()));
    }
    void page_switched() {
        last_switch_ms_ = now_ms();
        ++switches_;
    }
    // Starts the worst answers afresh, for the next stretch to be measured alone.
    void reset() {
        worst_us_ = 0;
        worst_switch_us_ = 0;
    }

  private:
    void run() {
        while (!stop_) {
            auto answered = std::make_shared<std::atomic<bool>>(false);
            const int switches_before = switches_.load();
            const std::uint64_t ui_wait_before = runqueue_wait_ns(ui_schedstat_);
            const std::uint64_t own_wait_before = runqueue_wait_ns("/proc/thread-self/schedstat");
            const auto sent = std::chrono::steady_clock::now();
            QMetaObject::invokeMethod(
                qApp, [answered] { *answered = true; }, Qt::QueuedConnection);
            while (!*answered && !stop_) std::this_thread::sleep_for(poll_);
            const auto wall = std::chrono::steady_clock::now() - sent;
            const std::uint64_t descheduled =
                (runqueue_wait_ns(ui_schedstat_) - ui_wait_before) +
                (runqueue_wait_ns("/proc/thread-self/schedstat") - own_wait_before);
            const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                wall - std::min<std::chrono::nanoseconds>(wall, std::chrono::nanoseconds(descheduled)));
            const bool near_switch = switches_.load() != switches_before ||
                                     (switches_before > 0 && now_ms() - last_switch_ms_.load() < 1000);
            std::atomic<long>& worst = near_switch ? worst_switch_us_ : worst_us_;
            if (took.count() > worst) worst = took.count();
            std::this_thread::sleep_for(every_);
        }
    }
    static long now_ms() {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
    }
    const std::chrono::microseconds every_;
    const std::chrono::microseconds poll_;
    std::atomic<bool> stop_{false};
    const std::string ui_schedstat_;
    std::atomic<long> worst_us_{0};
    std::atomic<long> worst_switch_us_{0};
    std::atomic<long> last_switch_ms_{0};
    std::atomic<int> switches_{0};
    std::thread thread_;
};

}  // namespace lro::test

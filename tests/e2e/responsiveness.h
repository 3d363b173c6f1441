#pragma once
// How promptly the UI thread answers, measured from another thread while a window test drives the window.
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lro::test {

using namespace std::chrono_literals;

// The slowest answer a window test accepts from the UI thread. Only real blocking reaches it: a keychain,
// disk or network call there takes seconds, while the window's flows answered within 110 ms (page switches
// apart) on a machine at nine times its cores' load. How promptly the window answers is a goal measured
// under bench/, not here.
inline constexpr std::chrono::milliseconds kUiAnswerBound{1000};

// Measures how long a call posted to the UI thread waits before it runs, every `every` (20 ms unless
// told), from another thread: the wall time a user's click would wait, whatever kept the UI thread from
// it, its own work or a machine too busy to run it. Made on the UI thread.
class Responsiveness {
  public:
    explicit Responsiveness(std::chrono::microseconds every = 20ms)
        : every_(every), thread_([this] { run(); }) {}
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
    // How many posted calls have run so far.
    int answers() const { return answers_.load(); }

  private:
    // Where a posted call leaves the time it ran.
    struct Answer {
        std::mutex mu;
        std::condition_variable cv;
        std::optional<std::chrono::steady_clock::time_point> ran;
    };

    void run() {
        while (!stop_) {
            auto answer = std::make_shared<Answer>();
            const int switches_before = switches_.load();
            const auto sent = std::chrono::steady_clock::now();
            QMetaObject::invokeMethod(
                qApp,
                [answer] {
                    const auto now = std::chrono::steady_clock::now();
                    std::lock_guard lock(answer->mu);
                    answer->ran = now;
                    answer->cv.notify_all();
                },
                Qt::QueuedConnection);
            std::optional<std::chrono::steady_clock::time_point> ran;
            {
                // Looks at stop_ now and then: a UI thread that is destroying the probe never runs the call.
                std::unique_lock lock(answer->mu);
                while (!answer->ran && !stop_) answer->cv.wait_for(lock, 10ms);
                ran = answer->ran;
            }
            if (!ran) break;
            const auto took = std::chrono::duration_cast<std::chrono::microseconds>(*ran - sent);
            const bool near_switch = switches_.load() != switches_before ||
                                     (switches_before > 0 && now_ms() - last_switch_ms_.load() < 1000);
            std::atomic<long>& worst = near_switch ? worst_switch_us_ : worst_us_;
            if (took.count() > worst) worst = took.count();
            ++answers_;
            std::this_thread::sleep_for(every_);
        }
    }
    static long now_ms() {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
    }
    const std::chrono::microseconds every_;
    std::atomic<bool> stop_{false};
    std::atomic<long> worst_us_{0};
    std::atomic<long> worst_switch_us_{0};
    std::atomic<long> last_switch_ms_{0};
    std::atomic<int> switches_{0};
    std::atomic<int> answers_{0};
    std::thread thread_;
};

}  // namespace lro::test

#include "lro/runtime/runtime.h"

#include <pthread.h>

#include <atomic>

namespace lro {

void set_current_thread_name(const std::string& name) {
    std::string n = name.substr(0, 15);
#if defined(__APPLE__)
    pthread_setname_np(n.c_str());
#else
    pthread_setname_np(pthread_self(), n.c_str());
#endif
}

bool interruptible_sleep(std::stop_token stop, std::chrono::nanoseconds d) {
    if (stop.stop_requested()) return false;
    if (d <= std::chrono::nanoseconds::zero()) return true;
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // Nothing but a stop request ends this wait early.
    cv.wait_for(lock, stop, d, [] { return false; });
    return !stop.stop_requested();
}

namespace {
// The one name of every thread that runs service calls or blocking work.
constexpr const char* kThreadName = "lro-net";
}  // namespace

Runtime::Runtime(std::size_t net_threads) : Runtime(RuntimeLimits{.net_threads = net_threads}) {}

Runtime::Runtime(RuntimeLimits limits)
    : limits_(limits),
      net_(kThreadName, limits.net_threads, limits.max_net_threads, limits.idle_end),
      media_(kThreadName, 0, limits.media_threads, limits.idle_end) {}

Runtime::~Runtime() {
    shutdown();
}

void Runtime::spawn(std::function<void()> task) {
    if (stop_.stop_requested()) return;
    net_.spawn(std::move(task));
}

void Runtime::spawn_media(std::function<void()> task) {
    if (stop_.stop_requested()) return;
    media_.spawn(std::move(task));
}

std::size_t Runtime::net_thread_count() const {
    return net_.thread_count();
}

std::size_t Runtime::media_thread_count() const {
    return media_.thread_count();
}

void Runtime::reap_finished_locked() {
    for (auto it = blocking_.begin(); it != blocking_.end();) {
        if (it->finished->load()) {
            it->thread.join();
            it = blocking_.erase(it);
        } else {
            ++it;
        }
    }
}

void Runtime::spawn_blocking(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    if (stop_.stop_requested()) return;
    // A waiting thread takes the work at once: no thread is made, and its stack faulted in, for every
    // upload and every file hashed. Each piece still has a thread to itself.
    if (blocking_tasks_.size() < idle_blocking_) {
        blocking_tasks_.push_back(std::move(task));
        lock.unlock();
        // Woken after the unlock, so that it does not wake only to wait for the lock.
        blocking_cv_.notify_one();
        return;
    }
    reap_finished_locked();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread t(
        [this, task = std::move(task), finished]() mutable { blocking_worker(std::move(task), finished); });
    blocking_.push_back(Blocking{std::move(t), std::move(finished)});
}

void Runtime::blocking_worker(std::function<void()> task,
                              const std::shared_ptr<std::atomic<bool>>& finished) {
    set_current_thread_name(kThreadName);
    for (;;) {
        task();
        // Release what the task captured before waiting, and before the thread counts as finished.
        task = nullptr;
        std::unique_lock lock(mutex_);
        ++idle_blocking_;
        blocking_cv_.wait_for(lock, limits_.idle_end,
                              [this] { return stop_.stop_requested() || !blocking_tasks_.empty(); });
        --idle_blocking_;
        // Work handed over runs even when shutdown began meanwhile, as it would have on a thread of its own.
        if (blocking_tasks_.empty()) break;
        task = std::move(blocking_tasks_.front());
        blocking_tasks_.pop_front();
    }
    finished->store(true);
}

bool Runtime::sleep_for(std::chrono::nanoseconds d) const {
    return interruptible_sleep(stop_.get_token(), d);
}

void Runtime::shutdown() {
    // Every caller returns only once all threads have ended.
    std::call_once(shutdown_once_, [this] { stop_and_join(); });
}

void Runtime::stop_and_join() {
    {
        std::lock_guard lock(mutex_);
        stop_.request_stop();
        // Blocking threads waiting for work end now.
        blocking_cv_.notify_all();
    }
    // Transfers abort on the stop, so the running tasks end; those not started are dropped.
    net_.stop_and_join();
    media_.stop_and_join();
    // Blocking threads may still be spawned by tasks that are ending; none is added after stop.
    std::list<Blocking> rest;
    {
        std::lock_guard lock(mutex_);
        rest.swap(blocking_);
    }
    for (auto& b : rest) b.thread.join();
}

void WakeNotifier::notify() {
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
    }
    cv_.notify_all();
}

bool WakeNotifier::wait_for(std::chrono::nanoseconds timeout, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    bool woke = cv_.wait_for(lock, stop, timeout, [this] { return pending_; });
    if (woke) pending_ = false;
    return woke;
}

}  // namespace lro

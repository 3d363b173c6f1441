/*
 * Runs tasks on a fixed pool of network threads fed from one queue, or on a thread of their own
 * when they may block, and offers sleeps and waits that a stop request ends early. One mutex
 * guards the task queue and the list of blocking threads. The stop request is made under it too,
 * so a task is either accepted before the stop or dropped. Shutdown then joins both kinds of
 * thread.
 */
#include "runtime/runtime.h"

#include <pthread.h>

#include <atomic>

namespace lro {

void set_current_thread_name(const std::string& name) {
    // Linux refuses names longer than 15 characters plus the terminator, so longer ones are cut.
    std::string n = name.substr(0, 15);
#if defined(__APPLE__)
    pthread_setname_np(n.c_str());
#else
    pthread_setname_np(pthread_self(), n.c_str());
#endif
}

bool interruptible_sleep(std::stop_token stop, std::chrono::nanoseconds d) {
    if (stop.stop_requested()) return false;
    // A deadline already passed counts as a full sleep, so callers can pass a negative remainder.
    if (d <= std::chrono::nanoseconds::zero()) return true;
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // Nothing but a stop request ends this wait early.
    cv.wait_for(lock, stop, d, [] { return false; });
    return !stop.stop_requested();
}

Runtime::Runtime(std::size_t net_threads) {
    net_threads_.reserve(net_threads);
    for (std::size_t i = 0; i < net_threads; ++i) {
        net_threads_.emplace_back([this] { net_worker(); });
    }
}

Runtime::~Runtime() {
    shutdown();
}

void Runtime::net_worker() {
    set_current_thread_name("lro-net");
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stop_.stop_requested() || !tasks_.empty(); });
            // Stop wins over waiting tasks: what is still queued is not run.
            if (stop_.stop_requested()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void Runtime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stop_.stop_requested()) return;
        tasks_.push_back(std::move(task));
    }
    cv_.notify_one();
}

// The caller holds mutex_. Joining under it is brief, as setting finished is the last thing a
// thread's function does.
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

void Runtime::spawn_blocking(std::function<void()> task, std::string thread_name) {
    std::lock_guard lock(mutex_);
    if (stop_.stop_requested()) return;
    reap_finished_locked();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread t([task = std::move(task), name = std::move(thread_name), finished]() mutable {
        set_current_thread_name(name);
        task();
        // Release what the task captured before the thread counts as finished.
        task = nullptr;
        finished->store(true);
    });
    blocking_.push_back(Blocking{std::move(t), std::move(finished)});
}

bool Runtime::sleep_for(std::chrono::nanoseconds d) const {
    return interruptible_sleep(stop_.get_token(), d);
}

void Runtime::shutdown() {
    // Every caller returns only once all threads have ended.
    std::call_once(shutdown_once_, [this] { stop_and_join(); });
}

void Runtime::stop_and_join() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stop_.request_stop();
        dropped.swap(tasks_);
    }
    // Destroyed outside the lock, since destroying what a task captured can run code that takes
    // mutex_ again.
    dropped.clear();
    cv_.notify_all();
    for (auto& t : net_threads_) t.join();
    net_threads_.clear();
    // Blocking threads may still be spawned by tasks that are ending; none is added after stop.
    std::list<Blocking> rest;
    {
        std::lock_guard lock(mutex_);
        rest.swap(blocking_);
    }
    for (auto& b : rest) b.thread.join();
}

// The flag stays set until a wait takes it, so a notify that comes before the wait is not lost,
// and several in a row give one wake.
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

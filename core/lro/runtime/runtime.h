#pragma once
// The engine's small executor: a pool of "lro-net" threads for service calls, which grows while every
// thread is busy so that calls the service holds never starve the others; a lane of a few threads for
// media fetches (images by their address), which wait their turn there instead of taking the service
// calls' threads; and a thread of its own for each piece of long blocking work (an upload, hashing, a
// queue's dispatcher), so that running uploads never hold back a service call; a blocking thread whose
// work ended waits a while for the next piece. Every thread is named "lro-net". Shutdown wakes every
// sleep and waits for every thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "lro/runtime/task_lane.h"

namespace lro {

struct RuntimeLimits {
    // Threads the pool keeps while idle.
    std::size_t net_threads = 4;
    // The pool adds threads while every thread is busy and tasks wait, up to this many in all.
    std::size_t max_net_threads = 32;
    // An added thread that has had no task for this long ends.
    std::chrono::milliseconds idle_end{30'000};
    // Threads for media fetches at most, made as they are needed.
    std::size_t media_threads = 4;
};

class Runtime {
  public:
    explicit Runtime(std::size_t net_threads = 4);
    explicit Runtime(RuntimeLimits limits);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs a task on the "lro-net" pool; it starts at once unless the pool is at its bound. Dropped once
    // shutdown has begun.
    void spawn(std::function<void()> task);
    // Runs a media fetch on the media lane: at once while it has a free thread, else after the fetches
    // before it. Dropped once shutdown has begun.
    void spawn_media(std::function<void()> task);
    // Runs long blocking work on a thread of its own. Dropped once shutdown has begun.
    void spawn_blocking(std::function<void()> task);

    // Requested when shutdown begins: sleeps end, transfers abort, loops leave.
    std::stop_token stop_token() const { return stop_.get_token(); }
    bool stopping() const { return stop_.stop_requested(); }

    // Sleeps for d; false when shutdown began before or during the sleep.
    bool sleep_for(std::chrono::nanoseconds d) const;

    // Threads of the pool right now (kept and added ones).
    std::size_t net_thread_count() const;
    // Threads of the media lane right now.
    std::size_t media_thread_count() const;

    // Requests stop, then waits for every thread. Safe to call twice.
    void shutdown();

  private:
    struct Blocking {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    void blocking_worker(std::function<void()> task, const std::shared_ptr<std::atomic<bool>>& finished);
    void stop_and_join();
    void reap_finished_locked();

    RuntimeLimits limits_;
    std::stop_source stop_;
    TaskLane net_;
    TaskLane media_;
    mutable std::mutex mutex_;
    std::list<Blocking> blocking_;
    // Blocking work handed to a thread whose own work ended; never more than such threads wait.
    std::deque<std::function<void()>> blocking_tasks_;
    std::size_t idle_blocking_ = 0;  // blocking threads waiting for work
    std::condition_variable blocking_cv_;
    std::once_flag shutdown_once_;
};

// Sleeps for d unless stop is requested; false when it was.
bool interruptible_sleep(std::stop_token stop, std::chrono::nanoseconds d);

// Names the calling thread (at most 15 characters are kept).
void set_current_thread_name(const std::string& name);

// A wake-up that keeps at most one pending wake: a notify while nobody waits ends the next wait at once,
// and several notifies before that wait count as one.
class WakeNotifier {
  public:
    void notify();
    // Waits until notified, the time-out passes or stop is requested; true when a wake was taken.
    bool wait_for(std::chrono::nanoseconds timeout, std::stop_token stop);

  private:
    std::mutex mutex_;
    std::condition_variable_any cv_;
    bool pending_ = false;
};

}  // namespace lro

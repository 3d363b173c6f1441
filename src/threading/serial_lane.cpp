#include "threading/serial_lane.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace lro {

struct SerialLane::Shared {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::function<void()>> tasks;
    bool running = false;  // a drain is spawned or runs; it alone takes tasks
};

SerialLane::SerialLane(Runtime& runtime) : runtime_(runtime), shared_(std::make_shared<Shared>()) {}

void SerialLane::post(std::function<void()> task) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->tasks.push_back(std::move(task));
        if (shared_->running) return;
        shared_->running = true;
    }
    // A thread of its own while there is work: a disk or keychain that stalls the pool never holds
    // a save back, and shutdown waits for what was asked for.
    runtime_.spawn_blocking([shared = shared_] { drain(shared); });
}

void SerialLane::drain(const std::shared_ptr<Shared>& shared) {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->tasks.empty()) {
                shared->running = false;
                shared->idle.notify_all();
                return;
            }
            task = std::move(shared->tasks.front());
            shared->tasks.pop_front();
        }
        // A failing closure must not stop the ones behind it.
        try {
            task();
        } catch (...) {
        }
    }
}

bool SerialLane::wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    return shared_->idle.wait_for(lock, timeout, [&] { return !shared_->running; });
}

}  // namespace lro

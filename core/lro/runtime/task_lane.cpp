#include "lro/runtime/task_lane.h"

#include <algorithm>
#include <utility>

#include "lro/runtime/runtime.h"

namespace lro {

TaskLane::TaskLane(std::string name, std::size_t kept, std::size_t max, std::chrono::milliseconds idle_end)
    : name_(std::move(name)), max_(std::max(kept, max)), idle_end_(idle_end) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < kept; ++i) add_worker_locked(true);
}

TaskLane::~TaskLane() {
    stop_and_join();
}

void TaskLane::add_worker_locked(bool kept) {
    Worker& w = workers_.emplace_back();
    ++live_;
    w.thread = std::thread([this, self = &w, kept] { run(self, kept); });
}

void TaskLane::run(Worker* self, bool kept) {
    set_current_thread_name(name_);
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        const auto has_work = [this] { return stopped_ || !tasks_.empty(); };
        bool woke = true;
        if (kept) {
            cv_.wait(lock, has_work);
        } else {
            woke = cv_.wait_for(lock, idle_end_, has_work);
        }
        --idle_;
        if (stopped_) break;
        // An added thread with nothing to do for a while ends; the kept ones stay.
        if (!woke) break;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        // Release what the task captured outside the lock.
        task = nullptr;
        lock.lock();
    }
    --live_;
    self->finished = true;
}

bool TaskLane::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return false;
        reap_finished_locked();
        tasks_.push_back(std::move(task));
        // Every waiting thread has a task already: one more thread, so this one starts at once.
        if (tasks_.size() > idle_ && live_ < max_) add_worker_locked(false);
    }
    cv_.notify_one();
    return true;
}

std::size_t TaskLane::thread_count() const {
    std::lock_guard lock(mutex_);
    return live_;
}

void TaskLane::reap_finished_locked() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->finished) {
            // It set finished as its last step under this lock; the join only waits for its return.
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void TaskLane::stop_and_join() {
    std::deque<std::function<void()>> dropped;
    std::list<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        dropped.swap(tasks_);
        // No thread is added once stopped, so the list is final.
        workers.swap(workers_);
    }
    dropped.clear();
    cv_.notify_all();
    for (auto& w : workers) w.thread.join();
}

}  // namespace lro

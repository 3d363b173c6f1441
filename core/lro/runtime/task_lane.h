#pragma once
// Tasks run in the order given on a bounded set of threads: a thread is added while every one is busy
// and tasks wait, up to the bound; beyond it tasks wait their turn. Added threads with nothing to do
// for a while end, the kept ones stay until the lane stops.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace lro {

class TaskLane {
  public:
    // kept threads at once (at most max), every thread named name.
    TaskLane(std::string name, std::size_t kept, std::size_t max, std::chrono::milliseconds idle_end);
    ~TaskLane();
    TaskLane(const TaskLane&) = delete;
    TaskLane& operator=(const TaskLane&) = delete;

    // Queues the task; false (the task dropped) once the lane has stopped.
    bool spawn(std::function<void()> task);
    // Threads of the lane right now.
    std::size_t thread_count() const;
    // Drops the tasks not started, then waits for every thread. Safe to call twice.
    void stop_and_join();

  private:
    struct Worker {
        std::thread thread;
        bool finished = false;  // under mutex_
    };

    void add_worker_locked(bool kept);
    void run(Worker* self, bool kept);
    void reap_finished_locked();

    const std::string name_;
    const std::size_t max_;
    const std::chrono::milliseconds idle_end_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    std::list<Worker> workers_;
    std::size_t live_ = 0;  // threads that have not ended
    std::size_t idle_ = 0;  // threads waiting for a task
    bool stopped_ = false;
};

}  // namespace lro

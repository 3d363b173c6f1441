#pragma once
// What the queue tests may do inside a queue: write its pending changes now instead of when its saving
// thread gets to them, fold its file, hand a snapshot to the listener, and start one upload as the
// dispatcher does.

#include <mutex>

#include "lro/queue/upload_queue.h"

namespace lro {

struct QueueTestHook {
    static void save_pending(UploadQueue& queue) {
        std::uint64_t generation = 0;
        {
            std::lock_guard lock(queue.save_mutex_);
            generation = queue.save_wanted_;
        }
        queue.save_through(generation);
    }
    // Rewrites the queue file now, as a command that folds does.
    static void fold(UploadQueue& queue) { queue.save_here(false); }
    static void notify_listener(UploadQueue& queue, bool force) { queue.notify_listener(force); }
    static bool start_next(UploadQueue& queue) { return queue.start_next(); }
};

}  // namespace lro

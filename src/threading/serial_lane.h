#pragma once
// Work kept off the UI thread that must still happen in the order it was asked for (settings saves,
// queue commands): one closure at a time on a thread of the runtime, first in, first out.
#include <chrono>
#include <functional>
#include <memory>
#include "lro/runtime/runtime.h"

namespace lro {

class SerialLane {
  public:
    explicit SerialLane(Runtime& runtime);

    // Any thread; returns at once. Dropped once the runtime is shutting down; what was posted before
    // still runs, and the runtime's shutdown waits for it.
    void post(std::function<void()> task);
    // Waits until every closure posted before this call has run; false when the time-out passed first.
    bool wait_idle(std::chrono::milliseconds timeout);

  private:
    struct Shared;
    static void drain(const std::shared_ptr<Shared>& shared);

    Runtime& runtime_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace lro

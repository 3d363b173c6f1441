#pragma once
// The automatic retry of failed uploads: only when every failure is a network problem, at least 60 s
// after the failures were first seen and between retries, at most 60 times until an upload finishes.
#include <chrono>
#include <cstdint>
#include <optional>
#include "lro/queue/upload_queue.h"

namespace lro {

struct RetryState {
    std::optional<std::chrono::steady_clock::time_point> retry_mark;
    std::uint64_t retry_done_seen = 0;
    std::uint32_t retry_count = 0;
};

// Updates the state for a snapshot taken at now; true when the failed items are to be retried now.
bool auto_retry_due(RetryState& state, const QueueSnapshot& snapshot,
                    std::chrono::steady_clock::time_point now);

}  // namespace lro

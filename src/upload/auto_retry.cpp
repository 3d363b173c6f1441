#include "upload/auto_retry.h"

namespace lro {

namespace {

constexpr std::uint32_t kMaxAutoRetries = 60;
constexpr long long kRetryGapSeconds = 60;

}  // namespace

bool auto_retry_due(RetryState& state, const QueueSnapshot& snapshot,
                    std::chrono::steady_clock::time_point now) {
    // A finished upload shows the network works again: the retries start counting anew.
    if (snapshot.done_count != state.retry_done_seen) {
        state.retry_done_seen = snapshot.done_count;
        state.retry_count = 0;
    }

    const bool any_failed = snapshot.failed_count > 0;
    const bool all_network = snapshot.failed_network_count == snapshot.failed_count;
    // Other failures need the user: retrying them, or the network ones beside them, would not help.
    if (!any_failed || snapshot.paused || snapshot.signed_out || !all_network) {
        state.retry_mark.reset();
        return false;
    }
    if (!state.retry_mark) {
        state.retry_mark = now;
        return false;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - *state.retry_mark).count();
    if (state.retry_count < kMaxAutoRetries && waited >= kRetryGapSeconds) {
        state.retry_mark = now;
        ++state.retry_count;
        return true;
    }
    return false;
}

}  // namespace lro

#include "lro/upload/throttled_body.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "lro/runtime/runtime.h"
#include "lro/upload/file_digest.h"

namespace lro {

std::uint64_t limited_slice_bytes(std::uint64_t limit) {
    const std::uint64_t wanted = limit / kSlicesPerSecond;
    std::uint64_t slice = kMinLimitedSliceBytes;
    while (slice < kSliceBytes && slice * 2 <= wanted) slice *= 2;
    return slice;
}

bool throttle_wait(std::size_t bytes, const UploadControl& control, std::stop_token stop, Pace& due) {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    if (due == Pace{}) {
        due = now;  // the body's first limited slice
    } else {
        // A late wake-up is made good by the next slices, but never by more than kCatchUp: bytes held
        // up longer do not then go out in a burst.
        due = std::max(due, now - kCatchUp);
    }
    double remaining = static_cast<double>(bytes);
    while (remaining > 0) {
        const std::uint64_t limit = control.limit.load();
        if (limit == 0) {
            due = Pace{};
            return !stop.stop_requested();
        }
        const double step = std::min(remaining / static_cast<double>(limit), 0.1);
        // Deadlines, not durations, so the small oversleeps of each step and slice do not add up.
        due += duration_cast<steady_clock::duration>(duration<double>(step));
        if (!interruptible_sleep(stop, due - steady_clock::now())) return false;
        remaining -= step * static_cast<double>(limit);
    }
    return !stop.stop_requested();
}

BodySource throttled_body_stream(std::shared_ptr<const PhotoFile> file, std::uint64_t offset,
                                 std::uint64_t length, UploadControl& control, QueueProgress& progress,
                                 std::stop_token stop, BodyFailure failure) {
    struct State {
        std::uint64_t position = 0;   // start of the bytes not yet handed over, from offset
        std::uint64_t slice_end = 0;  // end of the slice being handed over
        Pace due{};                   // when the bytes handed over so far are due at the limit
    };
    auto state = std::make_shared<State>();
    return [file = std::move(file), offset, length, &control, &progress, stop, state,
            failure = std::move(failure)](char* buf, std::size_t capacity) -> std::optional<std::size_t> {
        if (state->position == length) return 0;
        if (state->position == state->slice_end) {
            // Without a limit the slice is all the client's buffer takes at once: fewer reads, sends and
            // progress reports per byte. A limit set meanwhile holds from the next slice. Limited slices
            // end on their own grid, so a 64 KiB boundary is always the end of one.
            const std::uint64_t limit = control.limit.load();
            state->slice_end =
                limit == 0 ? state->position + std::max<std::uint64_t>(kSliceBytes, capacity)
                           : (state->position / limited_slice_bytes(limit) + 1) * limited_slice_bytes(limit);
            state->slice_end = std::min<std::uint64_t>(length, state->slice_end);
            if (!throttle_wait(static_cast<std::size_t>(state->slice_end - state->position), control, stop,
                               state->due))
                return std::nullopt;
            progress.on_progress(offset + state->slice_end);
        }
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(capacity, state->slice_end - state->position));
        for (;;) {
            const ssize_t n = ::pread(file->fd(), buf, want, static_cast<off_t>(offset + state->position));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // The file shrank or failed under the transfer: abort it rather than send fewer bytes
                // than announced.
                *failure = ApiError::local(n == 0 ? "early eof" : os_error_text(errno));
                return std::nullopt;
            }
            state->position += static_cast<std::uint64_t>(n);
            return static_cast<std::size_t>(n);
        }
    };
}

}  // namespace lro

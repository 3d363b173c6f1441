/*
 * Feeds a chunk to its reader slice by slice, waiting before each slice for as long as the current
 * speed limit asks. Progress is reported when a slice is released, before its bytes are copied
 * out. The wait reads the limit again at each step, so a change takes effect even within a slice.
 */
#include "upload/throttled_body.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "runtime/runtime.h"

namespace lro {

bool throttle_wait(std::size_t bytes, const UploadControl& control, std::stop_token stop) {
    using namespace std::chrono;
    double remaining = static_cast<double>(bytes);
    auto next = steady_clock::now();
    while (remaining > 0) {
        const std::uint64_t limit = control.limit.load();
        if (limit == 0) return !stop.stop_requested();
        // At 200,000 bytes per second, 50,000 bytes take steps of 0.1, 0.1 and 0.05 s. The cap of
        // 0.1 s lets a changed limit apply soon.
        const double step = std::min(remaining / static_cast<double>(limit), 0.1);
        // Deadlines, not durations, so the small oversleeps of each step do not add up.
        next += duration_cast<steady_clock::duration>(duration<double>(step));
        if (!interruptible_sleep(stop, next - steady_clock::now())) return false;
        remaining -= step * static_cast<double>(limit);
    }
    return !stop.stop_requested();
}

// control and progress are held by reference and must outlive the returned source. It gives 0 at
// the chunk's end and nullopt when a stop ends the wait.
BodySource throttled_body_stream(std::shared_ptr<const Chunk> chunk, std::uint64_t chunk_offset,
                                 UploadControl& control, QueueProgress& progress, std::stop_token stop) {
    struct State {
        std::size_t position = 0;   // start of the bytes not yet handed over
        std::size_t slice_end = 0;  // end of the slice being handed over
    };
    auto state = std::make_shared<State>();
    return [chunk = std::move(chunk), chunk_offset, &control, &progress, stop, state](
               char* buf, std::size_t capacity) -> std::optional<std::size_t> {
        if (state->position == chunk->size) return 0;
        if (state->position == state->slice_end) {
            state->slice_end = std::min(chunk->size, state->position + kSliceBytes);
            if (!throttle_wait(state->slice_end - state->position, control, stop)) return std::nullopt;
            progress.on_progress(chunk_offset + state->slice_end);
        }
        std::size_t n = std::min(capacity, state->slice_end - state->position);
        std::memcpy(buf, chunk->bytes.get() + state->position, n);
        state->position += n;
        return n;
    };
}

}  // namespace lro

#pragma once
// The body of one PATCH: the chunk in memory handed to the HTTP client in 64 KiB slices, each after a
// wait that keeps the upload at its speed limit, with progress reported before every slice.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "api/http_client.h"
#include "queue/item.h"

namespace lro {

constexpr std::size_t kSliceBytes = 64 * 1024;

// The bytes of one PATCH, read from the file once (not zero-filled first: they are overwritten).
struct Chunk {
    explicit Chunk(std::size_t n) : bytes(std::make_unique_for_overwrite<char[]>(n)), size(n) {}
    std::unique_ptr<char[]> bytes;
    std::size_t size;
};

// A body source over chunk (shared, so a repeated attempt streams the same bytes again), whose first
// byte is at chunk_offset in the file. A stop request aborts the transfer.
BodySource throttled_body_stream(std::shared_ptr<const Chunk> chunk, std::uint64_t chunk_offset,
                                 UploadControl& control, QueueProgress& progress, std::stop_token stop);

// Waits as long as sending `bytes` takes at the control's limit, re-reading the limit at least every
// 100 ms so that a change applies at once; false when stop was requested.
bool throttle_wait(std::size_t bytes, const UploadControl& control, std::stop_token stop);

}  // namespace lro

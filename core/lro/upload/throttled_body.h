#pragma once
// The body of one PATCH: read from the photo straight into the HTTP client's buffer, in slices of at
// most 64 KiB under a speed limit (each after a wait that keeps the upload at the limit) or a whole
// buffer at a time without one, with progress reported before every slice.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

#include "lro/api/http_client.h"
#include "lro/upload/item.h"
#include "lro/upload/photo_file.h"
#include "lro/upload/upload_control.h"
#include "lro/util/api_error.h"

namespace lro {

constexpr std::size_t kSliceBytes = 64 * 1024;
// Under a limit a slice is about 1/kSlicesPerSecond of a second at the limit (a power of two, at least
// kMinLimitedSliceBytes): the uploads that share a limit then keep to it in every second, not only on
// average, as a whole 64 KiB slice is a large part of a second at a small share.
constexpr std::uint64_t kSlicesPerSecond = 50;
constexpr std::uint64_t kMinLimitedSliceBytes = 1024;
// How far a throttle that woke late may send ahead to make up for it.
constexpr std::chrono::milliseconds kCatchUp{10};

// The size of the slices at a limit (bytes per second, not 0).
std::uint64_t limited_slice_bytes(std::uint64_t limit);

// When the bytes a body handed over so far are due at its limit; unset (the default) before the first.
using Pace = std::chrono::steady_clock::time_point;

// Why a body source ended its transfer for a reason of the file's (a read error, an early end), for
// the caller to report in place of the transfer's own failure. Written on the transfer's thread.
using BodyFailure = std::shared_ptr<std::optional<ApiError>>;

// A body source over the `length` bytes of file from `offset`. A stop request aborts the transfer; so
// does a file that ends early or cannot be read, with the reason in failure: the body is never sent
// short nor padded.
BodySource throttled_body_stream(std::shared_ptr<const PhotoFile> file, std::uint64_t offset,
                                 std::uint64_t length, UploadControl& control, QueueProgress& progress,
                                 std::stop_token stop, BodyFailure failure);

// Waits until `bytes` more are due at the control's limit, counted from `due` (moved on by them), so
// that the delays of one wait are made up by the next; re-reads the limit at least every 100 ms so that
// a change applies at once; false when stop was requested.
bool throttle_wait(std::size_t bytes, const UploadControl& control, std::stop_token stop, Pace& due);

}  // namespace lro

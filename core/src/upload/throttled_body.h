#pragma once
// The body of one PATCH: read from the photo straight into the HTTP client's buffer, in 64 KiB slices
// under a speed limit (each after a wait that keeps the upload at the limit) or a whole buffer at a time
// without one, with progress reported before every slice.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>

#include "api/api_error.h"
#include "api/http_client.h"
#include "queue/item.h"
#include "upload/photo_file.h"

namespace lro {

constexpr std::size_t kSliceBytes = 64 * 1024;

// Why a body source ended its transfer for a reason of the file's (a read error, an early end), for
// the caller to report in place of the transfer's own failure. Written on the transfer's thread.
using BodyFailure = std::shared_ptr<std::optional<ApiError>>;

// A body source over the `length` bytes of file from `offset`. A stop request aborts the transfer; so
// does a file that ends early or cannot be read, with the reason in failure: the body is never sent
// short nor padded.
BodySource throttled_body_stream(std::shared_ptr<const PhotoFile> file, std::uint64_t offset,
                                 std::uint64_t length, UploadControl& control, QueueProgress& progress,
                                 std::stop_token stop, BodyFailure failure);

// Waits as long as sending `bytes` takes at the control's limit, re-reading the limit at least every
// 100 ms so that a change applies at once; false when stop was requested.
bool throttle_wait(std::size_t bytes, const UploadControl& control, std::stop_token stop);

}  // namespace lro

#pragma once
// The resumable upload of one queued file with tus 1.0.0: create (or resume with HEAD), then PATCH
// chunks of at most 8 MiB at the service's offset, with back-off retries and pause/cancel check points.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "lro/api/api_client.h"
#include "lro/upload/digest_cache.h"
#include "lro/upload/item.h"
#include "lro/upload/upload_config.h"
#include "lro/upload/upload_control.h"

namespace lro {

// On success, the file's final name on the service (none when it gave none).
using UploadResult = Result<std::optional<std::string>>;

// Waits out one back-off delay. The default waits on the clock and ends early on a pause, a removal or
// shutdown; a test passes its own to see the schedule without waiting.
using BackoffSleep = std::function<void(std::chrono::milliseconds)>;

// digests: a file's SHA-256 computed ahead of time, used while the file is unchanged.
UploadResult upload_file(const ApiClient& client, const UploadConfig& config, const Item& item,
                         UploadControl& control, QueueProgress& progress, std::stop_token stop = {},
                         const DigestCache* digests = nullptr, const BackoffSleep& sleep = {});

// How often one upload follows the service back to fewer bytes than it had confirmed (or to a new
// upload lost again before it got anywhere new) before it gives up.
constexpr std::uint32_t kMaxRollbacks = 10;

// The most bytes one PATCH carries: the configured chunk, and with a limit no more than about four
// minutes at that limit (at least 64 KiB), so a PATCH never runs into the 300 s total time-out.
std::uint64_t patch_size_limit(const UploadConfig& config, std::uint64_t limit);

// The back-off before retry n (1-based): base * 2^min(n, 5) ms, at most 30 s.
std::chrono::milliseconds backoff_delay(const UploadConfig& config, std::uint32_t retry);

// The last component of a path as a file name; none when there is none or it is not valid UTF-8.
std::optional<std::string> upload_file_name(const std::string& path);

}  // namespace lro

// A queue in a process of its own, so a test can kill it mid-upload and reopen its file.
// Usage: upload_child BASE_URL ACCESS_TOKEN REFRESH_TOKEN QUEUE_FILE [LIMIT_BYTES_PER_S [CHUNK_BYTES]]
// Runs the queue's uploads and waits until it is killed.

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "api/api_client.h"
#include "queue/upload_queue.h"
#include "runtime/runtime.h"

namespace {

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 7) {
        std::fprintf(
            stderr,
            "usage: upload_child BASE_URL ACCESS REFRESH QUEUE_FILE [LIMIT_BYTES_PER_S [CHUNK_BYTES]]\n");
        return 2;
    }
    const auto limit = argc > 5 ? number(argv[5]) : std::optional<std::uint64_t>(0);
    const auto chunk = argc > 6 ? number(argv[6]) : std::optional<std::uint64_t>(8 * 1024 * 1024);
    if (!limit || !chunk || *chunk == 0) {
        std::fprintf(stderr, "upload_child: bad number\n");
        return 2;
    }

    lro::Runtime runtime;
    lro::HttpOptions http;
    http.stop = runtime.stop_token();  // shutdown aborts transfers
    auto client = lro::ApiClient::create(argv[1], {}, http);
    client.set_tokens(lro::Tokens{argv[2], argv[3]});
    const lro::UploadConfig config{.chunk_bytes = *chunk, .retry_base_ms = 20, .max_retries = 8};
    auto queue = lro::UploadQueue::open_queue(runtime, client, argv[4], {}, config);
    queue->set_speed_limit(*limit);
    queue->resume_queue();
    queue->start_dispatcher();
    // The test ends this process with SIGKILL.
    for (;;) ::pause();
}

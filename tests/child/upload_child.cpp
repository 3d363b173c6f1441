// A queue in a process of its own, so a test can kill it mid-upload and reopen its file.
// Usage: upload_child BASE_URL ACCESS_TOKEN REFRESH_TOKEN QUEUE_FILE [LIMIT_BYTES_PER_S [CHUNK_BYTES
//        [LOG_FILE SEED FILE...]]]
// Runs the queue's uploads and waits until it is killed. With a log file, it also changes the queue
// while it uploads, at random moments drawn from the seed: adds the given files one by one, removes
// finished ones, retries failed ones, clears; its queue file is folded often. Each change is logged once
// the queue has returned from it (so it is on disk), as "added PATH" and "removed PATH..."; a removal is
// also logged before it is asked for, as "removing PATH..." with every item it may remove.

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lro/api/api_client.h"
#include "lro/queue/upload_queue.h"
#include "lro/runtime/runtime.h"

namespace {

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// One whole line per write: a kill leaves whole lines only.
void log_line(int fd, const std::string& line) {
    const std::string bytes = line + "\n";
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::_Exit(3);
}

// The finished items: nothing but this thread changes them.
std::vector<lro::Item> finished_items(const lro::UploadQueue& queue) {
    std::vector<lro::Item> items;
    for (const lro::Item& item : queue.queue_items()) {
        if (item.status == lro::ItemStatus::done || item.status == lro::ItemStatus::failed ||
            item.status == lro::ItemStatus::skipped)
            items.push_back(item);
    }
    return items;
}

std::string paths_of(const std::vector<lro::Item>& items) {
    std::string out;
    for (const lro::Item& item : items) out += " " + item.path;
    return out;
}

// The items of before that the queue no longer holds. Only the churning thread adds or removes items.
std::vector<lro::Item> gone_since(const std::vector<lro::Item>& before, const lro::UploadQueue& queue) {
    std::set<std::uint64_t> now;
    for (const lro::Item& item : queue.queue_items()) now.insert(item.id);
    std::vector<lro::Item> gone;
    for (const lro::Item& item : before) {
        if (!now.contains(item.id)) gone.push_back(item);
    }
    return gone;
}

[[noreturn]] void churn(lro::UploadQueue& queue, int log, unsigned seed, std::vector<std::string> files) {
    std::mt19937 random(seed);
    std::size_t next_file = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(5, 40)(random)));
        switch (std::uniform_int_distribution(0, 9)(random)) {
            case 0:
            case 1:
            case 2: {
                if (next_file == files.size()) break;
                lro::Item item;
                item.path = files[next_file++];
                item.name = std::filesystem::path(item.path).filename().string();
                item.size = std::filesystem::file_size(item.path);
                item.event = "ev";
                queue.enqueue_items({item}, {std::uniform_int_distribution(0, 4)(random) == 0});
                log_line(log, "added " + item.path);
                break;
            }
            case 3: {
                // Only finished items: nothing else changes them meanwhile, so the removal is done (and
                // journaled) when the call returns.
                const auto finished = finished_items(queue);
                if (finished.empty()) break;
                const lro::Item& item =
                    finished[std::uniform_int_distribution<std::size_t>(0, finished.size() - 1)(random)];
                log_line(log, "removing " + item.path);
                queue.remove_item(item.id);
                log_line(log, "removed " + item.path);
                break;
            }
            case 4:
            case 5:
                queue.retry_failed();
                break;
            case 6: {
                if (std::uniform_int_distribution(0, 3)(random) != 0) break;
                // Any item may finish between a look at the queue and the clear, so every item is
                // logged as being removed, and afterwards those that are gone.
                const std::vector<lro::Item> before = queue.queue_items();
                log_line(log, "removing" + paths_of(before));
                queue.clear_finished();
                log_line(log, "removed" + paths_of(gone_since(before, queue)));
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc == 8) {
        std::fprintf(stderr,
                     "usage: upload_child BASE_URL ACCESS REFRESH QUEUE_FILE [LIMIT_BYTES_PER_S [CHUNK_BYTES "
                     "[LOG_FILE SEED FILE...]]]\n");
        return 2;
    }
    const auto limit = argc > 5 ? number(argv[5]) : std::optional<std::uint64_t>(0);
    const auto chunk = argc > 6 ? number(argv[6]) : std::optional<std::uint64_t>(8 * 1024 * 1024);
    const auto seed = argc > 8 ? number(argv[8]) : std::optional<std::uint64_t>(0);
    if (!limit || !chunk || *chunk == 0 || !seed) {
        std::fprintf(stderr, "upload_child: bad number\n");
        return 2;
    }
    const bool churning = argc > 7;

    lro::Runtime runtime;
    lro::HttpOptions http;
    http.stop = runtime.stop_token();  // shutdown aborts transfers
    auto client = lro::ApiClient::create(argv[1], {}, http);
    client.set_tokens(lro::Tokens{argv[2], argv[3]});
    lro::UploadConfig config{.chunk_bytes = *chunk, .retry_base_ms = 20, .max_retries = 8};
    if (churning) {
        // Folds and progress lines as often as the changes allow, so kills land during them too.
        config.fold_floor_bytes = 0;
        config.journal_progress_every = std::chrono::milliseconds(20);
    }
    auto queue = lro::UploadQueue::open_queue(runtime, client, argv[4], {}, config);
    queue->set_speed_limit(*limit);
    queue->resume_queue();
    queue->start_dispatcher();
    if (churning) {
        const int log = ::open(argv[7], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (log < 0) return 2;
        churn(*queue, log, static_cast<unsigned>(*seed), std::vector<std::string>(argv + 9, argv + argc));
    }
    // The test ends this process with SIGKILL.
    for (;;) ::pause();
}

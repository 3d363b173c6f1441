// The cost of a large queue: open from its file, take a snapshot and save it, for 1,000 to 10,000 items,
// with the memory it takes. Usage: queue_scale_bench

#include <cstdio>
#include <vector>

#include "bench_util.h"
#include "queue/queue_file.h"
#include "queue/upload_queue.h"

using namespace lro;
using namespace lro::bench;

int main() {
    Runtime runtime(1);
    auto dir = scratch_dir("queue");
    std::printf("%8s %10s %10s %10s %10s %12s\n", "items", "file KiB", "open ms", "snap ms", "save ms",
                "RSS +MiB");
    for (std::uint64_t n : {1000, 2500, 5000, 10000}) {
        auto file = dir / ("queue-" + std::to_string(n) + ".json");
        std::vector<Item> items;
        for (std::uint64_t i = 1; i <= n; ++i) {
            Item it;
            it.id = i;
            it.path = "/Users/photographer/Pictures/Events/2026/spring-run/DSC_" + std::to_string(10000 + i) +
                      ".jpg";
            it.name = "DSC_" + std::to_string(10000 + i) + ".jpg";
            it.size = 8'000'000 + i;
            it.event = "spring-run-2026";
            it.status = i % 3 == 0 ? ItemStatus::done : ItemStatus::queued;
            it.final_name = i % 3 == 0
                                ? std::optional<std::string>("spring-run-" + std::to_string(i) + ".jpg")
                                : std::nullopt;
            items.push_back(std::move(it));
        }
        write_file_atomically(file, *serialize_queue(items));
        const double rss_before = current_rss_mib();

        auto start = std::chrono::steady_clock::now();
        auto queue = UploadQueue::open_queue(runtime, ApiClient::create("http://127.0.0.1:9"), file, {});
        const double open_ms = seconds_since(start) * 1000;

        start = std::chrono::steady_clock::now();
        take_snapshot(*queue);
        const double snap_ms = seconds_since(start) * 1000;

        start = std::chrono::steady_clock::now();
        queue->retry_failed();  // a command that saves
        const double save_ms = seconds_since(start) * 1000;

        std::printf("%8llu %10llu %10.1f %10.2f %10.1f %12.1f\n", static_cast<unsigned long long>(n),
                    static_cast<unsigned long long>(std::filesystem::file_size(file) / 1024), open_ms,
                    snap_ms, save_ms, current_rss_mib() - rss_before);
    }
    std::filesystem::remove_all(dir);
    return 0;
}

// The cost of a large queue, for 1,000 to 100,000 items: open it from its file, take a snapshot, add a
// file (which is on disk, in the journal, before it returns), report progress, and record a new upload's
// address (which must be on disk before the upload's first PATCH), with the memory it takes.
// Usage: queue_scale_bench

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_util.h"
#include "lro/queue/queue_file.h"
#include "lro/queue/upload_queue.h"

using namespace lro;
using namespace lro::bench;

int main() {
    Runtime runtime(1);
    auto dir = scratch_dir("queue");
    std::printf("%8s %10s %10s %10s %10s %12s %12s %10s\n", "items", "file KiB", "open ms", "snap ms",
                "add ms", "progress us", "address us", "RSS +MiB");
    for (std::uint64_t n : {1000, 10000, 100000}) {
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
        Item added;
        added.path = "/Users/photographer/Pictures/Events/2026/spring-run/extra.jpg";
        added.name = "extra.jpg";
        added.size = 1000;
        added.event = "spring-run-2026";
        queue->enqueue_items({added}, {false});
        const double add_ms = seconds_since(start) * 1000;

        // Medians of 200 calls on queued items (every third item is done).
        const auto median_us = [&](auto call) {
            std::vector<double> us;
            for (std::uint64_t i = 1; us.size() < 200; ++i) {
                if (i % 3 == 0) continue;
                const auto t = std::chrono::steady_clock::now();
                call(i);
                us.push_back(seconds_since(t) * 1e6);
            }
            std::sort(us.begin(), us.end());
            return us[us.size() / 2];
        };
        const double progress_us = median_us([&](std::uint64_t id) { queue->on_progress(id, 4096); });
        const double address_us = median_us([&](std::uint64_t id) {
            queue->on_upload_url(id, "https://svc.example/api/v1/app/uploads/" + std::to_string(id));
        });
        queue->close();

        std::printf("%8llu %10llu %10.1f %10.2f %10.1f %12.1f %12.1f %10.1f\n",
                    static_cast<unsigned long long>(n),
                    static_cast<unsigned long long>(std::filesystem::file_size(file) / 1024), open_ms,
                    snap_ms, add_ms, progress_us, address_us, current_rss_mib() - rss_before);
    }
    std::filesystem::remove_all(dir);
    return 0;
}

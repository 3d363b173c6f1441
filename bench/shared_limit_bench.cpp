// The queue's speed limit shared by the uploads that run: 1, 3 and 6 files uploaded at once (parallel
// setting 6) to the fake service on loopback under limits of 2, 8 and 40 Mbit/s. Each run sends about
// `seconds` worth of bytes at the limit; the rate is the bytes over the time from enqueueing to the last
// upload done, so it includes each upload's hashing and POST.
// Usage: shared_limit_bench [seconds per run, default 3]

#include <cstdio>
#include <cstdlib>

#include "bench_util.h"
#include "fake_service.h"
#include "queue/upload_queue.h"

using namespace lro;
using namespace lro::bench;

namespace {

// One run on a queue opened, as the application opens it, on a queue file in a fresh data folder.
double run_seconds(Runtime& runtime, const ApiClient& client, const std::vector<std::filesystem::path>& files,
                   std::uint64_t limit_kbps) {
    const auto folder = make_data_folder("limit-data");
    QueueWatch watch;
    auto queue = UploadQueue::open_queue(runtime, client, folder / "queue-bench.json", watch.listener());
    queue->start_dispatcher();
    queue->set_concurrency(6);
    queue->set_speed_limit(queue_limit(limit_kbps));
    queue->resume_queue();
    const std::vector<Item> items = items_for(files);
    const auto start = std::chrono::steady_clock::now();
    queue->enqueue_items(items, std::vector<bool>(items.size(), false));
    if (watch.wait_finished(files.size()) > 0) std::fprintf(stderr, "an upload failed\n");
    const double seconds = seconds_since(start);
    queue->close();
    remove_data_folder(folder);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures show as they come, also into a file
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    lro::test::FakeService fake;
    fake.set_keep_data(false);
    const auto tokens = fake.issue_tokens("bench");

    Runtime runtime(4);
    HttpOptions http;
    http.stop = runtime.stop_token();
    auto client = ApiClient::create(fake.base_url(), {}, http);
    client.set_tokens(Tokens{tokens.access, tokens.refresh});
    const auto dir = scratch_dir("shared-limit");

    std::printf("parallel setting 6, about %.1f s per run, page cache warm (files just written)\n", seconds);
    std::printf("%10s %6s %12s %12s %8s\n", "Mbit/s", "files", "limit kB/s", "queue kB/s", "ratio");
    unsigned seed = 1;
    for (std::uint64_t mbit : {2u, 8u, 40u}) {
        const std::uint64_t limit = queue_limit(mbit * 1000);
        for (unsigned n : {1u, 3u, 6u}) {
            const auto total = static_cast<std::uint64_t>(static_cast<double>(limit) * seconds);
            std::vector<std::filesystem::path> files;
            for (unsigned i = 0; i < n; ++i) {
                files.push_back(dir / ("photo-" + std::to_string(seed) + ".jpg"));
                write_random_file(files.back(), total / n, seed++);
            }
            const double took = run_seconds(runtime, client, files, mbit * 1000);
            const double rate = static_cast<double>(total / n * n) / took;
            const double ratio = rate / static_cast<double>(limit);
            std::printf("%10llu %6u %12.1f %12.1f %8.3f%s\n", static_cast<unsigned long long>(mbit), n,
                        static_cast<double>(limit) / 1000, rate / 1000, ratio,
                        ratio < 0.95 || ratio > 1.0 ? "  outside the goal (0.95 to 1.00)" : "");
        }
    }
    runtime.shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}

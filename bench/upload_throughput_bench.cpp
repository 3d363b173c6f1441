// Upload throughput and memory: N files of S MB uploaded by the engine to the fake service on loopback
// at concurrency 1, 3 and 6, against the same bytes sent by curl in parallel PATCHes to the same server
// in the same run. The fake runs in a child process, so the peak memory measured here is the engine's.
// Usage: upload_throughput_bench [files, default 200] [MB per file, default 10]

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "bench_util.h"
#include "fake_service.h"
#include "queue/upload_queue.h"
#include "upload/file_digest.h"
#include "upload/tus.h"

using namespace lro;
using namespace lro::bench;

namespace {

struct Peer {
    pid_t pid = -1;
    std::string base_url;
    std::string access, refresh;
};

// Starts the fake service in a child process; it serves until its stdin closes.
Peer start_fake_in_child() {
    int to_parent[2], to_child[2];
    if (pipe(to_parent) != 0 || pipe(to_child) != 0) std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(to_parent[0]);
        close(to_child[1]);
        lro::test::FakeService fake;
        fake.set_keep_data(false);  // count and hash the bytes, keep none
        auto tokens = fake.issue_tokens("bench");
        std::string line = fake.base_url() + " " + tokens.access + " " + tokens.refresh + "\n";
        (void)!write(to_parent[1], line.data(), line.size());
        char c;
        while (read(to_child[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(to_parent[1]);
    close(to_child[0]);
    std::string line;
    char c;
    while (read(to_parent[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    Peer p;
    p.pid = pid;
    char url[256], a[256], r[256];
    if (std::sscanf(line.c_str(), "%255s %255s %255s", url, a, r) != 3) std::exit(1);
    p.base_url = url;
    p.access = a;
    p.refresh = r;
    return p;
}

// Samples the resident set size while a run lasts.
class RssSampler {
  public:
    RssSampler()
        : thread_([this] {
              while (!done_) {
                  peak_ = std::max(peak_.load(), current_rss_mib());
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    double stop() {
        done_ = true;
        thread_.join();
        return peak_;
    }

  private:
    std::atomic<bool> done_{false};
    std::atomic<double> peak_{0};
    std::thread thread_;
};

double engine_run(Runtime& runtime, const ApiClient& client, const std::vector<std::filesystem::path>& files,
                  unsigned concurrency, double& peak_rss) {
    std::mutex mu;
    std::condition_variable cv;
    unsigned finished = 0;
    unsigned failed = 0;
    auto queue = UploadQueue::open_queue(runtime, client, std::nullopt, [&](const QueueSnapshot& s) {
        std::lock_guard lock(mu);
        finished = s.done_count + s.failed_count;
        failed = s.failed_count;
        cv.notify_all();
    });
    queue->set_concurrency(concurrency);
    const std::vector<Item> items = items_for(files);
    RssSampler rss;
    const double rss_before = current_rss_mib();
    auto start = std::chrono::steady_clock::now();
    queue->enqueue_items(items, std::vector<bool>(items.size(), false));
    queue->start_dispatcher();
    {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return finished == files.size(); });
    }
    const double seconds = seconds_since(start);
    peak_rss = rss.stop() - rss_before;
    queue->close();
    if (failed) std::fprintf(stderr, "%u uploads failed\n", failed);
    return seconds;
}

double curl_run(const ApiClient& client, const Peer& peer, const std::vector<std::filesystem::path>& files,
                unsigned concurrency) {
    // The uploads are created beforehand: curl only sends the bytes, as one PATCH per file.
    auto config_path = scratch_dir("throughput") / "curl.cfg";
    std::ofstream cfg(config_path);
    bool first = true;
    for (const auto& f : files) {
        if (!first) cfg << "next\n";
        first = false;
        auto url = tus_create(client, "bench", f.filename().string(), std::string(64, '0'),
                              std::filesystem::file_size(f));
        if (!url) std::exit(2);
        cfg << "url = \"" << url.value() << "\"\n"
            << "request = \"PATCH\"\n"
            << "header = \"Authorization: Bearer " << peer.access << "\"\n"
            << "header = \"Tus-Resumable: 1.0.0\"\n"
            << "header = \"Upload-Offset: 0\"\n"
            << "header = \"Content-Type: application/offset+octet-stream\"\n"
            << "header = \"Expect:\"\n"
            << "upload-file = \"" << f.string() << "\"\n"
            << "output = \"/dev/null\"\n";
    }
    cfg.close();
    std::string cmd = "curl -sS --fail --http1.1 --parallel --parallel-max " + std::to_string(concurrency) +
                      " -K " + config_path.string() + " 2>&1 | tail -3";
    auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "curl failed\n");
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned count = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 200;
    const std::uint64_t mb = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10;
    Peer peer = start_fake_in_child();

    auto dir = scratch_dir("throughput");
    std::vector<std::filesystem::path> files;
    for (unsigned i = 0; i < count; ++i) {
        files.push_back(dir / ("photo-" + std::to_string(i) + ".jpg"));
        write_random_file(files.back(), mb * 1'000'000, i + 1);
    }
    const double total_mb = static_cast<double>(count) * static_cast<double>(mb);

    Runtime runtime(4);
    HttpOptions http;
    http.stop = runtime.stop_token();
    auto client = ApiClient::create(peer.base_url, {}, http);
    client.set_tokens(Tokens{peer.access, peer.refresh});

    std::printf("%u files of %llu MB to the fake service on loopback\n", count,
                static_cast<unsigned long long>(mb));
    std::printf("%12s %12s %12s %10s %18s\n", "concurrency", "engine MB/s", "curl MB/s", "ratio",
                "engine peak +MiB");
    for (unsigned c : {1u, 3u, 6u}) {
        double peak = 0;
        const double engine_s = engine_run(runtime, client, files, c, peak);
        const double curl_s = curl_run(client, peer, files, c);
        std::printf("%12u %12.0f %12.0f %10.2f %18.1f\n", c, total_mb / engine_s, total_mb / curl_s,
                    curl_s / engine_s, peak);
    }
    std::printf("peak RSS of the engine process: %.1f MiB\n", peak_rss_mib());
    runtime.shutdown();
    kill(peer.pid, SIGTERM);
    waitpid(peer.pid, nullptr, 0);
    std::filesystem::remove_all(dir);
    return 0;
}

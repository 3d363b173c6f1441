// The queue's speed limit shared by the uploads that run: 1, 3 and 6 files uploaded at once (parallel
// setting 6) to the fake service on loopback. The rate is what the service received, from its first
// request of the run (the first POST) to the last byte of the last PATCH, so it includes each upload's
// hashing and POST; the highest second is the most bytes the service received in any one second of the
// run (a sliding window over the arrivals of all PATCH bodies). Both are given as a share of the limit.
// The cases run in rounds, each round every case once, in an order that rotates from round to round.
//
// Usage: shared_limit_bench [--mbit=8] [--mb=5,50] [--files=1,3,6] [--rounds=3]
//   --mbit   limits in Mbit/s (1000 kbit/s each), --mb  file sizes in MB (10^6 bytes)

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "bench_util.h"
#include "fake_service.h"
#include "lro/queue/upload_queue.h"

using namespace lro;
using namespace lro::bench;
using lro::test::Clock;

namespace {

struct Case {
    std::uint64_t mbit = 0;
    std::uint64_t mb = 0;
    unsigned files = 0;
};

struct Received {
    double rate = 0;            // bytes per second from the first request to the last byte
    double highest_second = 0;  // the most bytes in any one second
};

// What the service received in one run.
Received received(const std::vector<lro::test::RecordedRequest>& requests) {
    std::optional<Clock::time_point> first, last;
    std::uint64_t bytes = 0;
    std::vector<std::pair<Clock::time_point, std::uint64_t>> arrivals;
    for (const auto& r : requests) {
        if (!first || r.start < *first) first = r.start;
        if (r.route != "tus.patch") continue;
        bytes += r.body_length;
        std::uint64_t before = 0;
        for (const auto& s : r.samples) {
            arrivals.emplace_back(s.at, s.bytes - before);
            before = s.bytes;
        }
    }
    if (!first || arrivals.empty()) return {};
    std::sort(arrivals.begin(), arrivals.end());
    last = arrivals.back().first;
    Received out;
    out.rate = static_cast<double>(bytes) / std::chrono::duration<double>(*last - *first).count();
    // Bytes that arrived in (t - 1 s, t] for every arrival time t.
    std::uint64_t in_window = 0;
    std::size_t from = 0;
    for (const auto& [at, n] : arrivals) {
        in_window += n;
        while (arrivals[from].first <= at - std::chrono::seconds(1)) in_window -= arrivals[from++].second;
        out.highest_second = std::max(out.highest_second, static_cast<double>(in_window));
    }
    return out;
}

// One run on a queue opened, as the application opens it, on a queue file in a fresh data folder.
Received run_case(Runtime& runtime, lro::test::FakeService& fake, const ApiClient& client,
                  const std::vector<std::filesystem::path>& files, std::uint64_t limit_kbps) {
    const auto folder = make_data_folder("limit-data");
    QueueWatch watch;
    auto queue = UploadQueue::open_queue(runtime, client, folder / "queue-bench.json", watch.listener());
    queue->start_dispatcher();
    queue->set_concurrency(6);
    queue->set_speed_limit(queue_limit(limit_kbps));
    queue->resume_queue();
    fake.clear_requests();
    const std::vector<Item> items = items_for(files);
    queue->enqueue_items(items, std::vector<bool>(items.size(), false));
    if (watch.wait_finished(files.size()) > 0) std::fprintf(stderr, "an upload failed\n");
    queue->close();
    remove_data_folder(folder);
    return received(fake.requests());
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures show as they come, also into a file
    std::vector<std::uint64_t> mbits{8}, mbs{5, 50}, counts{1, 3, 6};
    unsigned rounds = 3;
    read_options(argc, argv, [&](const std::string& key, const std::string& value) {
        if (key == "--mbit")
            mbits = parse_list<std::uint64_t>(value);
        else if (key == "--mb")
            mbs = parse_list<std::uint64_t>(value);
        else if (key == "--files")
            counts = parse_list<std::uint64_t>(value);
        else if (key == "--rounds")
            rounds = parse_unsigned(value);
        else
            return false;
        return true;
    });

    lro::test::FakeService fake;
    fake.set_keep_data(false);
    const auto tokens = fake.issue_tokens("bench");
    Runtime runtime(4);
    HttpOptions http;
    http.stop = runtime.stop_token();
    auto client = ApiClient::create(fake.base_url(), {}, http);
    client.set_tokens(Tokens{tokens.access, tokens.refresh});
    // A folder of its own, so that runs side by side do not share files.
    const auto dir = make_data_folder("shared-limit");

    std::vector<Case> cases;
    for (auto mbit : mbits)
        for (auto mb : mbs)
            for (auto n : counts) cases.push_back({mbit, mb, static_cast<unsigned>(n)});
    // Written once: every round sends the same files.
    std::map<std::uint64_t, std::vector<std::filesystem::path>> files_of_size;
    const unsigned most = static_cast<unsigned>(*std::max_element(counts.begin(), counts.end()));
    for (auto mb : mbs)
        for (unsigned i = 0; i < most; ++i) {
            files_of_size[mb].push_back(dir /
                                        ("photo-" + std::to_string(mb) + "-" + std::to_string(i) + ".jpg"));
            write_random_file(files_of_size[mb].back(), mb * 1'000'000, static_cast<unsigned>(mb * 100 + i));
        }

    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load average at start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::printf("parallel setting 6, %u rounds, page cache warm (files just written)\n", rounds);
    std::vector<std::vector<double>> rates(cases.size()), highest(cases.size());
    for (unsigned round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const std::size_t k = (i + round) % cases.size();
            const Case& c = cases[k];
            const std::vector<std::filesystem::path> files(files_of_size[c.mb].begin(),
                                                           files_of_size[c.mb].begin() + c.files);
            const auto limit = static_cast<double>(queue_limit(c.mbit * 1000));
            const Received r = run_case(runtime, fake, client, files, c.mbit * 1000);
            rates[k].push_back(r.rate / limit);
            highest[k].push_back(r.highest_second / limit);
        }
    }
    if (getloadavg(load, 3) == 3)
        std::printf("load average at end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    std::printf("%7s %6s %6s   %-28s %-28s\n", "Mbit/s", "MB", "files", "rate / limit (min med max)",
                "highest second / limit");
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Spread r = spread_of(rates[k]), h = spread_of(highest[k]);
        const bool missed = r.median < 0.95 || h.max > 1.05;
        std::printf("%7llu %6llu %6u   %.3f %.3f %.3f            %.3f %.3f %.3f%s\n",
                    static_cast<unsigned long long>(cases[k].mbit),
                    static_cast<unsigned long long>(cases[k].mb), cases[k].files, r.min, r.median, r.max,
                    h.min, h.median, h.max,
                    missed ? "   outside the goal (rate >= 0.95, highest second <= 1.05)" : "");
    }
    runtime.shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}

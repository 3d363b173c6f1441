// What a long queue costs the engine as the application runs it, with 0, 10,000 and 100,000 finished
// items in the queue file: the time to open the queue, the peak memory of a process that opens it and
// uploads, and the bytes that process writes to storage while it uploads, against the bytes uploaded.
//
// Every run is a child process of its own (this program started again), so its peak resident size
// (VmHWM) and its bytes written (/proc/self/io write_bytes) are its own: it copies the queue file into a
// fresh data folder, opens the queue on it (timed), adds the photos (three unless told) and uploads them to
// the fake service (forked before any thread exists) under the speed limit, three at once, then closes
// the queue as the window's close does. The bytes written count from the first body bytes handed to a
// PATCH until the queue is closed and its threads have ended; the baseline of the opening is
// another child that reads the same file and turns it into items the simple way (nlohmann's parse of
// the whole text into a tree, then the fields of each record).
// Rounds are interleaved: each round runs every variant once, in an order that rotates from round to
// round; figures are min / median / max over the rounds, the goal beside them and MISSED where the
// median misses it.
//
// Usage: queue_cost_bench [--rounds=5] [--finished=0,10000,100000] [--mbit=8,40] [--mb=4] [--photos=3]
// (--mb may list several sizes: each is a variant of its own.)
// The data folders go under $TMPDIR (it must be on a disk: write_bytes counts nothing on tmpfs).

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "bench_util.h"
#include "fake_in_child.h"
#include "lro/queue/queue_file.h"
#include "lro/queue/upload_queue.h"

using namespace lro;
using namespace lro::bench;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kParallel = 3;

struct Options {
    unsigned rounds = 5;
    std::vector<unsigned> finished{0, 10000, 100000};
    std::vector<unsigned> mbit{8, 40};
    std::vector<unsigned> mb{4};
    unsigned photos = 3;
};

Options parse_options(int argc, char** argv) {
    Options o;
    read_options(argc, argv, [&o](const std::string& key, const std::string& value) {
        if (key == "--rounds")
            o.rounds = parse_unsigned(value);
        else if (key == "--finished")
            o.finished = parse_list(value);
        else if (key == "--mbit")
            o.mbit = parse_list(value);
        else if (key == "--mb")
            o.mb = parse_list(value);
        else if (key == "--photos")
            o.photos = parse_unsigned(value);
        else
            return false;
        return true;
    });
    return o;
}

// CPU time of the calling thread: the opening runs on it alone, and this is less swayed by a busy
// machine than the time on the clock.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Bytes this process has caused to be written to storage so far.
std::uint64_t write_bytes_now() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "write_bytes:") return value;
    return 0;
}

// --- the children ------------------------------------------------------------------------------

// --engine-child URL ACCESS REFRESH QUEUE_FILE FINISHED MBIT PHOTO...
// Prints: open ms, open CPU ms, VmHWM MiB until the last upload is done and until the end, bytes written
// while uploading, bytes uploaded, failed uploads.
int engine_child(int argc, char** argv) {
    if (argc < 9) return 2;
    const FakeInChild server{-1, argv[2], argv[3], argv[4]};
    const fs::path prefilled = argv[5];
    const auto finished = std::strtoull(argv[6], nullptr, 10);
    const auto mbit = std::strtoull(argv[7], nullptr, 10);
    std::vector<fs::path> photos;
    for (int i = 8; i < argc; ++i) photos.emplace_back(argv[i]);

    const fs::path folder = make_data_folder("cost-data");
    const fs::path queue_file = folder / "queue-bench.json";
    fs::copy_file(prefilled, queue_file);

    Runtime runtime(4);
    auto client = ApiClient::create(runtime, server.base_url);
    client.set_tokens(Tokens{server.access, server.refresh});

    // The bytes written count from the first body bytes of a PATCH: the first snapshot whose done
    // bytes are above those of the finished items.
    std::atomic<bool> first_seen{false};
    std::atomic<std::uint64_t> written_at_first{0};
    std::atomic<std::uint64_t> finished_bytes{UINT64_MAX};
    QueueWatch watch;
    const QueueListener follow = watch.listener();
    const QueueListener listener = [&, follow](const QueueSnapshot& s) {
        if (!first_seen.load() && s.done_bytes > finished_bytes && !first_seen.exchange(true))
            written_at_first = write_bytes_now();
        follow(s);
    };

    const double cpu_start = thread_cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    auto queue = UploadQueue::open_queue(runtime, client, queue_file, listener);
    const double open_ms = seconds_since(start) * 1000;
    const double open_cpu_ms = thread_cpu_ms() - cpu_start;
    finished_bytes = queue->snapshot_queue().done_bytes;

    queue->start_dispatcher();
    queue->set_concurrency(kParallel);
    queue->set_speed_limit(queue_limit(mbit * 1000));
    queue->resume_queue();
    std::vector<Item> items = items_for(photos);
    std::uint64_t uploaded = 0;
    for (const Item& i : items) uploaded += i.size;
    queue->enqueue_items(std::move(items), std::vector<bool>(photos.size(), false));
    const unsigned failed = watch.wait_finished(finished + photos.size());
    const double peak_uploading = vm_hwm_mib();
    // The close counts: what it writes is part of the run.
    queue->close();
    runtime.shutdown();
    const std::uint64_t written = write_bytes_now() - written_at_first.load();
    // The peak of the whole life, the last save at closing included.
    const double peak = vm_hwm_mib();
    remove_data_folder(folder);
    std::printf("%.3f %.3f %.2f %.2f %llu %llu %u\n", open_ms, open_cpu_ms, peak_uploading, peak,
                static_cast<unsigned long long>(written), static_cast<unsigned long long>(uploaded), failed);
    return 0;
}

// --simple-child QUEUE_FILE: the same file into items, the simple way.
// Prints: ms, CPU ms, VmHWM MiB, items.
int simple_child(int argc, char** argv) {
    if (argc != 3) return 2;
    const double cpu_start = thread_cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(argv[2], std::ios::binary);
    std::string text(fs::file_size(argv[2]), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const nlohmann::json tree = nlohmann::json::parse(text);
    std::vector<Item> items;
    items.reserve(tree.size());
    for (const auto& r : tree) {
        Item it;
        it.id = r.at("id").get<std::uint64_t>();
        it.path = r.at("path").get<std::string>();
        it.name = r.at("name").get<std::string>();
        it.size = r.at("size").get<std::uint64_t>();
        it.event = r.at("event").get<std::string>();
        it.status = item_status_from_word(r.at("status").get<std::string>()).value_or(ItemStatus::queued);
        it.sent = r.at("sent").get<std::uint64_t>();
        if (r.at("error").is_string()) it.error = r.at("error").get<std::string>();
        if (r.at("final_name").is_string()) it.final_name = r.at("final_name").get<std::string>();
        if (r.at("url").is_string()) it.url = r.at("url").get<std::string>();
        items.push_back(std::move(it));
    }
    const double ms = seconds_since(start) * 1000;
    std::printf("%.3f %.3f %.2f %zu\n", ms, thread_cpu_ms() - cpu_start, vm_hwm_mib(), items.size());
    return 0;
}

// Runs this program again with the arguments; its one line of output.
std::string run_child(const std::vector<std::string>& args) {
    std::string cmd = "'" + fs::read_symlink("/proc/self/exe").string() + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    char buf[512];
    std::string line;
    if (std::fgets(buf, sizeof buf, p)) line = buf;
    pclose(p);
    return line;
}

// --- the rounds ---------------------------------------------------------------------------------

struct Figures {
    std::vector<double> open_ms, open_cpu_ms, peak_uploading_mib, peak_mib, written_pct;
    unsigned failed = 0;
    unsigned no_answer = 0;
};

struct Variant {
    std::string name;
    std::function<void(Figures&)> run;
};

std::string spread_text(const std::vector<double>& v, const char* format) {
    if (v.empty()) return "no figure";
    const Spread s = spread_of(v);
    char buf[128];
    const std::string f = std::string(format) + " / " + format + " / " + format;
    std::snprintf(buf, sizeof buf, f.c_str(), s.min, s.median, s.max);
    return buf;
}

// "goal < x" with MISSED when the median is not below it; empty when no goal applies.
std::string goal_text(const std::vector<double>& v, std::optional<double> below, const char* unit) {
    if (!below) return "";
    char buf[96];
    std::snprintf(buf, sizeof buf, "goal < %g%s%s", *below, unit,
                  !v.empty() && spread_of(v).median >= *below ? "  MISSED" : "");
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures show as they come, also into a file
    if (argc > 1 && std::string(argv[1]) == "--engine-child") return engine_child(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--simple-child") return simple_child(argc, argv);
    const Options opt = parse_options(argc, argv);

    const FakeInChild server = start_fake_in_child();
    const pid_t fake = server.pid;

    const fs::path dir = scratch_dir("queue-cost");
    std::map<unsigned, std::vector<std::string>> photos;
    for (unsigned mb : opt.mb) {
        for (unsigned i = 0; i < opt.photos; ++i) {
            const fs::path p = dir / ("photo-" + std::to_string(mb) + "-" + std::to_string(i) + ".jpg");
            write_random_file(p, std::uint64_t{mb} * 1'000'000, i + 1);
            photos[mb].push_back(p.string());
        }
    }
    std::map<unsigned, fs::path> files;
    for (unsigned n : opt.finished) files[n] = write_finished_queue(dir, n);

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "%u photos of each size, %u at once, to the fake service on loopback; %u rounds; "
        "load average at start %.2f %.2f %.2f\n",
        opt.photos, kParallel, opt.rounds, load[0], load[1], load[2]);

    // Variants in a fixed list; each round starts one further along it.
    std::vector<Variant> variants;
    std::map<std::string, Figures> figures;
    std::vector<std::string> order;
    for (unsigned n : opt.finished) {
        for (unsigned mb : opt.mb) {
            for (unsigned mbit : opt.mbit) {
                const std::string name = std::to_string(n) + " finished, " + std::to_string(opt.photos) +
                                         " x " + std::to_string(mb) + " MB, " + std::to_string(mbit) +
                                         " Mbit/s";
                order.push_back(name);
                variants.push_back(
                    {name, [&, n, mb, mbit](Figures& f) {
                         std::vector<std::string> args = {
                             "--engine-child",  server.base_url,   server.access,       server.refresh,
                             files[n].string(), std::to_string(n), std::to_string(mbit)};
                         args.insert(args.end(), photos[mb].begin(), photos[mb].end());
                         double ms = 0, cpu = 0, peak_uploading = 0, peak = 0;
                         unsigned long long written = 0, uploaded = 0;
                         unsigned failed = 0;
                         if (std::sscanf(run_child(args).c_str(), "%lf %lf %lf %lf %llu %llu %u", &ms, &cpu,
                                         &peak_uploading, &peak, &written, &uploaded, &failed) != 7 ||
                             uploaded == 0) {
                             ++f.no_answer;
                             return;
                         }
                         f.open_ms.push_back(ms);
                         f.open_cpu_ms.push_back(cpu);
                         f.peak_uploading_mib.push_back(peak_uploading);
                         f.peak_mib.push_back(peak);
                         f.written_pct.push_back(100.0 * static_cast<double>(written) /
                                                 static_cast<double>(uploaded));
                         f.failed += failed;
                     }});
            }
        }
        const std::string name = std::to_string(n) + " finished, simple reading (baseline)";
        order.push_back(name);
        variants.push_back({name, [&, n](Figures& f) {
                                double ms = 0, cpu = 0, peak = 0;
                                std::size_t count = 0;
                                if (std::sscanf(run_child({"--simple-child", files[n].string()}).c_str(),
                                                "%lf %lf %lf %zu", &ms, &cpu, &peak, &count) != 4) {
                                    ++f.no_answer;
                                    return;
                                }
                                f.open_ms.push_back(ms);
                                f.open_cpu_ms.push_back(cpu);
                                f.peak_mib.push_back(peak);
                            }});
    }
    for (unsigned round = 0; round < opt.rounds; ++round) {
        for (std::size_t i = 0; i < variants.size(); ++i) {
            const Variant& v = variants[(i + round) % variants.size()];
            v.run(figures[v.name]);
        }
        std::printf("round %u of %u done\n", round + 1, opt.rounds);
    }

    std::printf("\nmin / median / max over %u rounds\n", opt.rounds);
    for (const std::string& name : order) {
        const Figures& f = figures[name];
        const bool simple = name.find("simple") != std::string::npos;
        const bool largest = name.rfind("100000 ", 0) == 0;
        const bool empty = name.rfind("0 ", 0) == 0;
        std::printf("%s\n", name.c_str());
        std::printf(
            "  opening ms        %-28s %s\n", spread_text(f.open_ms, "%.1f").c_str(),
            goal_text(f.open_ms, largest && !simple ? std::optional(300.0) : std::nullopt, " ms").c_str());
        std::printf("  opening CPU ms    %-28s\n", spread_text(f.open_cpu_ms, "%.1f").c_str());
        if (!simple)
            std::printf("  peak RSS MiB, until the last upload is done  %s\n",
                        spread_text(f.peak_uploading_mib, "%.1f").c_str());
        std::printf(
            "  peak RSS MiB      %-28s %s\n", spread_text(f.peak_mib, "%.1f").c_str(),
            goal_text(f.peak_mib, largest && !simple ? std::optional(80.0) : std::nullopt, " MiB").c_str());
        if (!simple) {
            // An empty queue writes little beside what it uploads (a page per save of a small file):
            // that is kept.
            std::optional<double> goal;
            if (largest) goal = 10.0;
            if (empty) goal = 1.0;
            std::printf("  written / sent %%  %-28s %s\n", spread_text(f.written_pct, "%.2f").c_str(),
                        goal_text(f.written_pct, goal, " %").c_str());
        }
        if (f.failed) std::printf("  %u UPLOADS FAILED\n", f.failed);
        if (f.no_answer) std::printf("  %u RUNS GAVE NO FIGURES\n", f.no_answer);
    }

    kill(fake, SIGTERM);
    waitpid(fake, nullptr, 0);
    fs::remove_all(dir);
    return 0;
}

// Upload throughput, files per second and memory. The engine (an UploadQueue opened on a queue file in
// a private data folder, as the application opens it) against libcurl doing the same tus sequence for
// each file (SHA-256 of the file, POST, then one PATCH of the whole file, or PATCHes of 8 MiB as the
// engine sends them) with as many transfers at once, on the same server in the same run. Each round runs
// every variant once, in an order that rotates from round to round; the ratios are taken within a round and
// reported as min / median / max.
//
// The libcurl side does what the engine does around the wire: the files are hashed ahead, on as many
// threads as the engine hashes with and at most as far ahead, and the body goes through a 512 KiB upload
// buffer. "curl, naive" hashes each file on its sending thread just before sending it, with libcurl's
// default buffer: the simplest client, kept to show what hashing ahead is worth.
//
// Usage: upload_throughput_bench [--server=fake|tus] [--files=200] [--mb=10] [--rounds=5]
//                                [--concurrency=1,3,6] [--finished=10000,100000] [--cache=warm|cold]
//                                [--rss]
//   --finished  also run the engine with that many finished items already in its queue file
//   --cache     cold drops every file from the page cache (posix_fadvise DONTNEED) before each run
//   --rss       peak resident size of a process that runs only the engine, six uploads at once
//   --only      runs only one variant (curl, engine, curl8, naive), to profile or trace it alone; no ratios
//
// The fake service runs in a child process and the tus peer is node, so neither counts in the memory.

#include <curl/curl.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "bench_util.h"
#include "fake_in_child.h"
#include "lro/queue/queue_file.h"
#include "lro/queue/upload_queue.h"
#include "tus_peer.h"

using namespace lro;
using namespace lro::bench;
namespace fs = std::filesystem;

namespace {

constexpr char kEvent[] = "bench";
constexpr std::uint64_t kPatchBytes = 8 * 1024 * 1024;  // the engine's largest PATCH

struct Options {
    std::string server = "fake";
    unsigned files = 200;
    std::uint64_t mb = 10;
    unsigned rounds = 5;
    std::vector<unsigned> concurrency{1, 3, 6};
    std::vector<unsigned> finished;
    bool cold = false;
    bool rss = false;
    std::string only;  // run only the variant of this name (for profiling one side)
};

Options parse_options(int argc, char** argv) {
    Options o;
    read_options(argc, argv, [&o](const std::string& key, const std::string& value) {
        if (key == "--server")
            o.server = value;
        else if (key == "--files")
            o.files = parse_unsigned(value);
        else if (key == "--mb")
            o.mb = std::strtoull(value.c_str(), nullptr, 10);
        else if (key == "--rounds")
            o.rounds = parse_unsigned(value);
        else if (key == "--concurrency")
            o.concurrency = parse_list(value);
        else if (key == "--finished")
            o.finished = parse_list(value);
        else if (key == "--cache")
            o.cold = value == "cold";
        else if (key == "--rss")
            o.rss = true;
        else if (key == "--only")
            o.only = value;
        else
            return false;
        return true;
    });
    if (o.server != "fake" && o.server != "tus") {
        std::fprintf(stderr, "--server is fake or tus\n");
        std::exit(2);
    }
    return o;
}

// Where the uploads go, and how to drop what it stored between runs.
struct Server {
    std::string base_url;
    std::string access, refresh;
    std::function<void()> clear = [] {};
};

std::string uploads_url(const std::string& base_url) {
    return base_url + "/api/v1/app/events/" + kEvent + "/uploads";
}

// --- the engine ---------------------------------------------------------------------------------

struct RunResult {
    double seconds = 0;
    unsigned failed = 0;
};

// What this process spent during one run: CPU time of all its threads and context switches. The fake
// service is another process and the tus peer is node, so neither counts.
struct Cost {
    double cpu_seconds = 0;
    double switches = 0;  // voluntary and involuntary
};

Cost cost_now() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto secs = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return {secs(u.ru_utime) + secs(u.ru_stime), static_cast<double>(u.ru_nvcsw + u.ru_nivcsw)};
}

// One run of the engine: a fresh data folder holding `prefilled` (a queue file) when given, the queue
// opened on it, the files added and uploaded. Timed from adding the files until the last one finished.
RunResult engine_run(Runtime& runtime, const Server& server, const std::vector<fs::path>& files,
                     unsigned concurrency, const std::optional<fs::path>& prefilled,
                     std::size_t prefilled_items, double* rss_before_mib = nullptr) {
    const fs::path folder = make_data_folder("data");
    const fs::path queue_file = folder / "queue-bench.json";
    if (prefilled) fs::copy_file(*prefilled, queue_file);

    auto client = ApiClient::create(runtime, server.base_url);
    client.set_tokens(Tokens{server.access, server.refresh});
    QueueWatch watch;
    auto queue = UploadQueue::open_queue(runtime, client, queue_file, watch.listener());
    queue->start_dispatcher();
    queue->set_concurrency(concurrency);
    queue->set_speed_limit(0);
    queue->resume_queue();
    std::vector<Item> items = items_for(files);  // all for the event kEvent
    if (rss_before_mib) *rss_before_mib = current_rss_mib();

    const auto start = std::chrono::steady_clock::now();
    queue->enqueue_items(std::move(items), std::vector<bool>(files.size(), false));
    RunResult result;
    result.failed = watch.wait_finished(prefilled_items + files.size());
    result.seconds = seconds_since(start);
    queue->close();
    remove_data_folder(folder);
    return result;
}

// --- libcurl, the same tus sequence -------------------------------------------------------------

std::string sha256_hex(const fs::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::vector<unsigned char> buf(1 << 20);
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) EVP_DigestUpdate(ctx, buf.data(), n);
    std::fclose(f);
    unsigned char md[32];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx, md, &len);
    EVP_MD_CTX_free(ctx);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out.push_back(hex[md[i] >> 4]);
        out.push_back(hex[md[i] & 15]);
    }
    return out;
}

std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::size_t discard_body(char*, std::size_t size, std::size_t n, void*) {
    return size * n;
}

std::size_t keep_location(char* data, std::size_t size, std::size_t n, void* user) {
    std::string line(data, size * n);
    if (line.size() > 9 && strncasecmp(line.c_str(), "location:", 9) == 0) {
        std::string value = line.substr(9);
        while (!value.empty() && (value.front() == ' ')) value.erase(0, 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.pop_back();
        *static_cast<std::string*>(user) = value;
    }
    return size * n;
}

std::size_t read_file(char* buffer, std::size_t size, std::size_t n, void* user) {
    return std::fread(buffer, 1, size * n, static_cast<std::FILE*>(user));
}

// How the libcurl side sends: PATCH size (0: the whole file in one), and the upload buffer (0: libcurl's
// default).
struct CurlWire {
    std::uint64_t chunk = 0;
    long upload_buffer = 0;
};

// POST and PATCHes of one file with its digest, on a reused handle (its connection stays open between
// files).
bool curl_upload(CURL* h, const Server& server, const fs::path& path, const std::string& digest,
                 const CurlWire& wire) {
    const std::uint64_t chunk = wire.chunk;
    const auto size = static_cast<curl_off_t>(fs::file_size(path));
    const std::string auth = "Authorization: Bearer " + server.access;

    curl_easy_reset(h);
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, auth.c_str());
    headers = curl_slist_append(headers, "Tus-Resumable: 1.0.0");
    headers = curl_slist_append(headers, ("Upload-Length: " + std::to_string(size)).c_str());
    headers = curl_slist_append(headers, ("Upload-Metadata: filename " + base64(path.filename().string()) +
                                          ",sha256 " + base64(digest))
                                             .c_str());
    headers = curl_slist_append(headers, "Expect:");
    std::string location;
    const std::string create_url = uploads_url(server.base_url);
    curl_easy_setopt(h, CURLOPT_URL, create_url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, keep_location);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &location);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard_body);
    long status = 0;
    bool ok = curl_easy_perform(h) == CURLE_OK;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    if (!ok || status != 201 || location.empty()) return false;
    const std::string url = location.rfind("http", 0) == 0 ? location : server.base_url + location;

    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    curl_off_t offset = 0;
    do {
        const curl_off_t length = chunk == 0 ? size : std::min<curl_off_t>(size - offset, chunk);
        curl_easy_reset(h);
        headers = nullptr;
        headers = curl_slist_append(headers, auth.c_str());
        headers = curl_slist_append(headers, "Tus-Resumable: 1.0.0");
        headers = curl_slist_append(headers, ("Upload-Offset: " + std::to_string(offset)).c_str());
        headers = curl_slist_append(headers, "Content-Type: application/offset+octet-stream");
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PATCH");
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, length);
        if (wire.upload_buffer > 0) curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, wire.upload_buffer);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, read_file);
        curl_easy_setopt(h, CURLOPT_READDATA, f);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard_body);
        ok = curl_easy_perform(h) == CURLE_OK;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        offset += length;
    } while (ok && status == 204 && offset < size);
    std::fclose(f);
    return ok && status == 204;
}

// The simplest client: each thread hashes a file just before it sends it.
RunResult curl_naive_run(const Server& server, const std::vector<fs::path>& files, unsigned concurrency) {
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned> failed{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < concurrency; ++t) {
        threads.emplace_back([&] {
            CURL* h = curl_easy_init();
            for (std::size_t k; (k = next++) < files.size();)
                if (!curl_upload(h, server, files[k], sha256_hex(files[k]), CurlWire{})) ++failed;
            curl_easy_cleanup(h);
        });
    }
    for (auto& t : threads) t.join();
    return {seconds_since(start), failed.load()};
}

// Digests computed ahead of the uploads, as the engine computes them: on min(concurrency, cores)
// threads, never more than `concurrency` files beyond those being sent.
class HashAhead {
  public:
    HashAhead(const std::vector<fs::path>& files, unsigned concurrency)
        : files_(files), digests_(files.size()), ready_(files.size(), false), window_(concurrency) {
        const unsigned threads = std::min(concurrency, std::max(1u, std::thread::hardware_concurrency()));
        for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { hash_loop(); });
    }
    ~HashAhead() {
        for (auto& t : threads_) t.join();
    }

    // The digest of file k, once hashed; taking it lets the hashing move one file further.
    std::string take(std::size_t k) {
        std::unique_lock lock(mu_);
        ++taken_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return ready_[k]; });
        return std::move(digests_[k]);
    }

  private:
    void hash_loop() {
        for (;;) {
            std::size_t k;
            {
                std::unique_lock lock(mu_);
                // The files being sent and as many again that wait for a transfer.
                changed_.wait(lock, [&] { return next_ >= files_.size() || next_ < taken_ + window_; });
                if (next_ >= files_.size()) return;
                k = next_++;
            }
            std::string digest = sha256_hex(files_[k]);
            std::lock_guard lock(mu_);
            digests_[k] = std::move(digest);
            ready_[k] = true;
            changed_.notify_all();
        }
    }

    const std::vector<fs::path>& files_;
    std::mutex mu_;
    std::condition_variable changed_;
    std::vector<std::string> digests_;
    std::vector<bool> ready_;
    std::size_t next_ = 0;   // the next file to hash
    std::size_t taken_ = 0;  // files whose upload has begun
    const std::size_t window_;
    std::vector<std::thread> threads_;
};

// libcurl with the engine's habits: files hashed ahead, the body through a 512 KiB buffer.
RunResult curl_run(const Server& server, const std::vector<fs::path>& files, unsigned concurrency,
                   std::uint64_t chunk) {
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned> failed{0};
    const CurlWire wire{chunk, 512L * 1024};
    const auto start = std::chrono::steady_clock::now();
    HashAhead digests(files, concurrency);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < concurrency; ++t) {
        threads.emplace_back([&] {
            CURL* h = curl_easy_init();
            for (std::size_t k; (k = next++) < files.size();)
                if (!curl_upload(h, server, files[k], digests.take(k), wire)) ++failed;
            curl_easy_cleanup(h);
        });
    }
    for (auto& t : threads) t.join();
    return {seconds_since(start), failed.load()};
}

// --- peak memory, in a process that runs only the engine ---------------------------------------

int rss_child(int argc, char** argv) {
    // --rss-child URL ACCESS REFRESH DIR COUNT
    if (argc != 7) return 2;
    Server server{argv[2], argv[3], argv[4]};
    const fs::path dir = argv[5];
    const unsigned count = static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10));
    std::vector<fs::path> files;
    for (unsigned i = 0; i < count; ++i) files.push_back(dir / ("photo-" + std::to_string(i) + ".jpg"));
    Runtime runtime(4);
    double before = 0;
    const RunResult r = engine_run(runtime, server, files, 6, std::nullopt, 0, &before);
    runtime.shutdown();
    std::printf("%.1f %.1f %u\n", before, vm_hwm_mib(), r.failed);
    return 0;
}

void measure_rss(const Server& server, const fs::path& dir, unsigned count) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string cmd = "'" + self + "' --rss-child '" + server.base_url + "' '" + server.access + "' '" +
                            server.refresh + "' '" + dir.string() + "' " + std::to_string(count);
    std::FILE* p = popen(cmd.c_str(), "r");
    double before = 0, peak = 0;
    unsigned failed = 0;
    const bool read = p && std::fscanf(p, "%lf %lf %u", &before, &peak, &failed) == 3;
    if (p) pclose(p);
    server.clear();
    if (!read) {
        std::printf("peak RSS: the engine process gave no figure\n");
        return;
    }
    std::printf(
        "engine alone, six uploads at once: RSS %.1f MiB before adding the files, peak (VmHWM) "
        "%.1f MiB  (goal < 60 MB)%s\n",
        before, peak, failed ? "  SOME UPLOADS FAILED" : "");
}

// --- the rounds ---------------------------------------------------------------------------------

struct Variant {
    std::string name;
    std::string key;  // as --only names it
    std::function<RunResult()> run;
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures show as they come, also into a file
    if (argc > 1 && std::string(argv[1]) == "--rss-child") return rss_child(argc, argv);
    const Options opt = parse_options(argc, argv);

    // The fake is forked before any thread exists in this process.
    std::optional<FakeInChild> fake;
    std::unique_ptr<lro::test::TusPeer> peer;
    Server server;
    if (opt.server == "fake") {
        fake = start_fake_in_child();
        server.base_url = fake->base_url;
        server.access = fake->access;
        server.refresh = fake->refresh;
    } else {
        peer = std::make_unique<lro::test::TusPeer>("bench-token");
        if (const auto started = peer->start(); !started) {
            std::fprintf(stderr, "tus peer: %s\n", started.message());
            return 1;
        }
        server.base_url = peer->base_url();
        server.access = peer->token();
        server.refresh = "unused";
        const fs::path stored = peer->directory();
        server.clear = [stored] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(stored, ec)) fs::remove_all(e.path(), ec);
        };
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);

    const fs::path dir = scratch_dir("throughput");
    std::vector<fs::path> files;
    for (unsigned i = 0; i < opt.files; ++i) {
        files.push_back(dir / ("photo-" + std::to_string(i) + ".jpg"));
        write_random_file(files.back(), opt.mb * 1'000'000, i + 1);
    }
    std::map<unsigned, fs::path> prefilled;
    for (unsigned k : opt.finished) prefilled[k] = write_finished_queue(dir, k);

    const double total_mb = static_cast<double>(opt.files) * static_cast<double>(opt.mb);
    std::printf("%u files of %llu MB to the %s on loopback, %u rounds, page cache %s\n", opt.files,
                static_cast<unsigned long long>(opt.mb),
                opt.server == "fake" ? "fake service" : "tus peer (@tus/server, file store)", opt.rounds,
                opt.cold ? "cold (posix_fadvise DONTNEED on every file before each run)" : "warm");
    std::printf(
        "engine: UploadQueue on a queue file in a fresh data folder; curl: libcurl easy, per file "
        "SHA-256 (hashed ahead) + POST + one PATCH through a 512 KiB buffer; curl, naive: hashed on the "
        "sending thread, default buffer; all hash every file\n");
    {
        double load[3] = {0, 0, 0};
        if (getloadavg(load, 3) == 3)
            std::printf("load average at start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }

    Runtime runtime(4);
    const double goal = opt.server == "fake" ? 0.95 : 0.9;
    for (unsigned c : opt.concurrency) {
        std::vector<Variant> variants;
        variants.push_back({"curl", "curl", [&] { return curl_run(server, files, c, 0); }});
        variants.push_back(
            {"engine", "engine", [&] { return engine_run(runtime, server, files, c, std::nullopt, 0); }});
        variants.push_back(
            {"curl, 8 MiB PATCHes", "curl8", [&] { return curl_run(server, files, c, kPatchBytes); }});
        variants.push_back({"curl, naive", "naive", [&] { return curl_naive_run(server, files, c); }});
        constexpr std::size_t kFirstPrefilled = 4;
        for (const auto& [k, file] : prefilled) {
            const std::string name = "engine+" + std::to_string(k) + " finished";
            variants.push_back({name, "engine+" + std::to_string(k), [&, k = k, file = file] {
                                    return engine_run(runtime, server, files, c, file, k);
                                }});
        }
        auto skipped = [&](std::size_t v) { return !opt.only.empty() && variants[v].key != opt.only; };
        std::vector<std::vector<double>> seconds(variants.size());
        std::vector<std::vector<double>> cpu_per_gb(variants.size()), switches_per_gb(variants.size());
        const double total_gb = total_mb / 1000.0;
        unsigned failures = 0;
        for (unsigned round = 0; round < opt.rounds; ++round) {
            for (std::size_t i = 0; i < variants.size(); ++i) {
                const std::size_t v = (i + round) % variants.size();
                if (skipped(v)) continue;
                if (opt.cold)
                    for (const auto& f : files) drop_from_cache(f);
                const Cost before = cost_now();
                const RunResult r = variants[v].run();
                const Cost after = cost_now();
                cpu_per_gb[v].push_back((after.cpu_seconds - before.cpu_seconds) / total_gb);
                switches_per_gb[v].push_back((after.switches - before.switches) / total_gb);
                failures += r.failed;
                seconds[v].push_back(r.seconds);
                server.clear();
            }
        }
        std::printf("\nconcurrency %u\n", c);
        std::printf("  %-26s %10s %10s %12s %14s   (median of %u runs)\n", "", "MB/s", "files/s",
                    "CPU s / GB", "switches / GB", opt.rounds);
        for (std::size_t v = 0; v < variants.size(); ++v) {
            if (skipped(v)) continue;
            const double med = spread_of(seconds[v]).median;
            std::printf("  %-26s %10.0f %10.1f %12.3f %14.0f\n", variants[v].name.c_str(), total_mb / med,
                        static_cast<double>(opt.files) / med, spread_of(cpu_per_gb[v]).median,
                        spread_of(switches_per_gb[v]).median);
        }
        // The rate of variant num over that of variant den, round by round.
        auto ratio_line = [&](const std::string& label, std::size_t num, std::size_t den, double g) {
            std::vector<double> ratios;
            for (unsigned r = 0; r < opt.rounds; ++r) ratios.push_back(seconds[den][r] / seconds[num][r]);
            const Spread s = spread_of(ratios);
            std::printf("  %-38s min %.2f  median %.2f  max %.2f   goal >= %.2f%s\n", label.c_str(), s.min,
                        s.median, s.max, g, s.median < g ? "  MISSED" : "");
        };
        if (failures) std::printf("  %u UPLOADS FAILED\n", failures);
        if (!opt.only.empty()) continue;
        ratio_line("ratio engine / curl", 1, 0, goal);
        // The same wire on both sides: curl sending the engine's PATCH sizes.
        ratio_line("ratio engine / curl with 8 MiB PATCHes", 1, 2, goal);
        // Information only: what hashing ahead and the larger buffer are worth.
        ratio_line("ratio engine / curl, naive (no goal)", 1, 3, 0.0);
        for (std::size_t v = kFirstPrefilled; v < variants.size(); ++v) {
            ratio_line("ratio " + variants[v].name + " / engine", v, 1, goal);
            ratio_line("ratio " + variants[v].name + " / curl", v, 0, goal);
            ratio_line("ratio " + variants[v].name + " / curl with 8 MiB PATCHes", v, 2, goal);
        }
    }
    if (opt.rss) measure_rss(server, dir, opt.files);

    runtime.shutdown();
    if (fake) {
        kill(fake->pid, SIGTERM);
        waitpid(fake->pid, nullptr, 0);
    }
    peer.reset();
    fs::remove_all(dir);
    curl_global_cleanup();
    return 0;
}

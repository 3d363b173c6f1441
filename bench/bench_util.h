#pragma once
// Small helpers shared by the benchmarks: timing, peak memory, scratch files, the page cache, and
// waiting for a queue to finish.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "lro/queue/upload_queue.h"
#include "lro/upload/item.h"

namespace lro::bench {

// Hands each "--key=value" argument (value empty without "=") to take; one that take does not know
// ends the program, pointing to the head of the bench's source, which lists its arguments.
inline void read_options(int argc, char** argv,
                         const std::function<bool(const std::string& key, const std::string& value)>& take) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        if (!take(arg.substr(0, eq), value)) {
            std::fprintf(stderr, "unknown argument %s (see the head of the source)\n", arg.c_str());
            std::exit(2);
        }
    }
}

// A number given on the command line.
inline unsigned parse_unsigned(const std::string& text) {
    return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
}

// A list of numbers given on the command line: "1,3,6".
template <class Number = unsigned>
std::vector<Number> parse_list(const std::string& text) {
    std::vector<Number> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        if (!part.empty()) out.push_back(static_cast<Number>(std::strtoull(part.c_str(), nullptr, 10)));
    return out;
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Peak resident set size of this process so far, in MiB.
inline double peak_rss_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Current resident set size, in MiB.
inline double current_rss_mib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// Writes a file of pseudo-random bytes (so nothing can compress or deduplicate it).
inline void write_random_file(const std::filesystem::path& path, std::uint64_t bytes, unsigned seed) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 rng(seed);
    std::string block(1 << 20, '\0');
    while (bytes > 0) {
        for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
            std::uint64_t v = rng();
            std::memcpy(block.data() + i, &v, 8);
        }
        auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(bytes, block.size()));
        out.write(block.data(), n);
        bytes -= static_cast<std::uint64_t>(n);
    }
}

inline std::filesystem::path scratch_dir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("lro-bench-" + name);
    std::filesystem::create_directories(dir);
    return dir;
}

// Queue items for the given files, all for the bench's event.
inline std::vector<Item> items_for(const std::vector<std::filesystem::path>& files) {
    std::vector<Item> items;
    for (const auto& f : files) {
        Item it;
        it.path = f.string();
        it.name = f.filename().string();
        it.size = std::filesystem::file_size(f);
        it.event = "bench";
        items.push_back(it);
    }
    return items;
}

// Drops the file's pages from the page cache, so the next read comes from the disk.
inline void drop_from_cache(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    (void)fdatasync(fd);
    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// A private data folder under the temporary directory, as the application keeps its own.
inline std::filesystem::path make_data_folder(const std::string& name) {
    std::string templ = (std::filesystem::temp_directory_path() / ("lro-bench-" + name + "-XXXXXX")).string();
    if (mkdtemp(templ.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return templ;
}

// Removes a data folder. A closed queue may still be finishing its last save into it, so a folder
// that is not empty yet is tried again for a while.
inline void remove_data_folder(const std::filesystem::path& folder) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        if (!ec) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "could not remove %s\n", folder.c_str());
}

// Takes one snapshot of the queue, as its listener would receive it, for its cost alone.
inline void take_snapshot(const UploadQueue& queue) {
    (void)queue.snapshot_queue();
}

// Follows a queue through its listener and waits until every item has finished. Snapshots taken on
// different threads may arrive in any order: only one newer (by seq) than the newest seen counts, and
// only its counts are read, never its rows. The listener may outlive the watch (a closed queue can
// still report), so it shares the state rather than pointing at the watch.
// The waiting thread is woken only by a snapshot with nothing left to upload: woken for every snapshot,
// it would take the processor from the upload that reported, once or more for every file, and the
// benchmark would measure its own waiter.
class QueueWatch {
  public:
    QueueListener listener() const {
        return [state = state_](const QueueSnapshot& s) {
            std::lock_guard lock(state->mu);
            if (state->seen_any && s.seq <= state->seq) return;
            state->seen_any = true;
            state->seq = s.seq;
            state->active = s.queued_count + s.uploading_count;
            state->finished = s.done_count + s.failed_count + s.skipped_count;
            state->failed = s.failed_count;
            if (state->active == 0) state->cv.notify_all();
        };
    }

    // Waits until the queue holds `items` finished items and none is queued or uploading; returns the
    // number that failed.
    unsigned wait_finished(std::size_t items) const {
        std::unique_lock lock(state_->mu);
        state_->cv.wait(lock, [&] { return state_->active == 0 && state_->finished >= items; });
        return state_->failed;
    }

  private:
    struct State {
        std::mutex mu;
        std::condition_variable cv;
        bool seen_any = false;
        std::uint64_t seq = 0;
        std::size_t active = 0;
        std::size_t finished = 0;
        unsigned failed = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace lro::bench

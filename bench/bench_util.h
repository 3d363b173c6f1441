#pragma once
// Small helpers shared by the benchmarks: timing, peak memory, scratch files.

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "queue/item.h"

namespace lro::bench {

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

}  // namespace lro::bench

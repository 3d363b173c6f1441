// Hashing: file_sha256_hex against `openssl dgst -sha256` on the same file, in the same run, in
// alternating rounds, once with the page cache warm and once cold (the file dropped from the cache with
// posix_fadvise DONTNEED before every read, so both read it from the disk).
// Usage: hash_bench [size in MiB, default 1024] [rounds, default 5]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_util.h"
#include "lro/upload/file_digest.h"

using namespace lro;
using namespace lro::bench;

namespace {

double time_ours(const std::filesystem::path& path, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = file_sha256_hex(path.string()).ok();
    return seconds_since(start);
}

double time_openssl(const std::filesystem::path& path, bool& ok) {
    const std::string cmd = "openssl dgst -sha256 -r '" + path.string() + "' > /dev/null";
    const auto start = std::chrono::steady_clock::now();
    ok = std::system(cmd.c_str()) == 0;
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures show as they come, also into a file
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const unsigned rounds = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 5;
    auto path = scratch_dir("hash") / "big.bin";
    write_random_file(path, mib << 20, 1);
    const double size_mb = static_cast<double>(mib << 20) / 1e6;
    std::printf("file: %llu MiB, %u rounds each\n", static_cast<unsigned long long>(mib), rounds);

    bool all_ok = true;
    for (const bool cold : {false, true}) {
        std::vector<double> ours, theirs, ratios;
        bool ok = true;
        if (!cold) (void)time_ours(path, ok);  // bring the file into the cache for both
        for (unsigned r = 0; r < rounds; ++r) {
            double o = 0, t = 0;
            // Alternate which goes first.
            for (int k = 0; k < 2; ++k) {
                if (cold) drop_from_cache(path);
                if ((k == 0) == (r % 2 == 0)) {
                    o = time_ours(path, ok);
                } else {
                    t = time_openssl(path, ok);
                }
                all_ok = all_ok && ok;
            }
            ours.push_back(o);
            theirs.push_back(t);
            ratios.push_back(t / o);
        }
        const Spread so = spread_of(ours), st = spread_of(theirs), sr = spread_of(ratios);
        std::printf("\npage cache %s\n", cold ? "cold (posix_fadvise DONTNEED before each read)" : "warm");
        std::printf("  file_sha256_hex  median %.3f s  %5.0f MB/s  (min %.3f, max %.3f)\n", so.median,
                    size_mb / so.median, so.min, so.max);
        std::printf("  openssl dgst     median %.3f s  %5.0f MB/s  (min %.3f, max %.3f)\n", st.median,
                    size_mb / st.median, st.min, st.max);
        std::printf("  ratio (ours / openssl rate)  min %.2f  median %.2f  max %.2f   goal >= 1.00%s\n",
                    sr.min, sr.median, sr.max, sr.median < 1.0 ? "  MISSED" : "");
    }
    if (!all_ok) std::printf("A HASH FAILED\n");
    std::filesystem::remove(path);
    return all_ok ? 0 : 1;
}

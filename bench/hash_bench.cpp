// Hashing: file_sha256_hex against `openssl dgst -sha256` on the same file in the same run.
// Usage: hash_bench [size in MiB, default 1024]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_util.h"
#include "upload/file_digest.h"

using namespace lro;
using namespace lro::bench;

int main(int argc, char** argv) {
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    auto path = scratch_dir("hash") / "big.bin";
    write_random_file(path, mib << 20, 1);

    // Warm the page cache for both, so both read from memory.
    (void)file_sha256_hex(path.string());

    auto start = std::chrono::steady_clock::now();
    auto ours = file_sha256_hex(path.string());
    const double ours_s = seconds_since(start);

    start = std::chrono::steady_clock::now();
    std::string cmd = "openssl dgst -sha256 -r " + path.string() + " > /dev/null";
    if (std::system(cmd.c_str()) != 0) return 1;
    const double openssl_s = seconds_since(start);

    const double size_mb = static_cast<double>(mib << 20) / 1e6;
    std::printf("file: %llu MiB\n", static_cast<unsigned long long>(mib));
    std::printf("file_sha256_hex : %.3f s  %.0f MB/s  (%s)\n", ours_s, size_mb / ours_s,
                ours.ok() ? ours.value().c_str() : "error");
    std::printf("openssl dgst    : %.3f s  %.0f MB/s\n", openssl_s, size_mb / openssl_s);
    std::printf("ratio (ours / openssl rate): %.2f  (goal >= 0.9)\n", openssl_s / ours_s);
    std::filesystem::remove(path);
    return 0;
}

// Time and peak memory of decoding images made to cost: decode_fit against Qt's own reader given the
// same bytes as decode_fit used to give it (format named, allocation limit and scaled size set, nothing
// cut out). Fixtures: a 1 x 1 PNG with 50 zTXt chunks each inflating to almost 8 MB; a 4096 x 4096
// progressive JPEG whose last scan is repeated to 1,000 scans; the same JPEG at the scan cap (64), which
// both decode; a GIF whose one frame's codes paint far past its pixels (decode_fit only: Qt's reader was
// never given GIFs, and would take minutes on it).
// Every decode runs in a fresh process (this program again, with --decode), so each figure is that
// process's own peak (VmHWM, read by the process itself at its end: ru_maxrss would count the parent's
// resident size at the spawn); the decodes take turns within a round, starting with another one each
// round.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImageReader>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "events/decode_fit.h"
#include "hostile_images.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kSide = 480;  // a cover's preview

QByteArray slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return QByteArray::fromStdString(bytes);
}

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Qt's reader as decode_fit gave it the bytes before: the format named from the content, the same
// allocation limit, the header's size and the fitted size asked for.
bool qt_reader(const QByteArray& bytes, const char* format) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    QImageReader::setAllocationLimit(static_cast<int>(lro::kMaxImagePixels * 8 / (1024 * 1024)) + 1);
    const QSize size = reader.size();
    if (!size.isValid()) return false;
    const QSize shown = size.scaled(QSize(kSide, kSide), Qt::KeepAspectRatio);
    if (shown.width() < size.width()) reader.setScaledSize(shown);
    return !reader.read().isNull();
}

// The process's peak resident size in kB.
long peak_resident_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// One decode, in this process; prints whether it gave an image, its processor and wall time, and the
// process's peak resident size.
int decode_once(const char* how, const fs::path& file, const char* format) {
    const QByteArray bytes = slurp(file);
    if (bytes.isEmpty()) return 2;
    const double cpu = thread_cpu_ms();
    const auto start = std::chrono::steady_clock::now();
    const bool shown =
        std::strcmp(how, "qt") == 0 ? qt_reader(bytes, format) : lro::decode_fit(bytes, kSide).has_value();
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.1f %.1f %ld\n", shown ? 1 : 0, thread_cpu_ms() - cpu, wall, peak_resident_kb());
    return 0;
}

struct Run {
    bool ok = false;
    int shown = 0;
    double peak_mib = 0, cpu_ms = 0, wall_ms = 0;
};

Run run_child(const char* self, const char* how, const fs::path& file, const char* format) {
    const fs::path out = file.string() + "." + how + ".out";
    const std::string arg_file = file.string();
    std::vector<char*> argv{const_cast<char*>(self),   const_cast<char*>("--decode"),
                            const_cast<char*>(how),    const_cast<char*>(arg_file.c_str()),
                            const_cast<char*>(format), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Run run;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    std::ifstream in(out);
    long peak_kb = 0;
    in >> run.shown >> run.cpu_ms >> run.wall_ms >> peak_kb;
    run.ok = static_cast<bool>(in);
    run.peak_mib = static_cast<double>(peak_kb) / 1024.0;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--decode") == 0) {
        QGuiApplication app(argc, argv);
        return decode_once(argv[2], argv[3], argv[4]);
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);

    const fs::path dir = fs::temp_directory_path() / ("lro-bench-costly-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Variant {
        std::string name;
        const char* how;
        fs::path file;
        const char* format;
        std::vector<double> peak, cpu, wall;
        int shown = 0;
    };
    std::vector<Variant> variants;
    const auto add = [&](const char* name, const char* file, const char* format, const QByteArray& bytes,
                         bool qt) {
        const fs::path path = dir / file;
        std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
        std::printf("  %-46s %8.0f KB\n", name, bytes.size() / 1024.0);
        if (qt)
            variants.push_back(
                Variant{std::string(name) + ", Qt's reader", "qt", path, format, {}, {}, {}, 0});
        variants.push_back(Variant{std::string(name) + ", decode_fit", "fit", path, format, {}, {}, {}, 0});
    };
    std::printf("fixtures:\n");
    const QByteArray jpeg = lro::test::progressive_jpeg(4096, 4096);
    add("PNG 1 x 1, 50 zTXt of 7.9 MB", "text.png", "png", lro::test::png_with_inflating_text(50), true);
    add("JPEG 4096 x 4096, 1,000 scans", "scans.jpg", "jpeg", lro::test::with_scans(jpeg, 1000), true);
    add("JPEG 4096 x 4096, 64 scans (the cap)", "cap.jpg", "jpeg",
        lro::test::with_scans(jpeg, lro::kMaxJpegScans), true);
    add("GIF 64 x 64, runaway codes (7.5 MB)", "runaway.gif", "gif",
        lro::test::gif_start(64, 64) +
            lro::test::gif_frame(QRect(0, 0, 64, 64), lro::test::gif_runaway_data(5'000'000)) + ';',
        false);

    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < variants.size(); ++k) {
            Variant& v = variants[(k + static_cast<std::size_t>(r)) % variants.size()];
            const Run run = run_child(argv[0], v.how, v.file, v.format);
            if (!run.ok) {
                std::fprintf(stderr, "the decode process for %s failed\n", v.name.c_str());
                fs::remove_all(dir);
                return 1;
            }
            v.peak.push_back(run.peak_mib);
            v.cpu.push_back(run.cpu_ms);
            v.wall.push_back(run.wall_ms);
            v.shown = run.shown;
        }
    }
    fs::remove_all(dir);

    std::printf("%d rounds, each decode in a fresh process (peak = its VmHWM); min / median / max\n", rounds);
    for (const Variant& v : variants) {
        const lro::bench::Spread peak = lro::bench::spread_of(v.peak);
        const lro::bench::Spread cpu = lro::bench::spread_of(v.cpu);
        const lro::bench::Spread wall = lro::bench::spread_of(v.wall);
        std::printf("%s: %s\n", v.name.c_str(), v.shown ? "an image" : "no image");
        std::printf("  peak RSS %10.1f %10.1f %10.1f MiB\n", peak.min, peak.median, peak.max);
        std::printf("  CPU      %10.1f %10.1f %10.1f ms\n", cpu.min, cpu.median, cpu.max);
        std::printf("  wall     %10.1f %10.1f %10.1f ms\n", wall.min, wall.median, wall.max);
    }
    return 0;
}

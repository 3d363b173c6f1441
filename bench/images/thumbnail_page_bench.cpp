// Peak memory of decoding one page of thumbnails as the photo grid does: the fetched bodies handed to
// the image pool one after the other (waiting there while it is full), each decoded by decode_fit into
// a 300-pixel square and kept, as the grid's model keeps it. Three pages of 60: photo-sized JPEGs, PNGs
// of 4096 × 4096 (at the pixel cap), and small PNGs that each announce 10000 × 10000 pixels.
// Each page is decoded in a fresh process (this program again, with --page), so each figure is that
// process's own peak (ru_maxrss from wait4); the pages take turns within a round, starting with another
// one each round.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "encoded_image.h"
#include "events/decode_fit.h"
#include "events/image_pool.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kPage = 60;                  // thumbnails in one page of the grid
constexpr std::uint32_t kThumbSide = 300;  // the grid's thumbnail square
constexpr double kGoalMib = 100;           // the huge page may add less than this to the peak

QByteArray slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    return QByteArray::fromStdString(bytes);
}

// A photo-sized JPEG with some detail, as a camera's picture scaled for the web would be.
QByteArray photo_jpeg() {
    QImage image(1600, 1067, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1600, 1067);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 400; ++i) {
        painter.setPen(QColor::fromHsv((i * 37) % 360, 200, 200));
        painter.drawEllipse((i * 97) % 1600, (i * 53) % 1067, 40 + i % 60, 30 + i % 50);
    }
    painter.end();
    return lro::test::encoded_bytes(image, "JPEG");
}

// One page, in this process: the bodies handed to the pool from a feeding thread, the results kept.
int decode_page(const fs::path& file) {
    const QByteArray body = slurp(file);
    if (body.isEmpty()) return 2;
    const auto start = std::chrono::steady_clock::now();
    std::mutex mutex;
    std::condition_variable done;
    std::vector<QImage> kept;
    int finished = 0;
    {
        lro::ImagePool pool;
        std::thread feeder([&] {
            for (int i = 0; i < kPage; ++i) {
                // A copy per photo, as each fetch brings its own body.
                QByteArray bytes(body.constData(), body.size());
                pool.start_with_bytes(std::move(bytes), [&](const QByteArray& data) {
                    std::optional<QImage> image = lro::decode_fit(data, kThumbSide);
                    const std::lock_guard lock(mutex);
                    if (image) kept.push_back(std::move(*image));
                    ++finished;
                    done.notify_all();
                });
            }
        });
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished == kPage; });
        lock.unlock();
        feeder.join();
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu %.1f\n", kept.size(), ms);
    return 0;
}

struct Run {
    double peak_mib = 0;
    double ms = 0;
    int shown = 0;
};

// The page in a fresh process of this program; its own peak resident size.
Run run_child(const char* self, const fs::path& file) {
    const fs::path out = file.string() + ".out";
    const std::string arg_file = file.string();
    std::vector<char*> argv{const_cast<char*>(self), const_cast<char*>("--page"),
                            const_cast<char*>(arg_file.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    Run run;
    if (posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ) != 0) return run;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::ifstream in(out);
    in >> run.shown >> run.ms;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--page") == 0) return decode_page(argv[2]);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    const fs::path dir = fs::temp_directory_path() / ("lro-bench-thumbs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Page {
        const char* name;
        bool goal;  // the page the goal is set for
        fs::path file;
        std::vector<double> peak, added, ms;
        int shown = 0;
    };
    std::vector<Page> pages;
    const auto add_page = [&](const char* name, bool goal, const char* file, const QByteArray& bytes) {
        pages.push_back(Page{name, goal, dir / file, {}, {}, {}, 0});
        std::ofstream(pages.back().file, std::ios::binary).write(bytes.constData(), bytes.size());
        std::printf("  %-44s %6.0f KB each\n", name, bytes.size() / 1024.0);
    };
    std::printf("pages of %d thumbnails:\n", kPage);
    add_page("photos (1600 x 1067 JPEG)", false, "photo.jpg", photo_jpeg());
    add_page("large (grey PNG of 4096 x 4096, the cap)", false, "large.png",
             lro::test::black_png(4096, 4096));
    add_page("huge (PNG announcing 10000 x 10000)", true, "huge.png", lro::test::black_png(10000, 10000));

    for (int r = 0; r < rounds; ++r) {
        std::vector<Run> runs(pages.size());
        // Each page in turn, starting with another one each round.
        for (std::size_t k = 0; k < pages.size(); ++k) {
            const std::size_t i = (k + static_cast<std::size_t>(r)) % pages.size();
            runs[i] = run_child(argv[0], pages[i].file);
            if (runs[i].peak_mib == 0) {
                std::fprintf(stderr, "the page process for %s failed\n", pages[i].name);
                fs::remove_all(dir);
                return 1;
            }
        }
        for (std::size_t i = 0; i < pages.size(); ++i) {
            pages[i].peak.push_back(runs[i].peak_mib);
            pages[i].added.push_back(runs[i].peak_mib - runs[0].peak_mib);
            pages[i].ms.push_back(runs[i].ms);
            pages[i].shown = runs[i].shown;
        }
    }
    fs::remove_all(dir);

    std::printf("%d rounds, each page in a fresh process (peak = ru_maxrss); min / median / max\n", rounds);
    for (const Page& page : pages) {
        const lro::bench::Spread peak = lro::bench::spread_of(page.peak);
        const lro::bench::Spread ms = lro::bench::spread_of(page.ms);
        std::printf("%s: %d of %d shown\n", page.name, page.shown, kPage);
        std::printf("  peak RSS   %8.1f %8.1f %8.1f MiB\n", peak.min, peak.median, peak.max);
        if (&page != &pages.front()) {
            const lro::bench::Spread added = lro::bench::spread_of(page.added);
            std::printf("  over photos %7.1f %8.1f %8.1f MiB", added.min, added.median, added.max);
            if (page.goal)
                std::printf("   goal < %.0f%s", kGoalMib, added.median < kGoalMib ? "" : "  MISSED");
            std::printf("\n");
        }
        std::printf("  decoding   %8.1f %8.1f %8.1f ms\n", ms.min, ms.median, ms.max);
    }
    return 0;
}

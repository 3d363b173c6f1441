// The events tab at scale, on the application core as start-up wires it (AppState, MainWindow,
// EventsGlobal and every handler), against the fake service on 127.0.0.1: 2,000 events listed, 10,000
// photos paged with and without thumbnails, and a QR save while slow thumbnails hold 5 pages. UI time is
// the UI thread's own CPU time; a stall is the longest a call posted to the UI thread waited to run, in
// wall time, as a user's click would; the stall while paging is set beside the stall of the same
// application sitting idle for as long.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

#include "app_fixture.h"
#include "bench_stats.h"
#include "encoded_image.h"
#include "events/media.h"
#include "responsiveness.h"
#include "window/event_row_model.h"
#include "window/events_global.h"

namespace lro::bench {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::AppHarness;
using test::FakeService;
using test::qt_wait_until;
using test::Responsiveness;

// Reads the CPU clock of the calling thread, so the figures are the UI thread's only because main
// calls it there. Time spent asleep or waiting, and work on other threads, does not count; only
// the difference of two readings means anything. 2 s and 500,000,000 ns give 2500 ms.
double ui_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Takes the first figure of the line, the one-minute average; 0 when it cannot be read.
double load_average() {
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

// The second field of statm counts resident pages, and the factor takes a page as 4096 bytes:
// 25,600 pages come to 100 MiB.
double rss_mib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

std::string jpeg_of(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    // The buffer writes into bytes without owning it, so bytes is declared first and outlives it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes.toStdString();
}

// Builds n finished photos named prefix0, prefix1 and so on. The thumbnail path, such as
// /images/big/17, carries the prefix because both the image handler and thumbs_done tell the sets
// apart by it. An empty thumb_base adds no thumb_url.
json photos_of(const std::string& prefix, int n, const std::string& thumb_base) {
    json photos = json::array();
    for (int i = 0; i < n; ++i) {
        json p = test::photo_json(prefix + std::to_string(i), "done", {std::to_string(1000 + i)});
        if (!thumb_base.empty()) p["thumb_url"] = thumb_base + "/images/" + prefix + "/" + std::to_string(i);
        photos.push_back(std::move(p));
    }
    return photos;
}

json club_event(const std::string& slug, const std::string& name, const std::string& date) {
    json e = test::event_json(slug, name, "club");
    e["org_name"] = "Run Club";
    e["date"] = date;
    return e;
}

// The leading spaces let the word follow a goal directly in the printed line. A missed goal is
// only printed: the exit code stays 0.
const char* verdict(bool ok) {
    return ok ? "" : "  MISSED";
}

// The index into an already sorted list. For an even count it picks the upper of the two middle
// values, without averaging: 6 loads give index 3, the fourth smallest.
int median_index(std::size_t n) {
    return static_cast<int>(n / 2);
}

}  // namespace
}  // namespace lro::bench

int main(int argc, char** argv) {
    using namespace lro;
    using namespace lro::bench;
    // Has to be set before QGuiApplication is constructed, which reads it to choose the platform.
    // A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication qapp(argc, argv);
    std::printf("load average at start: %.2f\n", load_average());

    // Declared before the application, so it is destroyed after it and is still there while the
    // application shuts down.
    FakeService service;
    test::add_club_account(service);
    json events = json::array();
    // Row 0 has 10,000 photos with thumbnails, row 1 the same without, row 2 300 photos with slow ones.
    events.push_back(club_event("big", "Big", "2030-01-03"));
    events.push_back(club_event("plain", "Plain", "2030-01-02"));
    events.push_back(club_event("slow", "Slow", "2030-01-01"));
    // Generated dates run from 2010 to 2024, all earlier than the three above, which
    // select_event_row later addresses as rows 0, 1 and 2. For i = 3 the date is 2013-04-04; days
    // stop at 28, so every month has them.
    for (int i = 3; i < 2000; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "20%02d-%02d-%02d", 10 + i % 15, 1 + i % 12, 1 + i % 28);
        events.push_back(club_event("ev-" + std::to_string(i), "Event " + std::to_string(i), date));
    }
    service.set_events(events);
    const std::string thumb = jpeg_of(640, 480);
    service.set_handler_override("images", [&service, thumb](test::FakeRequest& req, test::FakeReply& reply) {
        // Slow ones take 3 s each.
        if (req.params.at(0).rfind("slow/", 0) == 0) std::this_thread::sleep_for(3s);
        reply.status = 200;
        reply.body = thumb;
        reply.set_header("Content-Type", "image/jpeg");
        (void)service;
    });
    service.events().set_photos("big", photos_of("big", 10000, service.base_url()));
    service.events().set_photos("plain", photos_of("plain", 10000, ""));
    service.events().set_photos("slow", photos_of("slow", 300, service.base_url()));
    service.events().set_qr_bytes(test::solid_image_file(1024, 1024, Qt::black, "PNG"));

    AppHarness app;
    app.sign_in(service.base_url(), "ana", "pw");
    if (!app.wait_signed_in()) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }
    EventsGlobal& g = *app.window->events_global();
    auto* event_rows = qobject_cast<EventRowModel*>(g.event_rows());
    // A call posted every 10 ms.
    Responsiveness probe(10ms);

    // 1. The list of 2,000 events: first load, then refreshes.
    std::vector<double> list_ms;
    // Waiting before the first clock reading keeps a load still under way out of this round's
    // figure. Round 0 loads by opening the tab, the other five by refreshing.
    for (int round = 0; round < 6; ++round) {
        qt_wait_until([&] { return !g.events_list_loading(); });
        const double cpu = ui_cpu_ms();
        if (round == 0) {
            g.switch_main_tab("events");
        } else {
            g.refresh_managed_events();
        }
        qt_wait_until([&] { return !g.events_list_loading(); }, 60s);
        list_ms.push_back(ui_cpu_ms() - cpu);
        // Fetched anew after each load; a failed cast gives null, which the report shows as 0
        // rows.
        event_rows = qobject_cast<EventRowModel*>(g.event_rows());
    }
    // Sorting in place makes front and back the minimum and maximum printed below.
    std::sort(list_ms.begin(), list_ms.end());
    const double list_median = list_ms[static_cast<std::size_t>(median_index(list_ms.size()))];
    std::printf(
        "2,000 events listed, rows rebuilt: UI time median %.1f ms (min %.1f, max %.1f) over %zu loads, "
        "%d rows; goal < 50 ms%s\n",
        list_median, list_ms.front(), list_ms.back(), list_ms.size(), event_rows ? event_rows->rowCount() : 0,
        verdict(list_median < 50));
    std::printf("    worst UI stall so far: %.1f ms\n", probe.worst_ms());

    auto* photo_rows = qobject_cast<PhotoRowModel*>(g.photo_rows());
    // Asks for one page at a time, and only once the previous one has arrived. It stops at the
    // first page that reaches the wanted count, so it can overshoot: with 60 a page, asking for
    // 1,000 ends at 1,020. It also stops when the service has no more.
    auto load_all_pages = [&](int up_to_rows) {
        while (true) {
            qt_wait_until([&] { return !g.photos_loading(); }, 60s);
            if (photo_rows->count() >= up_to_rows || !g.photos_has_more()) return;
            g.more_photos();
        }
    };
    // Waits until the service has answered n image requests of this set; a status of 0 counts as
    // not answered yet. An answer sent is not yet a thumbnail shown, hence the pauses after the
    // calls.
    auto thumbs_done = [&](const std::string& prefix, std::size_t n) {
        return qt_wait_until(
            [&] {
                std::size_t answered = 0;
                for (const test::RecordedRequest& r : service.requests("images"))
                    answered += (r.status != 0 && r.path.find("/images/" + prefix + "/") == 0) ? 1 : 0;
                return answered >= n;
            },
            300s);
    };

    // 2. 10,000 photos without thumbnails: UI time per page.
    const double rss_before = rss_mib();
    g.switch_detail_tab("photos");
    double cpu = ui_cpu_ms();
    g.select_event_row(1);
    load_all_pages(10000);
    const double plain_ms = ui_cpu_ms() - cpu;
    // A fraction, 166.7, used as the divisor; the report rounds it to 167, which is also the
    // number of pages needed, the last holding 40 photos.
    const double pages = 10000.0 / 60.0;
    std::printf("10,000 photos in %.0f pages, no thumbnails: UI time %.2f ms per page; goal < 5 ms%s\n",
                pages, plain_ms / pages, verdict(plain_ms / pages < 5));

    // 3. The same with thumbnails, with memory at 1,000 and 10,000.
    probe.reset();
    const auto paging_started = test::Clock::now();
    cpu = ui_cpu_ms();
    g.select_event_row(0);
    load_all_pages(1000);
    thumbs_done("big", static_cast<std::size_t>(photo_rows->count()));
    // The condition is never true, so this runs its full time while the UI thread serves events,
    // letting the last thumbnails settle before memory is read.
    qt_wait_until([] { return false; }, 500ms);
    const int rows_1k = photo_rows->count();
    const double rss_1k = rss_mib();
    load_all_pages(10000);
    thumbs_done("big", 10000);
    qt_wait_until([] { return false; }, 1000ms);
    const double thumbs_ms = ui_cpu_ms() - cpu;
    int held = 0;
    for (const PhotoRowData& r : photo_rows->rows()) held += r.has_thumb ? 1 : 0;
    // The run without thumbnails stands for the cost of paging alone. With 900 ms there and 5,900
    // ms here, each thumbnail costs 0.5 ms.
    const double per_thumb = (thumbs_ms - plain_ms) / 10000.0;
    std::printf(
        "10,000 photos with thumbnails: UI time %.2f ms per page with its thumbnails, %.3f ms per "
        "thumbnail beyond the page; goal < 1 ms%s\n",
        thumbs_ms / pages, per_thumb, verdict(per_thumb < 1));
    std::printf(
        "    RSS %.0f MiB before the photos; %.0f MiB with %d photos listed; %.0f MiB with %d (peak %.0f "
        "MiB; goal < 600 MiB%s); thumbnails held %d (cache bound %d)%s\n",
        rss_before, rss_1k, rows_1k, rss_mib(), photo_rows->count(), lro::bench::vm_hwm_mib(),
        verdict(lro::bench::vm_hwm_mib() < 600), held, PhotoRowModel::kDefaultThumbnailLimit,
        verdict(held <= PhotoRowModel::kDefaultThumbnailLimit));
    const double paging_worst = probe.worst_ms();
    std::printf("    worst UI stall while paging with thumbnails: %.1f ms; goal < 50 ms%s\n", paging_worst,
                verdict(paging_worst < 50));
    // The baseline: the same application sitting idle for as long, which is what this machine alone
    // makes of the probe.
    const auto paging_took = test::Clock::now() - paging_started;
    // The paging stall has been read by now; without the reset it would carry over into the idle
    // figure.
    probe.reset();
    qt_wait_until([] { return false; }, std::chrono::duration_cast<std::chrono::milliseconds>(paging_took));
    const double idle_worst = probe.worst_ms();
    // The floor keeps a tiny idle stall from inflating the ratio: 12 ms against 0.3 ms prints 12,
    // not 40.
    std::printf("    worst UI stall sitting idle as long (%.1f s): %.1f ms; paging / idle %.2f (idle floored at "
                "1 ms)\n",
                std::chrono::duration<double>(paging_took).count(), idle_worst,
                paging_worst / std::max(idle_worst, 1.0));

    // 4. Slow thumbnails on 5 pages, then a QR save.
    g.select_event_row(2);
    load_all_pages(5 * 60);
    // The UI thread keeps serving its events meanwhile, so the probe's pending call is not counted.
    qt_wait_until([] { return false; }, 300ms);
    probe.reset();
    const std::string saved = (app.data_dir() / "qr.png").string();
    // Answers the question for a save path with a fixed file, so the save runs without a dialog.
    app.events->media->ctx.choose_save_path = [saved](const std::string&, const std::string&) {
        return std::optional<std::string>(saved);
    };
    // Emptied first, so that the toast awaited below is one that appeared after this point. Its
    // text is printed, since the wait accepts any wording.
    app.window->set_toast_text("");
    const auto asked = test::Clock::now();
    g.save_qr_image("png");
    // The request has to be recorded before front() can read it. Its start time minus the moment
    // of asking shows how long it was held back behind the slow thumbnails.
    qt_wait_until([&] { return service.count("events.qr") >= 1; }, 30s);
    const auto left = service.requests("events.qr").front().start - asked;
    qt_wait_until([&] { return !app.window->toast_text().isEmpty(); }, 30s);
    const double left_ms = std::chrono::duration<double, std::milli>(left).count();
    const double saved_ms = std::chrono::duration<double, std::milli>(test::Clock::now() - asked).count();
    std::printf(
        "QR save with slow thumbnails on 5 pages: request left after %.1f ms (goal < 1000 ms%s), "
        "saved after %.1f ms (\"%s\"); worst UI stall %.1f ms (goal < 50 ms%s)\n",
        left_ms, verdict(left_ms < 1000), saved_ms, app.window->toast_text().toStdString().c_str(),
        probe.worst_ms(), verdict(probe.worst_ms() < 50));
    // Set against the figure at the start, it shows whether the machine's load changed during the
    // run.
    std::printf("load average at end: %.2f\n", load_average());
    return 0;
}

// Opening the events tab on a long event list: the real EventsTab in a window, against the real
// EventsGlobal, its rows built from N events as the list's call builds them. Each opening runs in a
// process of its own (memory is not given back), in interleaved rounds that rotate the order; an empty
// list is the baseline. Per opening: resident memory once the first frame is drawn and the peak, above the
// same program opening an empty list; the UI thread's CPU time from building the rows to that first frame;
// and the longest a call posted to the UI thread every 5 ms waited, in wall time.
// Usage: events_list_bench [--rounds=5] [--events=0,2000,20000] [--qml=DIR ...] [--distinct-badges]
//   --qml=DIR loads EventsTab.qml (and the rows it names) from DIR instead of the built-in module, e.g. an
//   older tree's ui/events to compare before and after; "-" is the built-in one. --distinct-badges gives
//   every event a visibility word of its own, as a hostile service could, instead of the three usual ones.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.h"
#include "events/event_rows.h"
#include "window/bundled_images.h"
#include "window/event_row_model.h"
#include "window/events_global.h"
#include "window/main_window.h"
#include "window/qml_instances.h"
#include "window/system_color_scheme.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kMemoryGoalMib = 200;
constexpr double kHoldGoalMs = 50;

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double rss_mib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double load_average() {
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

// The longest wait, in wall time, of a call posted to the UI thread every 5 ms. A call still queued when
// the probe goes answers into state it shares, not into the probe.
class HoldProbe {
  public:
    HoldProbe()
        : state_(std::make_shared<State>()), thread_([state = state_] {
              while (!state->stop) {
                  const auto posted = Clock::now();
                  state->answered = false;
                  QMetaObject::invokeMethod(
                      qApp, [state] { state->answered = true; }, Qt::QueuedConnection);
                  while (!state->answered && !state->stop) std::this_thread::sleep_for(100us);
                  const double waited =
                      std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                  state->worst_ms = std::max(state->worst_ms.load(), waited);
                  std::this_thread::sleep_for(5ms);
              }
          }) {}
    ~HoldProbe() {
        state_->stop = true;
        thread_.join();
    }
    double worst_ms() const { return state_->worst_ms; }

  private:
    struct State {
        std::atomic<bool> stop{false};
        std::atomic<bool> answered{false};
        std::atomic<double> worst_ms{0};
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};

std::vector<lro::ManagedEvent> events_of(int n, bool own_badges) {
    static const char* const kVisibility[] = {"public", "unlisted", "private"};
    std::vector<lro::ManagedEvent> events;
    events.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        lro::ManagedEvent e;
        e.slug = "event-" + std::to_string(i);
        e.name = "Event number " + std::to_string(i) + " of the spring season";
        e.org_name = "Run Club";
        char date[16];
        std::snprintf(date, sizeof date, "20%02d-%02d-%02d", 10 + i % 15, 1 + i % 12, 1 + i % 28);
        e.date = date;
        e.visibility = own_badges ? "members of group " + std::to_string(i) : kVisibility[i % 3];
        e.photo_count = static_cast<std::uint64_t>(i % 5000);
        e.processed_count = e.photo_count;
        e.can_manage = true;
        events.push_back(std::move(e));
    }
    lro::sort_events(events);
    return events;
}

// Every row item under the item, however deep.
int row_items(QQuickItem* item) {
    int n = item->objectName() == QLatin1String("EventListRow") ? 1 : 0;
    for (QQuickItem* child : item->childItems()) n += row_items(child);
    return n;
}

// One opening, in this process, in the application's order: the tab opens while the list loads; the list
// arrives (sorted and its rows built off the UI thread, the model filled on it); the user leaves the tab
// and comes back (the tab is built anew on the full list). Prints one line of figures (see Opening).
int run_child(int n, const std::string& qml_dir, bool own_badges) {
    using namespace lro;
    MainWindow window_objects(nullptr);
    SystemColorScheme scheme(nullptr);
    set_qml_instances(&window_objects, &scheme);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    install_bundled_images(engine);
    QQuickWindow window;
    window.resize(1000, 700);
    window.show();
    EventsGlobal& g = *window_objects.events_global();
    g.set_main_tab(QStringLiteral("events"));
    // The service's answer, already read off the UI thread: the list's completion starts from these.
    std::vector<ManagedEvent> events = events_of(n, own_badges);
    bool drawn = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { drawn = true; });
    const auto run_for = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const auto until_drawn = [&] {
        drawn = false;
        window.update();
        while (!drawn) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    QQmlComponent component(&engine);
    if (qml_dir.empty() || qml_dir == "-") {
        component.setData("import QtQuick\nimport Lumaro\nEventsTab {}\n",
                          QUrl(QStringLiteral("qrc:/events_list_bench.qml")));
    } else {
        component.loadUrl(QUrl::fromLocalFile(QString::fromStdString(qml_dir + "/EventsTab.qml")));
    }
    const auto open_tab = [&] {
        std::unique_ptr<QQuickItem> tab(qobject_cast<QQuickItem*>(component.create()));
        if (!tab) {
            std::fprintf(stderr, "%s\n", component.errorString().toStdString().c_str());
            std::exit(1);
        }
        tab->setSize(QSizeF(1000, 700));
        tab->setParentItem(window.contentItem());
        return tab;
    };
    std::unique_ptr<QQuickItem> tab = open_tab();
    until_drawn();
    run_for(300);

    // The list arrives: its call's background work sorts it and builds its rows, and the UI thread hands
    // them to the model.
    double build_ms = 0;
    ListedEvents listed;
    std::thread([&] {
        const double worker_cpu = thread_cpu_ms();
        listed = list_in_order(std::move(events), kEnglish);
        build_ms = thread_cpu_ms() - worker_cpu;
    }).join();
    auto probe = std::make_unique<HoldProbe>();
    const double cpu = thread_cpu_ms();
    qobject_cast<EventRowModel*>(g.event_rows())->apply_rows(std::move(listed.rows));
    g.set_event_badges(listed.badges);
    until_drawn();
    const double fill_ms = thread_cpu_ms() - cpu;
    run_for(300);
    const double fill_hold_ms = probe->worst_ms();
    probe.reset();

    // Leave the tab and come back.
    tab.reset();
    until_drawn();
    run_for(300);
    probe = std::make_unique<HoldProbe>();
    const double reopen_cpu = thread_cpu_ms();
    tab = open_tab();
    until_drawn();
    const double reopen_ms = thread_cpu_ms() - reopen_cpu;
    run_for(300);
    const double reopen_hold_ms = probe->worst_ms();
    probe.reset();
    std::printf("%.1f %.1f %.1f %.1f %.1f %.1f %.1f %d\n", rss_mib(), lro::bench::vm_hwm_mib(), build_ms,
                fill_ms, reopen_ms, fill_hold_ms, reopen_hold_ms, row_items(tab.get()));
    return 0;
}

// The figures of one opening: resident and peak memory at the end; CPU time to sort the list and build its
// rows (off the UI thread); UI CPU time from filling the model until the list is drawn, and to draw the tab
// opened anew; the longest UI holds of the two.
struct Opening {
    double rss = 0, peak = 0, build_ms = 0, fill_ms = 0, reopen_ms = 0, fill_hold_ms = 0, reopen_hold_ms = 0;
    int rows = 0;
    bool ok = false;
};

Opening spawn_opening(const std::string& self, int n, const std::string& qml_dir, bool own_badges) {
    std::vector<std::string> args = {self, "--child", "--events=" + std::to_string(n), "--qml=" + qml_dir};
    if (own_badges) args.push_back("--distinct-badges");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    Opening o;
    if (pipe(out) != 0) return o;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    std::istringstream in(text);
    o.ok = spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           static_cast<bool>(in >> o.rss >> o.peak >> o.build_ms >> o.fill_ms >> o.reopen_ms >>
                             o.fill_hold_ms >> o.reopen_hold_ms >> o.rows);
    return o;
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> parts;
    std::stringstream in(list);
    for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    bool child = false;
    bool own_badges = false;
    std::vector<int> counts = {0, 2000, 20000};
    std::vector<std::string> qml_dirs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--child") child = true;
        if (arg == "--distinct-badges") own_badges = true;
        if (arg.rfind("--rounds=", 0) == 0) rounds = std::stoi(arg.substr(9));
        if (arg.rfind("--events=", 0) == 0) {
            counts.clear();
            for (const std::string& n : split(arg.substr(9))) counts.push_back(std::stoi(n));
        }
        if (arg.rfind("--qml=", 0) == 0) qml_dirs.push_back(arg.substr(6));
    }
    if (qml_dirs.empty()) qml_dirs.push_back("-");
    if (child) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return run_child(counts.empty() ? 0 : counts.front(), qml_dirs.front(), own_badges);
    }

    // Every tab source opens every count; the empty list is each source's own baseline.
    if (std::find(counts.begin(), counts.end(), 0) == counts.end()) counts.insert(counts.begin(), 0);
    struct Variant {
        std::string qml;
        int events;
        std::vector<Opening> runs;
    };
    std::vector<Variant> variants;
    for (const std::string& dir : qml_dirs)
        for (int n : counts) variants.push_back({dir, n, {}});
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 1;
    self[len] = '\0';

    std::printf("load average at start: %.2f%s\n", load_average(),
                own_badges ? "; every event with a visibility word of its own" : "");
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < variants.size(); ++k) {
            Variant& v = variants[(k + static_cast<std::size_t>(round)) % variants.size()];
            const Opening o = spawn_opening(self, v.events, v.qml, own_badges);
            if (!o.ok) {
                std::fprintf(stderr, "opening %d events (%s) failed\n", v.events, v.qml.c_str());
                return 1;
            }
            v.runs.push_back(o);
        }
        std::fprintf(stderr, "round %d of %d done\n", round + 1, rounds);
    }
    std::printf("load average at end: %.2f\n", load_average());

    for (const Variant& v : variants) {
        const Variant& empty = *std::find_if(variants.begin(), variants.end(), [&](const Variant& e) {
            return e.qml == v.qml && e.events == 0;
        });
        std::vector<double> above, peak_above, build, fill, reopen, fill_hold, reopen_hold, rows;
        for (std::size_t r = 0; r < v.runs.size(); ++r) {
            // Against the empty list's opening of the same round.
            above.push_back(v.runs[r].rss - empty.runs[r].rss);
            peak_above.push_back(v.runs[r].peak - empty.runs[r].peak);
            build.push_back(v.runs[r].build_ms);
            fill.push_back(v.runs[r].fill_ms);
            reopen.push_back(v.runs[r].reopen_ms);
            fill_hold.push_back(v.runs[r].fill_hold_ms);
            reopen_hold.push_back(v.runs[r].reopen_hold_ms);
            rows.push_back(v.runs[r].rows);
        }
        const auto line = [](const char* what, const std::vector<double>& values, const char* unit,
                             double goal) {
            const lro::bench::Spread s = lro::bench::spread_of(values);
            std::printf("    %s %.1f / %.1f / %.1f %s", what, s.min, s.median, s.max, unit);
            if (goal > 0) std::printf("; goal < %.0f%s", goal, s.median < goal ? "" : "  MISSED");
            std::printf("\n");
        };
        std::printf("%s, %d events (%zu rounds; min / median / max):\n",
                    v.qml == "-" ? "built-in tab" : v.qml.c_str(), v.events, v.runs.size());
        line("resident above the empty list", above, "MiB", 0);
        line("peak above the empty list", peak_above, "MiB", kMemoryGoalMib);
        line("CPU off the UI thread, sorting and building the rows", build, "ms", 0);
        line("UI CPU, filling the model to the list drawn", fill, "ms", 0);
        line("longest UI hold while the list arrives", fill_hold, "ms", kHoldGoalMs);
        line("UI CPU, the tab opened anew on the list, to its first frame", reopen, "ms", 0);
        line("longest UI hold while the tab opens anew", reopen_hold, "ms", kHoldGoalMs);
        line("row items", rows, "", 0);
    }
    return 0;
}

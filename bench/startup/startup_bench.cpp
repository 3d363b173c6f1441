// Start-up to the first drawn frame: the application against a minimal Qt Quick Controls window built
// with the same Qt, started in turn, each from process start until it reports its first frame.
// Usage: startup_bench [rounds, default 5]
// QT_QPA_PLATFORM is taken from the environment (offscreen when unset); run under xvfb-run for xcb.
// Each start of the application gets a fresh, empty data folder (first start: no user, sign-in page).

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_stats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Milliseconds from spawning the program until it wrote its line; negative when it never did.
double time_to_first_frame(const fs::path& program, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    for (const auto& e : extra_env) env_text.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string prog = program.string();
    char* argv[] = {prog.data(), nullptr};

    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    double ms = -1;
    if (spawned == 0) {
        std::string got;
        pollfd p{out[0], POLLIN, 0};
        while (got.find('\n') == std::string::npos && poll(&p, 1, 30'000) > 0) {
            char buf[64];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        if (got.rfind("frame", 0) == 0)
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(out[0]);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures show as they come, also into a file
    const unsigned rounds = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 5;
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform = std::getenv("QT_QPA_PLATFORM");

    std::vector<double> app_ms, minimal_ms, ratios;
    for (unsigned r = 0; r < rounds; ++r) {
        char folder[] = "/tmp/lro-bench-startup-XXXXXX";
        if (!mkdtemp(folder)) return 1;
        // No session bus: nothing is autolaunched, and both programs meet the same (missing) one.
        const std::vector<std::string> env = {std::string("LRO_UPLOADER_DATA_DIR=") + folder,
                                              "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus"};
        double a = 0, m = 0;
        // Alternate which starts first, so neither always meets the warmer cache.
        if (r % 2 == 0) {
            a = time_to_first_frame(here / "startup_app_probe", env);
            m = time_to_first_frame(here / "startup_minimal_probe", env);
        } else {
            m = time_to_first_frame(here / "startup_minimal_probe", env);
            a = time_to_first_frame(here / "startup_app_probe", env);
        }
        fs::remove_all(folder);
        if (a < 0 || m < 0) {
            std::fprintf(stderr, "round %u: a program drew no frame within 30 s\n", r + 1);
            return 1;
        }
        std::printf("round %u: application %.1f ms, minimal window %.1f ms\n", r + 1, a, m);
        app_ms.push_back(a);
        minimal_ms.push_back(m);
        ratios.push_back(a / m);
    }
    const lro::bench::Spread a = lro::bench::spread_of(app_ms), m = lro::bench::spread_of(minimal_ms),
                             q = lro::bench::spread_of(ratios);
    std::printf("QT_QPA_PLATFORM=%s, %u rounds\n", platform, rounds);
    std::printf("application     min %.1f  median %.1f  max %.1f ms\n", a.min, a.median, a.max);
    std::printf("minimal window  min %.1f  median %.1f  max %.1f ms\n", m.min, m.median, m.max);
    std::printf("ratio           min %.2f  median %.2f  max %.2f   goal <= 1.30%s\n", q.min, q.median, q.max,
                q.median > 1.3 ? "  MISSED" : "");
    return 0;
}

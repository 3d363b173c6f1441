/*
 * Runs a Node.js upload server as a child process and inspects the files it leaves on disk. start
 * makes a temporary directory, spawns node with pipes on its stdin and stdout, and reads the
 * chosen port from the first output line; base_url is useful only after that succeeds. files,
 * file_by_filename and read_data look at the directory directly, without asking the server. The
 * destructor stops the child first and then deletes the directory.
 */
#include "tus_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

extern char** environ;

namespace lro::test {

namespace fs = std::filesystem;

namespace {

constexpr char kInstallHint[] = "run scripts/test.sh, which installs the tus peer";

// Checks the PATH directories in order and returns the first match. An empty entry means the
// current directory, and an unset PATH finds nothing.
std::optional<fs::path> find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

std::string random_token() {
    std::random_device random;
    std::ostringstream out;
    out << "peer-" << std::hex << random() << random();
    return out.str();
}

}  // namespace

TusPeer::TusPeer() : token_(random_token()) {}

TusPeer::TusPeer(std::string token) : token_(std::move(token)) {}

TusPeer::~TusPeer() {
    // pid_ is positive only after a successful spawn, so kill never gets -1, which would signal
    // every process it may reach.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        if (stdin_fd_ >= 0) close(stdin_fd_);
        // Marks the descriptor as closed, so that the general cleanup below does not close it a
        // second time.
        stdin_fd_ = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        // waitpid gives 0 while the child still runs. Any other result ends the loop, with the
        // child reaped or no longer there to wait for.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (stdin_fd_ >= 0) close(stdin_fd_);
    if (stdout_fd_ >= 0) close(stdout_fd_);
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

// Call it once per object: a second call would overwrite the pid, descriptors and directory that
// the destructor needs. After a failure the destructor still cleans up whatever was set so far.
testing::AssertionResult TusPeer::start() {
    const fs::path peer_dir = LRO_TUS_PEER_DIR;
    const auto node = find_on_path("node");
    if (!node)
        return testing::AssertionFailure()
               << "node is not installed (Node.js 20.19 or later is needed): " << kInstallHint;
    if (!fs::exists(peer_dir / "node_modules" / "@tus" / "server" / "package.json") ||
        !fs::exists(peer_dir / "node_modules" / "@tus" / "file-store" / "package.json")) {
        return testing::AssertionFailure() << "the tus peer's npm packages are missing in "
                                           << peer_dir.string() << "/node_modules: " << kInstallHint;
    }

    char dir_template[] = "/tmp/lro-tus-peer-XXXXXX";
    if (mkdtemp(dir_template) == nullptr) return testing::AssertionFailure() << "no temporary directory";
    dir_ = dir_template;

    int in[2];
    int out[2];
    // Close-on-exec keeps the parent's pipe ends out of node. If node inherited the write end of
    // its own stdin, it would never see that pipe close. The dup2 actions below make copies on 0
    // and 1 without the flag.
    if (pipe2(in, O_CLOEXEC) != 0) return testing::AssertionFailure() << "pipe failed";
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return testing::AssertionFailure() << "pipe failed";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string script = (peer_dir / "server.mjs").string();
    std::vector<std::string> args = {node->string(), script, "--token", token_, "--dir", dir_.string()};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay alive and unchanged until the spawn
    // returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, node->c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies of these ends. Keeping out[1] open here would hide the child's
    // exit, because read would never report end of file.
    close(in[0]);
    close(out[1]);
    stdin_fd_ = in[1];
    stdout_fd_ = out[0];
    // posix_spawn returns the error number itself and does not use errno. The pid is unspecified
    // on failure, hence the reset.
    if (spawned != 0) {
        pid_ = -1;
        return testing::AssertionFailure()
               << "could not start " << node->string() << ": " << std::strerror(spawned);
    }

    // The first line on stdout is {"port":N}.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line.find('\n') == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return testing::AssertionFailure() << "the tus peer did not start listening within 30 s";
        }
        pollfd p{stdout_fd_, POLLIN, 0};
        // The short timeout lets the loop check its deadline even when node prints nothing; a bare
        // read could block for good.
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = read(stdout_fd_, buf, sizeof buf);
        if (n <= 0) {
            return testing::AssertionFailure() << "the tus peer exited before listening (its error is above; "
                                               << "Node.js 20.19 or later is needed): " << kInstallHint;
        }
        line.append(buf, static_cast<std::size_t>(n));
    }
    // The line may have come in several reads, and text after the newline is dropped. With
    // exceptions off, bad JSON gives a discarded value, which fails the is_object test.
    const auto json = nlohmann::json::parse(line.substr(0, line.find('\n')), nullptr, false);
    if (!json.is_object() || !json.contains("port") || !json["port"].is_number_integer()) {
        return testing::AssertionFailure() << "the tus peer printed no port: " << line;
    }
    port_ = json["port"].get<int>();
    return testing::AssertionSuccess();
}

// Each call reads the directory afresh, in no particular order. A directory that cannot be opened
// gives an empty list, and an info file that does not parse is skipped.
std::vector<TusPeerFile> TusPeer::files() const {
    std::vector<TusPeerFile> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_, ec)) {
        if (entry.path().extension() != ".json") continue;
        // The file store keeps each upload's info in a "<id>.json" beside its data "<id>".
        std::ifstream in(entry.path());
        const auto info = nlohmann::json::parse(in, nullptr, false);
        if (!info.is_object()) continue;
        TusPeerFile file;
        file.id = entry.path().stem().string();
        file.path = dir_ / file.id;
        file.size = fs::exists(file.path) ? fs::file_size(file.path) : 0;
        // length stays 0 when the info has no unsigned size.
        if (info.contains("size") && info["size"].is_number_unsigned())
            file.length = info["size"].get<std::uint64_t>();
        if (const auto m = info.find("metadata"); m != info.end() && m->is_object()) {
            file.filename = m->value("filename", "");
            file.sha256 = m->value("sha256", "");
        }
        out.push_back(std::move(file));
    }
    return out;
}

// With several uploads of the same name, which one is returned depends on directory order.
std::optional<TusPeerFile> TusPeer::file_by_filename(const std::string& filename) const {
    for (auto& f : files()) {
        if (f.filename == filename) return f;
    }
    return std::nullopt;
}

std::string TusPeer::read_data(const TusPeerFile& file) {
    std::ifstream in(file.path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace lro::test

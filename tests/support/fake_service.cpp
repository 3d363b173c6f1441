// GCC 12 reports a false "may be used uninitialized" inside libstdc++'s std::regex compiler when building
// with sanitizers at -O1.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "fake_service.h"

#include <sys/socket.h>

#include <csignal>
#include <future>
#include <stdexcept>

#include <httplib.h>

#include "fake_routes.h"
#include "socket_cut.h"

namespace lro::test {

// The groups are registered before start(), so no request can meet a half-filled table, and their
// order here is the order match() tries them. Ignoring SIGPIPE applies to the whole process and
// stays so after this object is gone.
FakeService::FakeService() {
    // A client that has gone away must not kill the test process when the server writes to it.
    std::signal(SIGPIPE, SIG_IGN);
    register_auth_routes(*this);
    register_account_routes(*this);
    register_tus_routes(*this);
    register_event_routes(*this);
    if (!start(0)) throw std::runtime_error("the fake service could not listen on 127.0.0.1");
}

FakeService::~FakeService() {
    stop();
}

std::string FakeService::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Binds on the caller's thread and listens on another, so port_ is known on return. A failed bind
// returns before any member is touched, which lets restart() simply call again. server_ is set
// last.
bool FakeService::start(int port) {
    auto server = std::make_unique<httplib::Server>();
    // Up to 8 uploads, their HEADs and JSON calls run at once, and idle keep-alive connections hold a
    // thread each.
    server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    server->set_keep_alive_max_count(100000);
    server->set_read_timeout(60);
    server->set_write_timeout(60);
    // Only SO_REUSEADDR: restart() must bind the port again past TIME_WAIT, but no other socket may share it.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    install(*server);

    int bound = -1;
    // Port 0 asks the system for a free port. A fixed port that cannot be bound leaves bound at
    // -1, so one check covers both ways to fail.
    if (port == 0) {
        bound = server->bind_to_any_port("127.0.0.1");
    } else if (server->bind_to_port("127.0.0.1", port)) {
        bound = port;
    }
    if (bound <= 0) return false;

    {
        std::lock_guard lock(stop_mu_);
        // Cleared before listening begins; otherwise each pause() after a restart would return
        // false at once.
        stopping_ = false;
    }
    port_ = bound;
    // The flag is shared with the thread, which sets it once listening has ended. stop() polls it,
    // and the wait below gives up early on it.
    auto done = std::make_shared<std::atomic<bool>>(false);
    listen_thread_ = std::thread([s = server.get(), done] {
        s->listen_after_bind();
        *done = true;
    });
    // stop() is a no-op until the server runs, so only hand it out running.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!server->is_running() && !*done && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    listen_done_ = std::move(done);
    server_ = std::move(server);
    return true;
}

// life_mu_ is held to the end, so restart() and running() wait until the server is gone. A second
// call finds no server_ and returns, which lets the destructor follow an explicit stop().
void FakeService::stop() {
    std::lock_guard life(life_mu_);
    if (!server_) return;
    {
        std::lock_guard lock(stop_mu_);
        // Set under stop_mu_ so that a pause() about to sleep cannot miss the wake-up. Handlers
        // held in pause() must end first, or the thread pool would not drain.
        stopping_ = true;
    }
    stop_cv_.notify_all();
    server_->stop();
    // Handlers reading a body or idling on keep-alive end once their connections are shut down; keep
    // cutting until the thread pool has drained, as a connection accepted meanwhile may still appear.
    while (!*listen_done_) {
        cut_connections(port_);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The listening thread uses a raw pointer to the server, so it is joined before the server is
    // destroyed. port_ is kept for restart().
    listen_thread_.join();
    server_.reset();
}

// Returns true at once when already running. Otherwise it tries every 20 ms for about 5 seconds,
// holding life_mu_ throughout, so stop() and running() block meanwhile.
bool FakeService::restart() {
    std::lock_guard life(life_mu_);
    if (server_) return true;
    // The port can be briefly held by a closing connection; try for a while.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!start(port_)) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool FakeService::running() const {
    std::lock_guard life(life_mu_);
    return server_ != nullptr;
}

bool FakeService::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(stop_mu_);
    // wait_for returns the predicate's value, hence the negation: a 200 ms pause that runs out
    // gives true, one stopped after 50 ms gives false about then.
    return !stop_cv_.wait_for(lock, duration, [&] { return stopping_; });
}

// Names and patterns are not checked for duplicates: when two routes fit a request, the one added
// first answers. A malformed pattern throws from std::regex.
void FakeService::route(std::string name, std::string method, const std::string& pattern,
                        RouteHandler handler, RouteOptions options) {
    std::lock_guard lock(routes_mu_);
    routes_.push_back(Route{std::move(name), std::move(method), std::regex(pattern), std::move(handler),
                            std::move(options)});
}

// The replacement is kept beside the route under its name, so erasing it is enough to bring the
// original handler back.
void FakeService::set_handler_override(const std::string& route, RouteHandler handler) {
    std::lock_guard lock(routes_mu_);
    if (handler) {
        overrides_[route] = std::move(handler);
    } else {
        overrides_.erase(route);
    }
}

void FakeService::set_before_answer(const std::string& route, AnswerHook hook) {
    std::lock_guard lock(routes_mu_);
    if (hook) {
        before_answer_[route] = std::move(hook);
    } else {
        before_answer_.erase(route);
    }
}

// Returns copies of the route and its hook, so the caller can run them without routes_mu_, and a
// change made meanwhile affects later matches only.
std::optional<FakeService::Match> FakeService::match(const std::string& method,
                                                     const std::string& path) const {
    std::lock_guard lock(routes_mu_);
    for (const auto& r : routes_) {
        std::smatch m;
        if (r.method != method || !std::regex_match(path, m, r.pattern)) continue;
        Match found{r, {}, {}};
        // Group 0 is the whole path, so params start at 1: a pattern "/a/([0-9]+)" on "/a/42"
        // gives {"42"}. A group that took no part gives an empty string.
        for (std::size_t i = 1; i < m.size(); ++i) found.params.push_back(m[i].str());
        if (const auto it = overrides_.find(r.name); it != overrides_.end()) found.route.handler = it->second;
        if (const auto it = before_answer_.find(r.name); it != before_answer_.end())
            found.before_answer = it->second;
        return found;
    }
    return std::nullopt;
}

void FakeService::script(const std::string& route, std::vector<Fault> faults) {
    std::lock_guard lock(faults_mu_);
    auto& queue = faults_[route];
    for (auto& f : faults) queue.push_back(std::move(f));
}

std::size_t FakeService::pending_faults(const std::string& route) const {
    std::lock_guard lock(faults_mu_);
    const auto it = faults_.find(route);
    return it == faults_.end() ? 0 : it->second.size();
}

void FakeService::clear_scripts() {
    std::lock_guard lock(faults_mu_);
    faults_.clear();
}

// Looking and removing happen under one lock, so two requests at once cannot take the same fault.
// With two scripted, the third request gets none.
std::optional<Fault> FakeService::next_fault(const std::string& route) {
    std::lock_guard lock(faults_mu_);
    const auto it = faults_.find(route);
    if (it == faults_.end() || it->second.empty()) return std::nullopt;
    Fault f = std::move(it->second.front());
    it->second.pop_front();
    return f;
}

void FakeService::add_user(const std::string& username, const std::string& password, nlohmann::json user,
                           nlohmann::json orgs) {
    if (user.is_null()) user = {{"username", username}};
    tokens_.add_user(Account{username, password, std::move(user), std::move(orgs)});
}

// Searches from the back, so the later of two uploads with one filename wins. The list is a local
// copy, so moving the match out leaves the store untouched.
std::optional<TusUpload> FakeService::upload_by_filename(const std::string& filename) const {
    auto all = uploads_.all();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->filename == filename) return std::move(*it);
    }
    return std::nullopt;
}

std::optional<std::string> FakeService::upload_data_by_filename(const std::string& filename) const {
    auto upload = upload_by_filename(filename);
    if (!upload) return std::nullopt;
    return std::move(upload->data);
}

void FakeService::set_final_name(const std::string& filename, std::string final_name) {
    std::lock_guard lock(names_mu_);
    final_names_[filename] = std::move(final_name);
}

// A name set for this very filename wins over the one set for all uploads; failing both, it is
// built: slug "gala" and id "7" give "gala-7.jpg".
std::string FakeService::final_name_for(const TusUpload& upload) const {
    std::lock_guard lock(names_mu_);
    if (const auto it = final_names_.find(upload.filename); it != final_names_.end()) return it->second;
    if (const auto it = final_names_.find(""); it != final_names_.end()) return it->second;
    return upload.slug + "-" + upload.id + ".jpg";
}

}  // namespace lro::test

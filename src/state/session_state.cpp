#include "state/session_state.h"

namespace lro {

SessionState::SessionState(Runtime& runtime) : queue_lane_(std::make_unique<SerialLane>(runtime)) {}

std::shared_ptr<UploadQueue> wait_opened(const std::shared_future<std::shared_ptr<UploadQueue>>& opened) {
    if (!opened.valid()) return nullptr;
    try {
        return opened.get();
    } catch (const std::future_error&) {
        return nullptr;  // the opening was dropped at shutdown, or failed
    }
}

std::shared_ptr<UploadQueue> SessionState::current_queue() const {
    std::lock_guard lock(worker_mutex_);
    if (!worker_) return nullptr;
    return worker_->queue;
}

std::optional<ApiClient> SessionState::current_client() const {
    std::lock_guard lock(worker_mutex_);
    if (!worker_) return std::nullopt;
    return worker_->client;
}

std::shared_future<std::shared_ptr<UploadQueue>> SessionState::opened_queue() const {
    std::lock_guard lock(worker_mutex_);
    if (!worker_) return {};
    return worker_->opened;
}

std::optional<QueueWorker> SessionState::take_queue_worker(SessionEnd how) {
    std::lock_guard end(session_end_mutex_);
    session_generation.fetch_add(1);
    if (how == SessionEnd::signed_out) adds_kept_from_ = session_generation.load();
    events_api_.reset();
    std::optional<QueueWorker> taken;
    {
        std::lock_guard lock(worker_mutex_);
        taken.swap(worker_);
        ++worker_number_;
    }
    // A queue still being read is closed by its opening, which finds its session gone.
    if (taken && taken->queue) {
        taken->queue->pause_queue();
        // Nobody uses this queue again (the next sign-in opens its file anew): its dispatcher ends and
        // running uploads stop at their next check point.
        taken->queue->close();
    }
    return taken;
}

bool SessionState::run_add(std::uint64_t generation, const std::function<void()>& f) {
    std::lock_guard end(session_end_mutex_);
    if (generation < adds_kept_from_) return false;
    f();
    return true;
}

std::uint64_t SessionState::install_worker(QueueWorker worker) {
    if (!worker.opened.valid()) {
        std::promise<std::shared_ptr<UploadQueue>> ready;
        ready.set_value(worker.queue);
        worker.opened = ready.get_future().share();
    }
    std::optional<QueueWorker> previous;
    std::uint64_t number = 0;
    {
        std::lock_guard end(session_end_mutex_);
        // Another user's session drops the adds still under way for the user before.
        if (worker.user != last_user_) adds_kept_from_ = session_generation.load();
        last_user_ = worker.user;
        std::lock_guard lock(worker_mutex_);
        previous.swap(worker_);
        worker_ = std::move(worker);
        number = ++worker_number_;
    }
    // The previous worker, if any, is released here, after the new one is in place.
    return number;
}

void SessionState::open_worker(QueueWorker worker, std::function<void(std::uint64_t opening)> open) {
    const std::uint64_t opening = install_worker(std::move(worker));
    queue_lane_->post([open = std::move(open), opening] { open(opening); });
}

bool SessionState::publish_queue(std::uint64_t opening, std::shared_ptr<UploadQueue> queue) {
    std::lock_guard lock(worker_mutex_);
    if (!worker_ || worker_number_ != opening) return false;
    worker_->queue = std::move(queue);
    return true;
}

void SessionState::set_pending_logout(std::shared_future<void> done) {
    std::lock_guard lock(logout_mutex_);
    pending_logout_ = std::move(done);
}

std::shared_future<void> SessionState::pending_logout() const {
    std::lock_guard lock(logout_mutex_);
    return pending_logout_;
}

void SessionState::run_queue_command(std::function<void(UploadQueue&)> command) {
    auto opened = opened_queue();
    if (!opened.valid()) return;
    // The session's queue was opened by a task posted earlier on this lane: it is ready, not waited for.
    queue_lane_->post([opened = std::move(opened), command = std::move(command)] {
        if (auto queue = wait_opened(opened)) command(*queue);
    });
}

bool SessionState::wait_for_queue_commands(std::chrono::milliseconds timeout) {
    return queue_lane_->wait_idle(timeout);
}

std::map<std::string, Org> SessionState::orgs_by_slug() const {
    return orgs_by_slug_;
}

std::optional<Org> SessionState::org(const std::string& slug) const {
    auto it = orgs_by_slug_.find(slug);
    if (it == orgs_by_slug_.end()) return std::nullopt;
    return it->second;
}

void SessionState::set_orgs_by_slug(std::map<std::string, Org> orgs) {
    orgs_by_slug_ = std::move(orgs);
}

std::shared_ptr<EventsApi> SessionState::events_api() const {
    return events_api_;
}

void SessionState::set_events_api(std::shared_ptr<EventsApi> api) {
    events_api_ = std::move(api);
}

std::vector<Org> SessionState::managed_orgs() const {
    return managed_orgs_;
}

void SessionState::set_managed_orgs(std::vector<Org> orgs) {
    managed_orgs_ = std::move(orgs);
}

SessionTicket current_session(const std::shared_ptr<SessionState>& session) {
    // Shares the life of whatever holds the session: a ticket never keeps it alive, and lapses with it.
    std::shared_ptr<const std::atomic<std::uint64_t>> counter(session, &session->session_generation);
    return SessionTicket(counter, counter->load());
}

}  // namespace lro

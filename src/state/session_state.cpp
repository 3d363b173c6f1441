#include "state/session_state.h"

namespace lro {

SessionState::SessionState(Runtime& runtime) : queue_lane_(std::make_unique<SerialLane>(runtime)) {}

std::shared_ptr<UploadQueue> SessionState::current_queue() const {
    if (!worker_) return nullptr;
    return worker_->queue;
}

std::optional<ApiClient> SessionState::current_client() const {
    if (!worker_) return std::nullopt;
    return worker_->client;
}

std::optional<QueueWorker> SessionState::take_queue_worker(SessionEnd how) {
    std::lock_guard end(session_end_mutex_);
    session_generation.fetch_add(1);
    if (how == SessionEnd::signed_out) adds_kept_from_ = session_generation.load();
    events_api_.reset();
    std::optional<QueueWorker> taken;
    taken.swap(worker_);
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

void SessionState::install_worker(QueueWorker worker) {
    std::optional<QueueWorker> previous;
    {
        std::lock_guard end(session_end_mutex_);
        // Another user's session drops the adds still under way for the user before.
        if (worker.user != last_user_) adds_kept_from_ = session_generation.load();
        last_user_ = worker.user;
        previous.swap(worker_);
        worker_ = std::move(worker);
    }
    // The previous worker, if any, is released here, after the new one is in place.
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
    auto queue = current_queue();
    if (!queue) return;
    queue_lane_->post([queue = std::move(queue), command = std::move(command)] { command(*queue); });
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

}  // namespace lro

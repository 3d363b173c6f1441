#pragma once
// The signed-in session: its client and queue, the counters that outdate work of an ended session or
// view, the sign-out still on its way, the queue commands' lane, the organisations and the events API.
// A field that a worker thread reads has a lock of its own (or is atomic); the rest is UI thread only.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "lro/api/api_client.h"
#include "lro/api/records.h"
#include "lro/events/events_api.h"
#include "lro/queue/upload_queue.h"
#include "lro/runtime/runtime.h"
#include "threading/serial_lane.h"
#include "threading/session_ticket.h"

namespace lro {

// The signed-in session: the client and the user's upload queue.
struct QueueWorker {
    ApiClient client;
    std::shared_ptr<UploadQueue> queue;  // null while the queue file is still being read
    std::string user;
    // The queue once its file has been read, also when the session ended meanwhile (the queue is then
    // closed); null when it never opened. Work that needs the queue waits for it, off the UI thread.
    std::shared_future<std::shared_ptr<UploadQueue>> opened{};
};

// The queue of a session once opened; null when it never opened (the program ended first).
std::shared_ptr<UploadQueue> wait_opened(const std::shared_future<std::shared_ptr<UploadQueue>>& opened);

// How a session ends, for the adds of files still under way in it.
enum class SessionEnd {
    signed_out,  // the user signed out, or the program ends: they append nothing
    lost,        // the service refused the sign-in: they still land in the user's queue file
    replaced,    // a sign-in starts: they are kept unless another user's session opens
};

class SessionState {
  public:
    // Queue commands run on this runtime.
    explicit SessionState(Runtime& runtime);

    // Null while nobody is signed in and while the session's queue file is still being read.
    std::shared_ptr<UploadQueue> current_queue() const;
    std::optional<ApiClient> current_client() const;
    // The current session's queue as it opens; invalid while nobody is signed in.
    std::shared_future<std::shared_ptr<UploadQueue>> opened_queue() const;
    // Ends the session: generation + 1, events API dropped, worker taken out and its queue paused.
    // Waits for a run_add that is under way.
    std::optional<QueueWorker> take_queue_worker(SessionEnd how);
    // Runs f, the append of an add started in the session of that generation, unless the adds of that
    // session were dropped (its user signed out, or another user's session opened since); no session
    // ends while f runs. False, without running f, when they were dropped.
    bool run_add(std::uint64_t generation, const std::function<void()>& f);
    // Installs a session, replacing any worker still held. The session of another user than the last
    // one drops the adds still under way in earlier sessions. Returns the session's number.
    std::uint64_t install_worker(QueueWorker worker);
    // Installs a session whose queue file is still to be read (worker.queue null, worker.opened its
    // future), and runs open on the queue commands' lane: the file is read off the UI thread, and
    // commands asked for meanwhile run once it has been. open is given the session's number and hands
    // its queue to publish_queue.
    void open_worker(QueueWorker worker, std::function<void(std::uint64_t opening)> open);
    // Puts the queue read for the session numbered opening in place; false when that session has ended
    // or was replaced meanwhile, and the caller closes the queue.
    bool publish_queue(std::uint64_t opening, std::shared_ptr<UploadQueue> queue);
    // The sign-out request still on its way, if any (ready once it has ended). The service may end
    // every session of the user when it arrives, so a sign-in waits for it first.
    void set_pending_logout(std::shared_future<void> done);
    std::shared_future<void> pending_logout() const;
    // Runs a command on the current queue off the UI thread (queue commands save the queue file), in
    // the order asked for; nothing when nobody is signed in.
    void run_queue_command(std::function<void(UploadQueue&)> command);
    // Waits until the queue commands asked for so far have ended; false when the time-out passed first.
    bool wait_for_queue_commands(std::chrono::milliseconds timeout);

    std::map<std::string, Org> orgs_by_slug() const;
    std::optional<Org> org(const std::string& slug) const;
    void set_orgs_by_slug(std::map<std::string, Org> orgs);

    // The event-management operations of the current sign-in; none before the first sign-in.
    std::shared_ptr<EventsApi> events_api() const;
    void set_events_api(std::shared_ptr<EventsApi> api);

    // The organisations in which the user may create events, in the order the event form offers them.
    std::vector<Org> managed_orgs() const;
    void set_managed_orgs(std::vector<Org> orgs);

    std::atomic<std::uint64_t> session_generation{0};
    std::atomic<std::uint64_t> view_generation{0};

  private:
    const std::unique_ptr<SerialLane> queue_lane_;
    // UI thread only.
    std::map<std::string, Org> orgs_by_slug_;
    // UI thread only.
    std::shared_ptr<EventsApi> events_api_;
    // UI thread only.
    std::vector<Org> managed_orgs_;
    // Held while a session ends or opens and while run_add runs (an add's append, on a worker thread):
    // a session never ends half-way through.
    std::mutex session_end_mutex_;
    // Under session_end_mutex_: adds started in a session before this generation append nothing.
    std::uint64_t adds_kept_from_ = 0;
    // Under session_end_mutex_: the user of the last session installed.
    std::string last_user_;
    // The session's worker and its number (counting installs), read on the UI thread and set by the
    // queue's opening on the lane.
    mutable std::mutex worker_mutex_;
    std::optional<QueueWorker> worker_;  // under worker_mutex_
    std::uint64_t worker_number_ = 0;    // under worker_mutex_
    mutable std::mutex logout_mutex_;
    std::shared_future<void> pending_logout_;  // under logout_mutex_
};

// The ticket of the session that is on now: work started with it is dropped once that session ends.
SessionTicket current_session(const std::shared_ptr<SessionState>& session);

}  // namespace lro

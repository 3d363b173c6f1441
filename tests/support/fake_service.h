#pragma once
// The fake event-photo service: a real HTTP server on 127.0.0.1 serving the JSON API and tus uploads from
// memory, recording every request, misbehaving on script, and able to go away and come back on its port.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "event_state.h"
#include "fake_fault.h"
#include "fake_route.h"
#include "request_log.h"
#include "token_store.h"
#include "upload_store.h"

namespace httplib {
class ContentReader;
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace lro::test {

class FakeService {
  public:
    // Registers the route groups and starts listening on an ephemeral port.
    FakeService();
    // Stops without waiting for clients that are still sending.
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    std::string base_url() const;  // "http://127.0.0.1:PORT"
    int port() const { return port_; }

    // Declares a route. Logging, faults and the bearer check apply to every route alike. Routes are
    // matched in the order declared; the pattern must match the whole path and its groups become params.
    void route(std::string name, std::string method, const std::string& pattern, RouteHandler handler,
               RouteOptions options = {});
    // Replaces a route's handler (logging, faults and bearer check stay); nullptr restores it.
    void set_handler_override(const std::string& route, RouteHandler handler);
    // Runs after a route's handler, before its answer goes out: a test holds the answer there, with
    // what the handler did already done. nullptr removes it.
    using AnswerHook = std::function<void(const FakeRequest&, const FakeReply&)>;
    void set_before_answer(const std::string& route, AnswerHook hook);

    // The service goes away: the port refuses connections and open connections are cut. Not from a handler.
    void stop();
    // Listens again on the same port, with all state kept. False if the port could not be had again.
    bool restart();
    bool running() const;

    // Faults for the next requests of a route, consumed one per request in order; appended to any left.
    void script(const std::string& route, std::vector<Fault> faults);
    std::size_t pending_faults(const std::string& route) const;
    void clear_scripts();

    std::vector<RecordedRequest> requests() const { return log_.all(); }
    std::vector<RecordedRequest> requests(std::string_view route) const { return log_.of_route(route); }
    std::size_t count(std::string_view route) const { return log_.count(route); }
    void clear_requests() { log_.clear(); }
    // PATCH bodies being received right now, and the most at once since the start or reset_peak().
    int current_patches() const { return log_.current_patches(); }
    int peak_concurrent_patches() const { return log_.peak_concurrent_patches(); }
    void reset_peak() { log_.reset_peak(); }
    // Re-evaluates pred on every request event (and every 10 ms); false on timeout.
    bool wait_until(const std::function<bool()>& pred,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        return log_.wait_until(pred, timeout);
    }

    // user defaults to {"username": username}.
    void add_user(const std::string& username, const std::string& password, nlohmann::json user = nullptr,
                  nlohmann::json orgs = nlohmann::json::array());
    // A signed-in pair without any request, for clients that start signed in.
    TokenPair issue_tokens(const std::string& username) { return tokens_.issue(username); }
    void expire_access_tokens() { tokens_.expire_access_tokens(); }
    void revoke_refresh_tokens() { tokens_.revoke_refresh_tokens(); }

    void set_events(nlohmann::json events) { events_.set_events(std::move(events)); }
    void set_known_files(const std::string& slug, const std::vector<KnownFile>& files) {
        events_.set_known_files(slug, files);
    }

    std::vector<TusUpload> uploads() const { return uploads_.all(); }
    // The last upload created with that metadata filename.
    std::optional<TusUpload> upload_by_filename(const std::string& filename) const;
    std::optional<std::string> upload_data_by_filename(const std::string& filename) const;
    // Off: PATCH bytes are counted and hashed (TusUpload::received_sha256) but not kept.
    void set_keep_data(bool keep) { uploads_.set_keep_data(keep); }
    // x-final-name for uploads of that filename (an empty filename: for all); default "{slug}-{id}.jpg".
    void set_final_name(const std::string& filename, std::string final_name);
    // tus Location as an absolute URL instead of the path.
    void set_absolute_locations(bool absolute) { absolute_locations_ = absolute; }
    // A service that moves an upload away once it is finished: from then on its HEAD and PATCH answer
    // 404, while the event has the file.
    void set_forget_finished(bool forget) { forget_finished_ = forget; }

    // For the route groups.
    TokenStore& tokens() { return tokens_; }
    EventState& events() { return events_; }
    UploadStore& upload_store() { return uploads_; }
    RequestLog& log() { return log_; }
    std::string final_name_for(const TusUpload& upload) const;
    bool absolute_locations() const { return absolute_locations_; }
    bool forgets_finished() const { return forget_finished_; }
    // Waits, cut short by stop(); false when it was.
    bool pause(std::chrono::milliseconds duration);

  private:
    struct Route {
        std::string name;
        std::string method;
        std::regex pattern;
        RouteHandler handler;
        RouteOptions options;
    };
    struct Match {
        Route route;
        std::vector<std::string> params;
        AnswerHook before_answer;
    };
    struct Exchange;

    bool start(int port);
    void install(httplib::Server& server);
    std::optional<Match> match(const std::string& method, const std::string& path) const;
    std::optional<Fault> next_fault(const std::string& route);
    void dispatch(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
    bool receive_body(Exchange& ex, const BodySink& sink);
    void handle(Exchange& ex, FakeReply& reply);

    std::atomic<int> port_{0};
    mutable std::mutex life_mu_;
    std::unique_ptr<httplib::Server> server_;
    std::thread listen_thread_;
    std::shared_ptr<std::atomic<bool>> listen_done_;

    std::mutex stop_mu_;
    std::condition_variable stop_cv_;
    bool stopping_ = false;

    mutable std::mutex routes_mu_;
    std::vector<Route> routes_;
    std::map<std::string, RouteHandler> overrides_;
    std::map<std::string, AnswerHook> before_answer_;

    mutable std::mutex faults_mu_;
    std::map<std::string, std::deque<Fault>> faults_;

    mutable std::mutex names_mu_;
    std::map<std::string, std::string> final_names_;
    std::atomic<bool> absolute_locations_{false};
    std::atomic<bool> forget_finished_{false};

    RequestLog log_;
    TokenStore tokens_;
    EventState events_;
    UploadStore uploads_;
};

}  // namespace lro::test

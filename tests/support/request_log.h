#pragma once
// What the fake service received: every request in order, the arrival of PATCH bodies over time, and how
// many PATCH bodies are being received at once. Thread-safe; waits are woken on every change.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lro::test {

using Clock = std::chrono::steady_clock;

struct BodySample {
    Clock::time_point at;
    std::uint64_t bytes = 0;  // received so far
};

struct RecordedRequest {
    std::uint64_t seq = 0;
    std::string route;  // empty when no route matched
    std::string method;
    std::string path;                                 // decoded
    std::string target;                               // path and query as sent, undecoded
    std::string query;                                // after '?', undecoded
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::uint64_t body_length = 0;                    // bytes received
    std::string body;                                 // kept for every request but a tus PATCH
    std::vector<BodySample> samples;                  // tus PATCH only
    Clock::time_point start;
    Clock::time_point end;  // the body was received (or the connection cut)
    bool body_complete = false;
    bool cut = false;  // the connection was cut by a fault
    int status = 0;    // of the answer; 0 when none was sent

    // The first value of a header (name in any case), or "" when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

class RequestLog {
  public:
    std::shared_ptr<RecordedRequest> begin(RecordedRequest request);
    // Changes a recorded request under the log's lock, then wakes waiters.
    void update(const std::shared_ptr<RecordedRequest>& request,
                const std::function<void(RecordedRequest&)>& change);

    std::vector<RecordedRequest> all() const;
    std::vector<RecordedRequest> of_route(std::string_view route) const;
    std::size_t count(std::string_view route) const;
    void clear();

    void patch_body_started();
    void patch_body_ended();
    int current_patches() const;
    int peak_concurrent_patches() const;
    void reset_peak();

    // Wakes every wait_until, e.g. after a state change that is not a request.
    void notify();
    // Evaluates pred (without holding the log's lock) on every change and at least every 10 ms.
    bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout);

  private:
    mutable std::mutex mu_;
    std::condition_variable changed_;
    std::uint64_t generation_ = 0;
    std::uint64_t next_seq_ = 1;
    std::vector<std::shared_ptr<RecordedRequest>> requests_;
    int current_patches_ = 0;
    int peak_patches_ = 0;
};

}  // namespace lro::test

#pragma once
// The one HTTP client of the service client: blocking libcurl transfers with fixed settings
// (user agent, 15 s connect, 300 s total, HTTP/1.1, at most 10 redirects to http or https, never
// from https to http nor with a body to another server, answers of at most 32 MiB, proxies from the
// environment, no Expect: 100-continue). A request may also be dropped when it stalls or is no longer
// wanted. Safe to use from many threads at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace lro {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Produces the next piece of a streamed body into buf; returns the bytes written, 0 at the end,
// or nullopt to abort the transfer. Called on the transfer's thread.
using BodySource = std::function<std::optional<std::size_t>(char* buf, std::size_t capacity)>;

// Asked on the transfer's thread before it starts and then about once a second while it waits (more
// often while bytes flow): false ends it, since nobody wants its answer any more.
using StillWanted = std::function<bool()>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HeaderList headers;
    // Either a whole body in memory or a streamed one whose length is given.
    std::optional<std::string> body;
    BodySource body_source;
    std::uint64_t body_length = 0;
    // None: wanted until it ends.
    StillWanted still_wanted;
    // Dropped when fewer than one byte a second moves for the client's stall limit: a fetch that may
    // wait that long for nothing is not worth its thread (media); a service call keeps its time-outs.
    bool drop_when_stalled = false;

    HttpRequest& header(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

struct HttpResponse {
    std::uint16_t status = 0;
    HeaderList headers;  // names as the server sent them
    std::string body;
    // Set when the status and headers arrived but the body could not be read to its end.
    std::optional<std::string> body_error;

    // The first value of a header, its name compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpFailure {
    std::string message;  // the client's description, shown after "network problem: "
};

using HttpOutcome = std::variant<HttpResponse, HttpFailure>;

struct HttpOptions {
    std::string user_agent = "LumaroUploader/0.1.0";
    long connect_timeout_ms = 15'000;
    long total_timeout_ms = 300'000;
    // How long a request that asked for it (drop_when_stalled) may move no bytes.
    long stall_limit_s = 30;
    // An answer (head and body) past this size ends its transfer at once and fails the call.
    std::size_t max_answer_bytes = 32 * 1024 * 1024;
    // A CA bundle to trust in place of the system's roots (tests with a test CA).
    std::string ca_file;
    // Aborts every transfer in flight when requested (shutdown).
    std::stop_token stop;
};

class HttpClient {
  public:
    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpOutcome send(const HttpRequest& request) const;

    const HttpOptions& options() const { return options_; }

  private:
    struct Pool;
    HttpOptions options_;
    std::unique_ptr<Pool> pool_;
};

// True when a header value can be sent as it stands: visible ASCII, spaces and tabs only.
bool is_safe_header_value(std::string_view value);

}  // namespace lro

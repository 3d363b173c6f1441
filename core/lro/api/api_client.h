#pragma once
// The one client of the service: server address, device name, platform, HTTP client, the token pair
// and the token-change callback. Copies are cheap and share the HTTP client and the token store, so a
// refresh made through any copy is seen by all.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lro/api/http_client.h"
#include "lro/runtime/runtime.h"
#include "lro/util/result.h"

namespace lro {

struct Tokens {
    std::string access_token;
    std::string refresh_token;
    bool operator==(const Tokens&) const = default;
};

// Receives every change of the tokens (none when they were cleared), on the thread that made it.
using TokenCallback = std::function<void(std::optional<Tokens>)>;

// Builds one attempt of a request afresh (method, URL, headers, body); the bearer is added for it.
using RequestBuilder = std::function<HttpRequest()>;

class ApiClient {
  public:
    // The client of the server at this address (trailing "/" removed). Contacts nothing.
    static ApiClient create(std::string_view server_address, TokenCallback callback = {},
                            HttpOptions http = {});
    // The same, for a program that runs on this runtime: every transfer of the client aborts when the
    // runtime shuts down, whatever stop token http carried, so quitting never waits for a call.
    static ApiClient create(const Runtime& runtime, std::string_view server_address,
                            TokenCallback callback = {}, HttpOptions http = {});

    const std::string& base_url() const { return base_url_; }
    const std::string& device_name() const { return device_name_; }
    const std::string& platform() const { return platform_; }
    const HttpClient& http() const { return shared_->http; }

    // "{base_url}/api/v1/app{path}"; the path begins with "/" and is not encoded here.
    std::string api_url(std::string_view path) const;

    std::optional<Tokens> current_tokens() const;
    // Replaces the tokens, then tells the callback (also when the value did not change).
    void set_tokens(std::optional<Tokens> tokens) const;

    // Sends a request without authorization.
    HttpOutcome send(const HttpRequest& request) const;

    // The signed-in request pattern: at most two attempts with one token refresh between them.
    // Returns the answer whatever its status, except the 401s that it handles itself.
    Result<HttpResponse> send_authorized(const RequestBuilder& build) const;

    // After a 401 on a request sent with refused_access: refreshes once for all requests that met it
    // together. When the stored access token has already moved on, succeeds without a request.
    Status refresh_after_401(const std::string& refused_access) const;

    // Clears the tokens only when the stored access token is still this one (a second 401).
    void clear_tokens_if_access(const std::string& access) const;
    // Clears the tokens only when the stored refresh token is still this one (a refused refresh).
    void clear_tokens_if_refresh(const std::string& refresh) const;
    // Stores a refreshed pair only when the stored refresh token is still the one that was used: a
    // sign-out or a new sign-in during the refresh wins. False when it did not store.
    bool replace_tokens_if_refresh(const std::string& refresh, Tokens fresh) const;

  private:
    // Stores the tokens and tells the callback, in the same order for concurrent changes.
    bool store_and_notify(std::optional<Tokens> tokens,
                          const std::function<bool(const std::optional<Tokens>&)>& when) const;

    struct Shared {
        explicit Shared(HttpOptions o) : http(std::move(o)) {}
        HttpClient http;
        mutable std::mutex token_mutex;
        std::optional<Tokens> tokens;
        std::mutex callback_mutex;
        TokenCallback callback;
        std::mutex refresh_mutex;
    };

    std::string base_url_;
    std::string device_name_;
    std::string platform_;
    std::shared_ptr<Shared> shared_;
};

// The name of this computer sent at sign-in, from a host name: trimmed, one ".local" removed,
// "Computer" when nothing remains.
std::string device_name_from_host(std::string_view host_name);
std::string system_host_name();

// "Authorization: Bearer {access}".
void add_bearer(HttpRequest& request, const std::string& access_token);

// A JSON request body: compact, keys in ascending byte order.
std::string json_body(const nlohmann::json& value);

// An unsigned 64-bit decimal header value ("+17" allowed); none when it is anything else.
std::optional<std::uint64_t> parse_header_u64(std::string_view value);

// The "upload-offset" header as an unsigned 64-bit number ("+17" allowed); none when missing or bad.
std::optional<std::uint64_t> read_upload_offset(const HttpResponse& response);

// The service's refusal: message ("detail" or the start of the body), status, retryable.
HttpError read_http_error(const HttpResponse& response);

// A transport failure as an ApiError.
ApiError network_error(const HttpFailure& failure);

// The failure of a success answer whose body does not decode as the expected record.
ApiError decoding_error();

// A request for api_url(path) with an optional JSON body ("Content-Type: application/json").
HttpRequest json_request(const ApiClient& client, std::string_view method, std::string_view path,
                         const std::optional<nlohmann::json>& body);

// The JSON answer rule: 2xx decodes with decode, anything else becomes Http.
template <class Decode>
auto read_json_answer(const HttpResponse& response, Decode decode)
    -> Result<decltype(decode(nlohmann::json{}))>;

// send_authorized for a JSON request, then the JSON answer rule.
template <class Decode>
auto request_json(const ApiClient& client, std::string_view method, std::string_view path,
                  const std::optional<nlohmann::json>& body, Decode decode)
    -> Result<decltype(decode(nlohmann::json{}))>;

}  // namespace lro

#include "lro/api/api_client_inl.h"

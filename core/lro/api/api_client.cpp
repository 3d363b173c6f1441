/*
 * Keeps the token pair of a signed-in session, sends requests with it, and holds the helpers that
 * build requests and read answers. A signed-in call goes through send_authorized, which sends with
 * the stored pair and, on a 401, asks refresh_after_401 for a newer one before its last attempt.
 * Token writes meet in store_and_notify, which tests an optional condition, stores, then runs the
 * callback. Copies of a client share this state under three mutexes; where they nest, the order is
 * refresh, callback, token, and new code must keep it.
 */
#include "lro/api/api_client.h"
#include "lro/api/error_detail.h"
#include "lro/util/utf8.h"

#include <sys/utsname.h>

#include "lro/api/auth_calls.h"
#include "lro/util/api_error.h"

namespace lro {

namespace {

// Decodes one UTF-8 code point at s[i]; the input is valid UTF-8 (utf8_lossy ran first).
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        len = 1;
        return c;
    }
    len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // The mask drops the length bits of the lead byte. For C2 A0, the no-break space, len is 2 and
    // the mask 0x1F, so C2 gives 2 and the loop makes (2 << 6) | 0x20 = 0xA0.
    char32_t cp = c & (0x3F >> (len - 1));
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    return cp;
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Runs forward once, since lengths come from lead bytes: begin is fixed at the first non-space and
// end moves past each later one, so inner spaces stay and trailing ones fall off.
std::string trim_unicode(std::string_view s) {
    std::size_t begin = 0, end = s.size();
    std::size_t i = 0;
    bool seen_text = false;
    while (i < s.size()) {
        std::size_t len;
        char32_t cp = decode_at(s, i, len);
        if (!is_unicode_space(cp)) {
            if (!seen_text) begin = i;
            seen_text = true;
            end = i + len;
        }
        i += len;
    }
    if (!seen_text) return {};
    return std::string(s.substr(begin, end - begin));
}

}  // namespace

std::string device_name_from_host(std::string_view host_name) {
    std::string name = trim_unicode(utf8_lossy(host_name));
    constexpr std::string_view suffix = ".local";
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
    }
    return name.empty() ? "Computer" : name;
}

std::string system_host_name() {
    struct utsname u {};
    if (uname(&u) != 0) return {};
    return u.nodename;
}

ApiClient ApiClient::create(std::string_view server_address, TokenCallback callback, HttpOptions http) {
    ApiClient c;
    c.base_url_ = std::string(server_address);
    while (!c.base_url_.empty() && c.base_url_.back() == '/') c.base_url_.pop_back();
    c.device_name_ = device_name_from_host(system_host_name());
    // The service knows this application as its Mac client.
    c.platform_ = "mac";
    c.shared_ = std::make_shared<Shared>(std::move(http));
    c.shared_->callback = std::move(callback);
    return c;
}

ApiClient ApiClient::create(const Runtime& runtime, std::string_view server_address, TokenCallback callback,
                            HttpOptions http) {
    http.stop = runtime.stop_token();
    return create(server_address, std::move(callback), std::move(http));
}

std::string ApiClient::api_url(std::string_view path) const {
    return base_url_ + "/api/v1/app" + std::string(path);
}

std::optional<Tokens> ApiClient::current_tokens() const {
    std::lock_guard lock(shared_->token_mutex);
    return shared_->tokens;
}

bool ApiClient::store_and_notify(std::optional<Tokens> tokens,
                                 const std::function<bool(const std::optional<Tokens>&)>& when) const {
    // The callback lock is taken first so that the callback sees changes in the order they were stored.
    std::lock_guard callback_lock(shared_->callback_mutex);
    {
        std::lock_guard lock(shared_->token_mutex);
        // Tested under the lock that also covers the write, so no other change can slip in
        // between. A failed test skips the callback too.
        if (when && !when(shared_->tokens)) return false;
        shared_->tokens = tokens;
    }
    // token_mutex is released by now, so the callback may call current_tokens. callback_mutex is
    // still held and not recursive: a callback must not change the tokens through any copy of this
    // client.
    if (shared_->callback) shared_->callback(std::move(tokens));
    return true;
}

bool ApiClient::replace_tokens_if_refresh(const std::string& refresh, Tokens fresh) const {
    return store_and_notify(std::move(fresh), [&](const std::optional<Tokens>& cur) {
        return cur && cur->refresh_token == refresh;
    });
}

void ApiClient::set_tokens(std::optional<Tokens> tokens) const {
    store_and_notify(std::move(tokens), {});
}

void ApiClient::clear_tokens_if_access(const std::string& access) const {
    store_and_notify(std::nullopt,
                     [&](const std::optional<Tokens>& cur) { return cur && cur->access_token == access; });
}

void ApiClient::clear_tokens_if_refresh(const std::string& refresh) const {
    store_and_notify(std::nullopt,
                     [&](const std::optional<Tokens>& cur) { return cur && cur->refresh_token == refresh; });
}

HttpOutcome ApiClient::send(const HttpRequest& request) const {
    return shared_->http.send(request);
}

// refresh_tokens lives with the other sign-in calls.

Status ApiClient::refresh_after_401(const std::string& refused_access) const {
    // Requests that meet a 401 together share one refresh: with rotating refresh tokens a second
    // refresh with the same token would be refused and sign the user out.
    std::lock_guard lock(shared_->refresh_mutex);
    // Read only once the lock is held, as the wait may have changed it. If two requests are
    // refused with "a1", the first refreshes to "a2"; the second then finds "a2" here and returns
    // without a refresh.
    auto current = current_tokens();
    if (!current) return ApiError::signed_out();
    if (current->access_token != refused_access) return ok_status();
    // Runs with refresh_mutex held, so refresh_tokens must use plain send: send_authorized could
    // come back here and block on the same mutex.
    return refresh_tokens(*this);
}

Result<HttpResponse> ApiClient::send_authorized(const RequestBuilder& build) const {
    for (int attempt = 1; attempt <= 2; ++attempt) {
        auto tokens = current_tokens();
        if (!tokens) return ApiError::signed_out();
        // Built anew each time, so the second attempt carries only the new bearer and build can
        // supply a fresh body_source.
        HttpRequest request = build();
        add_bearer(request, tokens->access_token);
        auto outcome = shared_->http.send(request);
        if (auto* failure = std::get_if<HttpFailure>(&outcome)) return network_error(*failure);
        auto& response = std::get<HttpResponse>(outcome);
        if (response.status != 401) return std::move(response);
        if (attempt == 2) {
            clear_tokens_if_access(tokens->access_token);
            return ApiError::signed_out();
        }
        auto refreshed = refresh_after_401(tokens->access_token);
        // A refresh that failed in transport ends the call but keeps the pair, so a later call can
        // try again.
        if (!refreshed) return refreshed.error();
    }
    return ApiError::signed_out();  // not reached
}

void add_bearer(HttpRequest& request, const std::string& access_token) {
    request.header("Authorization", "Bearer " + access_token);
}

std::string json_body(const nlohmann::json& value) {
    // nlohmann::json keeps object keys in a std::map: ascending byte order.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

HttpRequest json_request(const ApiClient& client, std::string_view method, std::string_view path,
                         const std::optional<nlohmann::json>& body) {
    HttpRequest r;
    r.method = std::string(method);
    r.url = client.api_url(path);
    if (body) {
        r.body = json_body(*body);
        r.header("Content-Type", "application/json");
    }
    return r;
}

std::optional<std::uint64_t> read_upload_offset(const HttpResponse& response) {
    auto value = response.header("upload-offset");
    if (!value) return std::nullopt;
    return parse_header_u64(*value);
}

std::optional<std::uint64_t> parse_header_u64(std::string_view v) {
    if (!is_safe_header_value(v)) return std::nullopt;
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying, as unsigned overflow would wrap silently. At n =
        // 1844674407370955161 a next digit 5 passes and reaches UINT64_MAX; a 6 lowers the bound
        // to 1844674407370955160 and is refused.
        if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

HttpError read_http_error(const HttpResponse& response) {
    // A body cut short is not quoted; the status still decides whether the error is retryable.
    // utf8_lossy comes first because parse_error_detail counts characters by lead bytes when it
    // shortens the text.
    std::string text = response.body_error ? std::string() : utf8_lossy(response.body);
    return HttpError::from(parse_error_detail(text), response.status);
}

ApiError network_error(const HttpFailure& failure) {
    return ApiError::network(failure.message);
}

ApiError decoding_error() {
    return ApiError::network("error decoding response body");
}

}  // namespace lro

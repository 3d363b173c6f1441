#pragma once
// The error of every service call and upload: a plain value that travels between threads.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace lro {

// A refused request: the service's message, its status and whether trying again may help.
struct HttpError {
    std::string message;
    std::uint16_t status = 0;
    bool retryable = false;

    static HttpError from(std::string message, std::uint16_t status);
    bool operator==(const HttpError&) const = default;
};

class ApiError {
  public:
    enum class Kind { Network, Http, SignedOut, Local, Paused, Cancelled, UnusableName };

    static ApiError network(std::string text) { return ApiError(Kind::Network, std::move(text)); }
    static ApiError http(HttpError e) { return ApiError(std::move(e)); }
    static ApiError signed_out() { return ApiError(Kind::SignedOut, {}); }
    static ApiError local(std::string text) { return ApiError(Kind::Local, std::move(text)); }
    static ApiError paused() { return ApiError(Kind::Paused, {}); }
    static ApiError cancelled() { return ApiError(Kind::Cancelled, {}); }
    // A name that cannot stand as one segment of a request's path ("", "." or ".."); nothing was sent.
    static ApiError unusable_name(std::string name) { return ApiError(Kind::UnusableName, std::move(name)); }

    Kind kind() const { return kind_; }
    bool is(Kind k) const { return kind_ == k; }
    // The text of Network and Local, the name of UnusableName; empty for the others.
    const std::string& text() const { return text_; }
    // The payload of Http; only valid when kind() is Http.
    const HttpError& http_error() const { return http_; }
    bool is_http_status(std::uint16_t status) const { return kind_ == Kind::Http && http_.status == status; }

    bool operator==(const ApiError&) const = default;

  private:
    ApiError(Kind k, std::string text) : kind_(k), text_(std::move(text)) {}
    explicit ApiError(HttpError e) : kind_(Kind::Http), http_(std::move(e)) {}

    Kind kind_;
    std::string text_;
    HttpError http_;
};

// The text shown to the user and stored in a failed queue item.
std::string display_api_error(const ApiError& e);
// Whether a text made by display_api_error is that of a Network error.
bool is_network_problem_text(std::string_view text);

// The message rule of a refused answer: the JSON "detail" string, else the first 200 characters.
std::string parse_error_detail(const std::string& body_text);

// Turns bytes into UTF-8 text, replacing every invalid sequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// True when the bytes are valid UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace lro

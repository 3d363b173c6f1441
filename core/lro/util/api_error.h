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
    // Local failures that the window words in the user's language; text() keeps the English wording.
    enum class LocalReason : std::uint8_t {
        other,
        not_a_regular_file,
        file_too_large,
        task_failed,
        queue_ids_used_up
    };

    static ApiError network(std::string text) { return ApiError(Kind::Network, std::move(text)); }
    static ApiError http(HttpError e) { return ApiError(std::move(e)); }
    static ApiError signed_out() { return ApiError(Kind::SignedOut, {}); }
    static ApiError local(std::string text) { return ApiError(Kind::Local, std::move(text)); }
    // "{name} is not a regular file": a FIFO, a folder, a device or a socket where a file was expected.
    static ApiError not_a_regular_file(std::string name);
    // "{name} is larger than {limit_mb} MB".
    static ApiError file_too_large(std::string name, std::uint64_t limit_mb);
    // "background task failed": the work ended without an answer (it threw).
    static ApiError task_failed();
    // An add refused by a queue that has given out every id it can hold.
    static ApiError queue_ids_used_up();
    static ApiError paused() { return ApiError(Kind::Paused, {}); }
    static ApiError cancelled() { return ApiError(Kind::Cancelled, {}); }
    // A name that cannot stand as one segment of a request's path ("", "." or ".."); nothing was sent.
    static ApiError unusable_name(std::string name) { return ApiError(Kind::UnusableName, std::move(name)); }

    Kind kind() const { return kind_; }
    bool is(Kind k) const { return kind_ == k; }
    // The text of Network and Local, the name of UnusableName; empty for the others.
    const std::string& text() const { return text_; }
    // Why a Local error happened, when the window has its own words for it; other for the rest.
    LocalReason local_reason() const { return reason_; }
    // The file name of not_a_regular_file and file_too_large.
    const std::string& subject() const { return subject_; }
    // The limit of file_too_large, in MB.
    std::uint64_t limit_mb() const { return limit_mb_; }
    // The payload of Http; only valid when kind() is Http.
    const HttpError& http_error() const { return http_; }
    bool is_http_status(std::uint16_t status) const { return kind_ == Kind::Http && http_.status == status; }

    bool operator==(const ApiError&) const = default;

  private:
    ApiError(Kind k, std::string text) : kind_(k), text_(std::move(text)) {}
    explicit ApiError(HttpError e) : kind_(Kind::Http), http_(std::move(e)) {}

    ApiError(LocalReason reason, std::string text, std::string subject, std::uint64_t limit_mb)
        : kind_(Kind::Local),
          text_(std::move(text)),
          reason_(reason),
          subject_(std::move(subject)),
          limit_mb_(limit_mb) {}

    Kind kind_;
    std::string text_;
    HttpError http_;
    LocalReason reason_ = LocalReason::other;
    std::string subject_;
    std::uint64_t limit_mb_ = 0;
};

// The text shown to the user and stored in a failed queue item.
std::string display_api_error(const ApiError& e);
// Whether a text made by display_api_error is that of a Network error.
bool is_network_problem_text(std::string_view text);

}  // namespace lro

/*
 * Builds the errors that need more than a plain text and turns an error into one line of English.
 * The factories for local failures fix the wording once and store it beside a reason code, so a
 * display can choose its own words instead. The network prefix is shared by the function that
 * writes it and the one that looks for it, so a stored text can still be recognised when the error
 * value is gone.
 */
#include "lro/util/api_error.h"

#include <optional>
#include <string_view>

namespace lro {

HttpError HttpError::from(std::string message, std::uint16_t status) {
    // 429 and 500 to 599 count as passing trouble: 503 gives true, 404 gives false.
    const bool retryable = status == 429 || (status >= 500 && status <= 599);
    return HttpError{std::move(message), status, retryable};
}

namespace {
constexpr std::string_view kNetworkProblem = "network problem";
}  // namespace

bool is_network_problem_text(std::string_view text) {
    return text.starts_with(kNetworkProblem);
}

ApiError ApiError::not_a_regular_file(std::string name) {
    // Built before the name is moved into the error, which leaves the name unspecified.
    std::string text = name + " is not a regular file";
    return ApiError(LocalReason::not_a_regular_file, std::move(text), std::move(name), 0);
}

ApiError ApiError::file_too_large(std::string name, std::uint64_t limit_mb) {
    std::string text = name + " is larger than " + std::to_string(limit_mb) + " MB";
    return ApiError(LocalReason::file_too_large, std::move(text), std::move(name), limit_mb);
}

ApiError ApiError::task_failed() {
    return ApiError(LocalReason::task_failed, "background task failed", {}, 0);
}

ApiError ApiError::queue_ids_used_up() {
    return ApiError(LocalReason::queue_ids_used_up,
                    "the queue cannot take more files: it has used up its item numbers", {}, 0);
}

std::string display_api_error(const ApiError& e) {
    // Without a default label a compiler can warn when a new Kind has no case here.
    switch (e.kind()) {
        case ApiError::Kind::Network:
            return std::string(kNetworkProblem) + ": " + e.text();
        case ApiError::Kind::Http:
            return e.http_error().message;
        case ApiError::Kind::SignedOut:
            return "signed out, please sign in again";
        case ApiError::Kind::Local:
            return e.text();
        case ApiError::Kind::Paused:
            return "paused";
        case ApiError::Kind::Cancelled:
            return "cancelled";
        case ApiError::Kind::UnusableName:
            return "the service's name \"" + e.text() +
                   "\" cannot be part of a web address, so nothing was sent";
    }
    return {};
}

}  // namespace lro

#include "lro/api/api_error.h"

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lro/api/strict_json.h"

namespace lro {

namespace {

constexpr std::size_t kFallbackChars = 200;

// The first n Unicode scalar values of valid UTF-8 text.
std::string first_chars(const std::string& text, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80) {
            if (count == n) return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

void append_replacement(std::string& out) {
    out += "\xEF\xBF\xBD";
}

}  // namespace

HttpError HttpError::from(std::string message, std::uint16_t status) {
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

std::string parse_error_detail(const std::string& body_text) {
    // Unlike a record, an error body may give a key twice; the last one counts, as with any JSON map.
    // Only "detail" is kept: the body may be as large as any answer.
    static constexpr std::string_view kFields[] = {"detail"};
    const json_in::JsonRules rules{json_in::JsonRules::Duplicates::LastWins, 128, kFields};
    const auto detail = json_in::decode_body(
        body_text,
        [](const nlohmann::json& v) -> std::optional<std::string> {
            if (!v.is_object()) return std::nullopt;
            const auto it = v.find("detail");
            if (it == v.end() || !it->is_string()) return std::nullopt;
            return it->get<std::string>();
        },
        rules);
    if (detail && *detail) return **detail;
    return first_chars(body_text, kFallbackChars);
}

namespace {

// The length of the valid UTF-8 sequence that starts at bytes[i], or 0 when there is none; then
// invalid_len is the length of the maximal invalid subpart there (at least 1), which a decoder replaces
// by one U+FFFD.
std::size_t utf8_sequence_at(std::string_view bytes, std::size_t i, std::size_t& invalid_len) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    invalid_len = 1;
    if (b < 0x80) return 1;
    // Length of the sequence and the allowed range of its second byte; the others are 80..BF.
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;  // no overlong forms
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;  // no overlong forms
        if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // Take continuation bytes while they fit; the byte that breaks a sequence is read afresh.
    std::size_t k = 1;
    while (k < len && i + k < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i + k]);
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) break;
        ++k;
    }
    if (k == len) return len;
    invalid_len = k;
    return 0;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t invalid_len;
        if (std::size_t len = utf8_sequence_at(bytes, i, invalid_len)) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            append_replacement(out);
            i += invalid_len;
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t invalid_len;
        std::size_t len = utf8_sequence_at(bytes, i, invalid_len);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

}  // namespace lro

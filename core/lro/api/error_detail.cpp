#include "lro/api/error_detail.h"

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

}  // namespace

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

}  // namespace lro

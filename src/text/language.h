#pragma once
// The language of the window: 0 English, 1 Vietnamese.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lro {

using Language = std::uint8_t;
inline constexpr Language kEnglish = 0;
inline constexpr Language kVietnamese = 1;

// The setting "en" or "vi" wins; otherwise Vietnamese when the first preferred system language begins
// with "vi" in any letter case, else English (also without any preferred language).
Language choose_language(const std::optional<std::string>& lang_setting,
                         const std::optional<std::string>& first_system_language);

// The first entry of the system's list of preferred languages, when there is one.
std::optional<std::string> first_system_language();

}  // namespace lro

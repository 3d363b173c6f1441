#pragma once
// Numbers as the window shows them. Nothing here depends on the process locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "text/language.h"

namespace lro {

// Groups of three digits separated by "," (English) or "." (Vietnamese); "-" before a negative number.
std::string format_count(std::int64_t n, Language lang);
// The same for a count that is never negative, over the whole unsigned range (counts from the service).
std::string format_unsigned_count(std::uint64_t n, Language lang);
// "1023 B", "2 KB", "5.0 MB", "3.00 GB" (steps of 1024, ties to even).
std::string format_size(std::uint64_t bytes);
// Time left: "–" unless seconds is finite and above 0; "{}s", "{}m {}s" or "{}h {}m".
std::string format_time_left(double seconds);
// The settings dialog's limit text of a stored limit: "0", "2.5", "10", "0.001".
std::string format_limit_mbps(std::uint64_t limit_kbps);
// A typed limit in Mbit/s ("," as decimal point, surrounding white space ignored, empty = 0) as kbit/s;
// none when it is not a number from 0 to 10000.
std::optional<std::uint64_t> parse_limit_mbps(std::string_view typed);
// The text with leading and trailing Unicode white space removed (the text is UTF-8).
std::string trim_unicode_space(std::string_view text);
// True when the code point is Unicode white space.
bool is_unicode_space(char32_t c);

}  // namespace lro

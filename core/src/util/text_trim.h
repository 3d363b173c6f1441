#pragma once
// Trimming of Unicode white space at both ends of a text.

#include <string>
#include <string_view>

namespace lro {

// The text without the Unicode white space at its ends; s must be valid UTF-8.
std::string trim_unicode_space(std::string_view s);

}  // namespace lro

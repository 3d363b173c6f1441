#pragma once
// UTF-8 checks and repair for text that came from outside.

#include <string>
#include <string_view>

namespace lro {

// Turns bytes into UTF-8 text, replacing every invalid sequence by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// True when the bytes are valid UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace lro

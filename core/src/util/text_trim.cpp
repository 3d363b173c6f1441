/*
 * Trims in one forward pass over the code points, noting where the first non-space starts and
 * where the latest one ends.
 */
#include "util/text_trim.h"

namespace lro {

namespace {

// Decodes one UTF-8 code point at s[i] of a valid UTF-8 text.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        len = 1;
        return c;
    }
    len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // Keeps the lead byte's payload bits: for E3 80 80 the length is 3, the mask 0x0F leaves 3,
    // and two shifts by 6 give U+3000.
    char32_t cp = c & (0x3F >> (len - 1));
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    return cp;
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

std::string trim_unicode_space(std::string_view s) {
    std::size_t begin = 0, end = s.size();
    std::size_t i = 0;
    bool seen_text = false;
    while (i < s.size()) {
        std::size_t len;
        char32_t cp = decode_at(s, i, len);
        if (!is_unicode_space(cp)) {
            if (!seen_text) begin = i;
            seen_text = true;
            // Moves on with each non-space, so inner spaces are kept and only trailing ones fall
            // outside the range.
            end = i + len;
        }
        i += len;
    }
    if (!seen_text) return {};
    return std::string(s.substr(begin, end - begin));
}

}  // namespace lro

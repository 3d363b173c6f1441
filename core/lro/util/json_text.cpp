/*
 * Writes a string as JSON by copying the stretches between escaped characters in one go.
 */
#include "lro/util/json_text.h"

namespace lro {

namespace {

// Takes an unsigned char because UTF-8 bytes from 0x80 up would be negative as signed ones and
// pass for control characters.
bool needs_escape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\';
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Covers the quotes and the plain text; escapes may still make the string grow.
    out.reserve(out.size() + s.size() + 2);
    out += '"';
    std::size_t run = 0;  // start of the plain characters not yet appended
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!needs_escape(c)) continue;
        // Plain runs go in whole: one append per run, not one per character.
        out.append(s.data() + run, i - run);
        // For a"b the run start moves from 0 to 2, past the quote.
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                // Only control characters below 0x20 get here, so two digits are enough: 0x1f ends
                // in 1f.
                out += kHex[c >> 4];
                out += kHex[c & 15];
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

}  // namespace lro

#include "lro/util/utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace lro {

namespace {

void append_replacement(std::string& out) {
    out += "\xEF\xBF\xBD";
}

}  // namespace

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

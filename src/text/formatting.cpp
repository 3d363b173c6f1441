/*
 * Turns counts, sizes, times and speed limits into display text, and reads a typed limit back into
 * a number. Conversions go through to_chars and from_chars, with small helpers guarding their
 * ranges. A typed limit is trimmed, checked against a strict number shape, converted and then
 * checked for range, in that order. Trimming decodes UTF-8 from both ends, so it removes whole
 * code points and stops at malformed bytes. The functions keep no state between calls.
 */
#include "text/formatting.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <system_error>

namespace lro {

namespace {

std::string to_text(std::uint64_t n) {
    // The largest 64-bit number has 20 digits, so the conversion cannot run out of room.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

// Fixed notation with the given decimals; to_chars rounds exact halves to even, as the sizes require.
std::string to_text_fixed(double v, int decimals) {
    // The largest double has 309 digits before the point, which leaves ample room for the few
    // decimals asked for here.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// Like a saturating float-to-integer conversion: NaN and negatives give 0, too large gives the maximum.
std::uint64_t saturate_u64(double v) {
    // Written as a negated comparison so that NaN, which compares false with everything, also
    // gives 0.
    if (!(v > 0)) return 0;
    // This is 2^64, which a double holds exactly. Casting it or anything larger would be
    // undefined, so the test comes before the cast.
    if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

// Decodes the UTF-8 sequence at text[i]; returns its length, 0 when it is not valid UTF-8.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;  // smaller values are overlong encodings
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // The caller passes i inside the text, so the subtraction cannot wrap; a sequence cut off by
    // the end is refused before its bytes are read.
    if (text.size() - i < len) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Bytes C0 A0 would decode to 0x20, below the minimum 0x80 for two bytes, so this overlong
    // space is refused. Surrogates and values past the last code point go the same way.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    out = cp;
    return len;
}

// Length of the white space code point that ends text[0, end), or 0.
std::size_t trailing_space_len(std::string_view text, std::size_t end) {
    std::size_t start = end;
    // A code point is at most 4 bytes: step back over continuation bytes to its lead byte.
    while (start > 0 && end - start < 4) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
    }
    char32_t c;
    const std::size_t len = decode_utf8(text, start, c);
    // The decoded length must reach end exactly: after "a" and a stray continuation byte, decoding
    // from "a" gives length 1, not 2, so nothing is trimmed.
    if (len == 0 || start + len != end || !is_unicode_space(c)) return 0;
    return len;
}

// The text of a limit, checked against: [sign] (digits [. [digits]] | . digits) [(e|E) [sign] digits].
struct DecimalShape {
    bool ok = false;
    // Power of ten of the first significant digit; meaningful only for a non-zero number.
    long long magnitude = 0;
};

DecimalShape check_decimal(std::string_view t) {
    DecimalShape shape;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    auto is_digit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };

    long long first_significant = LLONG_MIN;  // index of the first non-zero digit, fraction included
    long long int_digits = 0;
    while (is_digit(i)) {
        if (first_significant == LLONG_MIN && t[i] != '0') first_significant = int_digits;
        ++int_digits;
        ++i;
    }
    long long frac_digits = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (is_digit(i)) {
            ++frac_digits;
            if (first_significant == LLONG_MIN && t[i] != '0')
                first_significant = int_digits + frac_digits - 1;
            ++i;
        }
    }
    if (int_digits == 0 && frac_digits == 0) return shape;

    long long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
        if (!is_digit(i)) return shape;
        while (is_digit(i)) {
            // The exponent stops growing once it reaches a thousand million, so a long run of
            // digits cannot overflow it; the remaining digits are still consumed.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (t[i] - '0');
            ++i;
        }
        if (negative) exponent = -exponent;
    }
    if (i != t.size()) return shape;
    shape.ok = true;
    // For "0.0025e1" the 2 has index 3, one integer digit was read and the exponent is 1, so the
    // magnitude is 1 - 1 - 3 + 1 = -2, as in 2.5e-2.
    if (first_significant != LLONG_MIN) shape.magnitude = int_digits - 1 - first_significant + exponent;
    return shape;
}

}  // namespace

std::string format_unsigned_count(std::uint64_t n, Language lang) {
    const char sep = lang == kEnglish ? ',' : '.';
    const std::string digits = to_text(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in where the digits still to come are a multiple of three: 1234567 gets
        // one before index 1 and index 4, giving 1,234,567 in English.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(sep);
        out.push_back(digits[i]);
    }
    return out;
}

std::string format_count(std::int64_t n, Language lang) {
    // Negated as unsigned, because the smallest int64_t has no positive counterpart and negating
    // it as signed would overflow.
    const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    return (n < 0 ? "-" : "") + format_unsigned_count(magnitude, lang);
}

std::string format_size(std::uint64_t bytes) {
    constexpr std::uint64_t kKb = 1024;
    constexpr std::uint64_t kMb = kKb * 1024;
    constexpr std::uint64_t kGb = kMb * 1024;
    const double n = static_cast<double>(bytes);
    // The unit is chosen from the exact byte count, and only then is the value rounded: 1536 bytes
    // are 1.5 and 2560 are 2.5, and both read "2 KB".
    if (bytes < kKb) return to_text(bytes) + " B";
    if (bytes < kMb) return to_text_fixed(n / kKb, 0) + " KB";
    if (bytes < kGb) return to_text_fixed(n / kMb, 1) + " MB";
    return to_text_fixed(n / kGb, 2) + " GB";
}

std::string format_time_left(double seconds) {
    if (!std::isfinite(seconds) || !(seconds > 0)) return "\u2013";
    // Rounded before it is split, so 59.6 seconds become 60 and read "1m 0s", never "60s".
    const std::uint64_t s = saturate_u64(std::round(seconds));
    if (s > 3599) return to_text(s / 3600) + "h " + to_text(s % 3600 / 60) + "m";
    if (s >= 60) return to_text(s / 60) + "m " + to_text(s % 60) + "s";
    return to_text(s) + "s";
}

std::string format_limit_mbps(std::uint64_t limit_kbps) {
    if (limit_kbps == 0) return "0";
    // Three decimals show a kbit/s exactly: 2500 gives "2.500", cut to "2.5", and 10000 gives
    // "10.000", cut to "10." and then "10".
    std::string text = to_text_fixed(static_cast<double>(limit_kbps) / 1000.0, 3);
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

std::optional<std::uint64_t> parse_limit_mbps(std::string_view typed) {
    std::string text = trim_unicode_space(typed);
    for (char& c : text) {
        if (c == ',') c = '.';
    }
    if (text.empty()) return 0;

    // The shape is checked first because from_chars would also accept words such as "inf" and
    // "nan".
    const DecimalShape shape = check_decimal(text);
    if (!shape.ok) return std::nullopt;

    // from_chars takes no "+" and is independent of the process locale.
    const bool negative = text.front() == '-';
    std::size_t start = (text.front() == '+' || negative) ? 1 : 0;
    double x = 0;
    auto r = std::from_chars(text.data() + start, text.data() + text.size(), x, std::chars_format::general);
    if (r.ptr != text.data() + text.size()) return std::nullopt;
    // Both extremes report the same error and leave x unset, so the magnitude tells them apart:
    // "1e-400" has -400 and becomes 0, "1e400" has 400 and is refused.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as zero; too large is rejected below.
        if (shape.magnitude >= 0) return std::nullopt;
        x = 0;
    } else if (r.ec != std::errc()) {
        return std::nullopt;
    }
    if (negative) x = -x;

    if (!std::isfinite(x) || x < 0 || x > 10000) return std::nullopt;
    // The range check above keeps the result between 0 and 10000000, so the cast is in range; 2.5
    // becomes 2500.
    return static_cast<std::uint64_t>(std::round(x * 1000));
}

bool is_unicode_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t c;
        const std::size_t len = decode_utf8(text, begin, c);
        // An invalid byte counts as text and ends the trimming, so it is kept.
        if (len == 0 || !is_unicode_space(c)) break;
        begin += len;
    }
    std::size_t end = text.size();
    // The bound at begin keeps the two ends from crossing: text made only of white space is used
    // up by the first loop and gives an empty string.
    while (end > begin) {
        const std::size_t len = trailing_space_len(text, end);
        if (len == 0) break;
        end -= len;
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace lro

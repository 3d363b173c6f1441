/*
 * Finds the scheme and host of a URL by plain text search and encodes text that goes inside one.
 * url_host gives lower-case text without port or brackets, which is the form is_loopback_host
 * compares with, so a URL passes through the first before the second. path_segment adds a refusal
 * of three names in front of percent_encode.
 */
#include "lro/api/url.h"

#include <algorithm>
#include <cctype>

namespace lro {

std::string percent_encode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned bytes keep values from 0x80 up valid for isalnum and as hex indexes: the UTF-8
    // bytes C3 A9 become "%C3%A9".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

Result<std::string> path_segment(std::string_view name) {
    // Percent-encoding leaves dots as they are, so "." and ".." have to be stopped here.
    if (name.empty() || name == "." || name == "..") return ApiError::unusable_name(std::string(name));
    return percent_encode(name);
}

namespace {
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}
}  // namespace

std::string url_scheme(std::string_view url) {
    auto pos = url.find("://");
    if (pos == std::string_view::npos || pos == 0) return {};
    auto scheme = url.substr(0, pos);
    bool valid = std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
    return valid ? lower(scheme) : std::string();
}

std::string url_host(std::string_view url) {
    auto pos = url.find("://");
    if (pos == std::string_view::npos) return {};
    auto rest = url.substr(pos + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The path was cut off above, so an "@" in it can't be mistaken for the end of the user info.
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    // An IPv6 address has colons of its own, so the port split below would break it: "[::1]:8080"
    // gives "::1" here.
    if (!rest.empty() && rest.front() == '[') {
        auto close = rest.find(']');
        if (close == std::string_view::npos) return {};
        return lower(rest.substr(1, close - 1));
    }
    return lower(rest.substr(0, rest.find(':')));
}

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "::1") return true;
    if (host.rfind("127.", 0) != 0) return false;
    // Four dotted decimal parts.
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return dots == 3;
}

}  // namespace lro

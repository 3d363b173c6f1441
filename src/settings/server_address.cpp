/*
 * Turns the typed server field into the address to sign in to, or refuses it. The checks run on a
 * lower-case copy and narrow step by step: the scheme, then the authority cut out after it, then
 * the host within that. The helpers only judge, so what comes back is the trimmed text itself.
 */
#include "settings/server_address.h"

#include <QList>
#include <QString>

#include "config/app_config.h"
#include "text/formatting.h"

namespace lro {

namespace {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Decoded first, because a space outside ASCII takes several bytes in UTF-8 and no single byte
// would show it.
bool has_unicode_space(std::string_view text) {
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (char32_t c : decoded.toUcs4()) {
        if (is_unicode_space(c)) return true;
    }
    return false;
}

// An empty text is no port, so "host:" is refused.
bool is_port(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The host of an authority ("host", "host:port", "[v6]:port"), or none when the authority is malformed.
std::optional<std::string_view> host_of(std::string_view authority) {
    std::string_view host;
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // The brackets stay part of the host: "[::1]:8080" splits into "[::1]" and ":8080".
        host = authority.substr(0, close + 1);
        rest = authority.substr(close + 1);
    } else {
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    // An IPv6 address without brackets ends here: "::1" is cut at its first colon, which leaves an
    // empty host.
    if (host.empty() || host == "[]") return std::nullopt;
    if (!rest.empty() && (rest.front() != ':' || !is_port(rest.substr(1)))) return std::nullopt;
    return host;
}

}  // namespace

std::optional<std::string> sign_in_server(std::string_view field) {
    std::string address = trim_unicode_space(field);
    while (!address.empty() && address.back() == '/') address.pop_back();
    if (address.empty()) return std::string(DEFAULT_SERVER);
    if (has_unicode_space(address)) return std::nullopt;

    // Compared in lower case; the address itself keeps the case it was typed in.
    const std::string lower = ascii_lower(address);
    const bool https = lower.starts_with("https://");
    if (!https && !lower.starts_with("http://")) return std::nullopt;

    const std::string_view after_scheme = std::string_view(lower).substr(https ? 8 : 7);
    const std::string_view authority = after_scheme.substr(0, after_scheme.find_first_of("/?#"));
    // A user part would let "http://localhost:1@other.host" reach another host than the one checked.
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    const auto host = host_of(authority);
    if (!host) return std::nullopt;
    if (!https && *host != "localhost" && *host != "127.0.0.1") return std::nullopt;
    return address;
}

}  // namespace lro

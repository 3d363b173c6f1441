#pragma once
// URL pieces the client needs: percent-encoding and the scheme and host of an address.

#include <string>
#include <string_view>

namespace lro {

// Every byte but A-Z, a-z, 0-9, "-", "_", ".", "~" becomes "%XX" (upper-case hex). Used for query
// values and for slugs placed in a path, so a slug can never add a path segment.
std::string percent_encode(std::string_view text);

// The scheme in lower case ("https"), or empty when the URL has none.
std::string url_scheme(std::string_view url);
// The host in lower case, without port or brackets; empty when there is none.
std::string url_host(std::string_view url);
// localhost, 127.0.0.0/8 or ::1.
bool is_loopback_host(std::string_view host);

}  // namespace lro

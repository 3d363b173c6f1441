#pragma once
// URL pieces the client needs: percent-encoding and the scheme and host of an address.

#include <string>
#include <string_view>

#include "lro/util/result.h"

namespace lro {

// Every byte but A-Z, a-z, 0-9, "-", "_", ".", "~" becomes "%XX" (upper-case hex). Used for query
// values and for slugs placed in a path, so a slug can never add a path segment.
std::string percent_encode(std::string_view text);

// A name (a slug, a code) as one segment of a path: percent-encoded, so it can add no segment. "." and
// ".." would be folded into the segment before them on the way, and the empty name leaves the parent:
// none of them names anything, and they are UnusableName.
Result<std::string> path_segment(std::string_view name);

// The scheme in lower case ("https"), or empty when the URL has none.
std::string url_scheme(std::string_view url);
// The host in lower case, without port or brackets; empty when there is none.
std::string url_host(std::string_view url);
// localhost, 127.0.0.0/8 or ::1.
bool is_loopback_host(std::string_view host);

}  // namespace lro

#pragma once
// Header names are case-insensitive: the support code keeps received headers in a multimap keyed by the
// lower-cased name, and looks them up here.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace lro::test {

using HeaderMap = std::multimap<std::string, std::string>;  // names lower-cased

std::string lower(std::string_view s);

// The first value of a header (name in any case), or nullopt when absent.
std::optional<std::string> find_header(const HeaderMap& headers, std::string_view name);
// The first value of a header (name in any case), or "" when absent.
std::string header_value(const HeaderMap& headers, std::string_view name);
bool has_header_name(const HeaderMap& headers, std::string_view name);

}  // namespace lro::test

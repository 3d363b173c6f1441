/*
 * Lower-cases the name asked for and looks it up as it stands, so a map key stored with capitals
 * is not found.
 */
#include "header_names.h"

#include <algorithm>
#include <cctype>

namespace lro::test {

std::string lower(std::string_view s) {
    std::string out(s);
    // Taken as unsigned char because std::tolower is undefined for negative values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::optional<std::string> find_header(const HeaderMap& headers, std::string_view name) {
    const auto it = headers.find(lower(name));
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

std::string header_value(const HeaderMap& headers, std::string_view name) {
    return find_header(headers, name).value_or(std::string());
}

bool has_header_name(const HeaderMap& headers, std::string_view name) {
    // Tells an empty header from an absent one, which header_value() cannot.
    return headers.count(lower(name)) > 0;
}

}  // namespace lro::test

#pragma once
// The server field of the sign-in page: which addresses may be signed in to.
#include <optional>
#include <string>
#include <string_view>

namespace lro {

// The field trimmed and without trailing "/"; DEFAULT_SERVER when that is empty; none when the address
// is refused: white space inside, a user or password part, no host, a scheme other than https, or http
// to any host but exactly "localhost" or "127.0.0.1". An accepted address keeps its typed case.
std::optional<std::string> sign_in_server(std::string_view field);

}  // namespace lro

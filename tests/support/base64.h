#pragma once
// Standard base64 for tus Upload-Metadata values.

#include <optional>
#include <string>
#include <string_view>

namespace lro::test {

std::string base64_encode(std::string_view data);
// Nullopt when the text is not valid padded or unpadded base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace lro::test

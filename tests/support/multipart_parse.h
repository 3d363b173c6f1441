#pragma once
// The fake service's own reading of a multipart/form-data body, so that the log can keep the body
// exactly as it arrived while routes still see its parts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_route.h"

namespace lro::test {

// The boundary of a "multipart/form-data; boundary=..." content type; none for any other type.
std::optional<std::string> multipart_boundary(std::string_view content_type);

// The parts of a whole body; none when it is not a well-formed multipart body with that boundary.
std::optional<std::vector<FormPart>> parse_multipart(std::string_view body, const std::string& boundary);

}  // namespace lro::test

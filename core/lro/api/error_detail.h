#pragma once
// The message of a refused answer, read from its body.

#include <string>

namespace lro {

// The message rule of a refused answer: the JSON "detail" string, else the first 200 characters.
std::string parse_error_detail(const std::string& body_text);

}  // namespace lro

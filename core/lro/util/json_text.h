#pragma once
// JSON strings written by hand where a file's exact bytes matter (the settings and queue files).
#include <string>
#include <string_view>

namespace lro {

// Appends s as a JSON string: \" \\ \b \f \n \r \t, other control characters as \u00xx, the rest as
// it stands (UTF-8).
void append_json_string(std::string& out, std::string_view s);

}  // namespace lro

#pragma once
// The watermark opacity as it is sent: clamped to 0..1 and rounded to hundredths.

#include <string>

namespace lro {

// The multipart field: rounded in 32-bit floating point, written in the shortest decimal form that reads
// back as the same value, without exponent or trailing ".0" ("0.35", "1", "0").
std::string opacity_field_text(float opacity);

// The JSON number: clamped in 32-bit, rounded in 64-bit floating point (0.35, 1.0).
double opacity_json_value(float opacity);

}  // namespace lro

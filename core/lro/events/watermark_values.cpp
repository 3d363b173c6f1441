#include "lro/events/watermark_values.h"

#include <charconv>
#include <cmath>

namespace lro {

namespace {

// NaN counts as 0: "not below 0" is false for it.
float clamped(float opacity) {
    if (!(opacity >= 0.0f)) return 0.0f;
    return opacity > 1.0f ? 1.0f : opacity;
}

}  // namespace

std::string opacity_field_text(float opacity) {
    // std::round rounds half away from zero.
    const float rounded = std::round(clamped(opacity) * 100.0f) / 100.0f;
    char buf[32];
    // Fixed notation with no precision: the shortest digits that read back as this float, whatever the
    // process locale.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed);
    if (ec != std::errc()) return "1";
    return std::string(buf, end);
}

double opacity_json_value(float opacity) {
    const double wide = static_cast<double>(clamped(opacity));
    return std::round(wide * 100.0) / 100.0;
}

}  // namespace lro

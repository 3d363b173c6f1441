// The open event's links and watermark settings as the share and images panels show and send them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "events/share_fields.h"

namespace lro::test {
namespace {

// Table-driven checks of the plain functions behind the share and images panels. One group turns a
// ManagedEvent into its two links, taking the service's own link first and building one from this
// base otherwise. The other turns a watermark record into slider and drop-down values, and those
// values back into settings. The tests call the functions directly, with no window or service, and
// fill in just the event fields that a case is about.
constexpr const char* kBase = "https://web.example";

TEST(ShareFields, LinksPreferTheServicesSecureLinksAndElseAreBuiltFromTheWebBase) {
    const struct {
        std::optional<std::string> event_url, share_url, code;
        const char* event_link;
        const char* short_link;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "https://web.example/event/run", ""},
        {"https://e.example/x", "https://s.example/y", "C1", "https://e.example/x", "https://s.example/y"},
        {"http://e.example/x", "http://s.example/y", "C1", "https://web.example/event/run",
         "https://web.example/c/C1"},
        {"https:/", "https:/", "", "https://web.example/event/run", ""},
        {"HTTPS://e.example/x", "ftp://s.example", std::nullopt, "https://web.example/event/run", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event_link);
        ManagedEvent e;
        e.slug = "run";
        e.event_url = c.event_url;
        e.share_url = c.share_url;
        e.event_code = c.code;
        EXPECT_EQ(build_event_url(e, kBase), c.event_link);
        EXPECT_EQ(build_short_url(e, kBase), c.short_link);
    }
}

// A built link names the event's own page: the slug and the code are one path segment each, and a slug
// or code that names nothing gives no link rather than one to the site above it.
TEST(ShareFields, BuiltLinksKeepTheSlugAndCodeInOneSegment) {
    const struct {
        const char* name;  // the slug, and the code
        const char* event_link;
        const char* short_link;
    } cases[] = {
        {"run", "https://web.example/event/run", "https://web.example/c/run"},
        {"../../account/delete", "https://web.example/event/..%2F..%2Faccount%2Fdelete",
         "https://web.example/c/..%2F..%2Faccount%2Fdelete"},
        {"x?y=1#z", "https://web.example/event/x%3Fy%3D1%23z", "https://web.example/c/x%3Fy%3D1%23z"},
        {"..", "", ""},
        {".", "", ""},
        {"...", "https://web.example/event/...", "https://web.example/c/..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManagedEvent e;
        // One text serves as slug and code, and no service link is set, so both results must be
        // built.
        e.slug = c.name;
        e.event_code = c.name;
        EXPECT_EQ(build_event_url(e, kBase), c.event_link);
        EXPECT_EQ(build_short_url(e, kBase), c.short_link);
    }
}

// Opacity becomes a rounded percent held to 0..100: 0.555 gives 55.5 and then 56, 1.7 gives 100,
// NaN gives 0. A missing opacity means 100. Position names match by exact case, so "Top-left"
// falls to index 0 while "top-left" is 3.
TEST(ShareFields, WatermarkRecordGivesTheSlidersPercentAndTheDropDownsIndex) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        bool has_watermark;
        std::optional<float> opacity;
        std::optional<std::string> position;
        int percent;
        int index;
    } cases[] = {
        {false, std::nullopt, std::nullopt, 100, 0},
        {true, std::nullopt, std::nullopt, 100, 0},
        {true, 0.555f, "center", 56, 4},
        {true, 1.7f, "top-left", 100, 3},
        {true, -0.2f, "Top-left", 0, 0},
        {true, nan, "bottom-left", 0, 1},
        {true, 0.0f, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        ManagedEvent e;
        // No record at all and a record with empty fields are separate cases that must read the
        // same.
        if (c.has_watermark) e.watermark = Watermark{std::nullopt, std::nullopt, c.opacity, c.position};
        EXPECT_EQ(watermark_opacity_percent(e), c.percent);
        EXPECT_EQ(watermark_position_index(e), c.index);
    }
}

// The way back: 150 percent is held to 1.0, and an index outside the list gives "bottom-right".
// Indices 3 and 4 give the same names that the test above reads as 3 and 4.
TEST(ShareFields, WatermarkSettingsKeepTheirRanges) {
    const struct {
        int percent, index;
        float opacity;
        const char* position;
    } cases[] = {
        {150, 7, 1.0f, "bottom-right"},
        {-5, -1, 0.0f, "bottom-right"},
        {37, 3, 0.37f, "top-left"},
        {100, 4, 1.0f, "center"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        const WatermarkSettings s = watermark_settings_of(c.percent, c.index);
        EXPECT_FLOAT_EQ(s.opacity, c.opacity);
        EXPECT_EQ(s.position, c.position);
    }
}

}  // namespace
}  // namespace lro::test

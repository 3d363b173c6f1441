// Percent-encoding and the pieces of an address that decide where the bearer token may go.

#include <gtest/gtest.h>

#include "lro/api/url.h"

using namespace lro;

TEST(PercentEncode, KeepsUnreservedAndEncodesEveryOtherByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"a b", "a%20b"}, {"\xC3\x84", "%C3%84"}, {"A-z_0.9~", "A-z_0.9~"}, {"&=?/+", "%26%3D%3F%2F%2B"},
        {"", ""},         {"../x", "..%2Fx"},  // a slug can never add a path segment
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(percent_encode(in), out) << in;
}

// "." and ".." are folded into the segment before them on the way, and an empty name leaves the parent:
// none of them may stand for a name. Every other name is exactly one segment.
TEST(PathSegment, NamesThatWouldLeaveTheirPlaceAreRefused) {
    for (const char* name : {"", ".", ".."}) {
        const auto segment = path_segment(name);
        ASSERT_FALSE(segment) << name;
        EXPECT_EQ(segment.error(), ApiError::unusable_name(name)) << name;
    }
    const std::pair<std::string, std::string> kept[] = {
        {"...", "..."},           {".x", ".x"},   {"a/b", "a%2Fb"}, {"?x", "%3Fx"}, {"../", "..%2F"},
        {"%2e%2e", "%252e%252e"}, {"run", "run"}, {" ..", "%20.."},
    };
    for (const auto& [name, encoded] : kept) {
        const auto segment = path_segment(name);
        ASSERT_TRUE(segment) << name;
        EXPECT_EQ(segment.value(), encoded) << name;
    }
}

TEST(UrlParts, SchemeAndHost) {
    EXPECT_EQ(url_scheme("HTTPS://Example.com/x"), "https");
    EXPECT_EQ(url_scheme("/api/v1"), "");
    EXPECT_EQ(url_host("https://user@Example.com:8443/x?y"), "example.com");
    EXPECT_EQ(url_host("http://[::1]:80/"), "::1");
    EXPECT_EQ(url_host("http://127.0.0.1"), "127.0.0.1");
}

TEST(UrlParts, LoopbackHosts) {
    for (const char* h : {"localhost", "127.0.0.1", "127.1.2.3", "::1"})
        EXPECT_TRUE(is_loopback_host(h)) << h;
    for (const char* h : {"example.com", "127.0.0.1.example.com", "10.0.0.1", "", "localhost.evil"})
        EXPECT_FALSE(is_loopback_host(h)) << h;
}

// Percent-encoding and the pieces of an address that decide where the bearer token may go.

#include <gtest/gtest.h>

#include "api/url.h"

using namespace lro;

TEST(PercentEncode, KeepsUnreservedAndEncodesEveryOtherByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"a b", "a%20b"}, {"\xC3\x84", "%C3%84"}, {"A-z_0.9~", "A-z_0.9~"}, {"&=?/+", "%26%3D%3F%2F%2B"},
        {"", ""},         {"../x", "..%2Fx"},  // a slug can never add a path segment
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(percent_encode(in), out) << in;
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

// Which server addresses the sign-in page accepts, and in which form they are used.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "settings/server_address.h"

namespace lro {
namespace {

// Outer white space goes first, then the trailing slashes: " /// " becomes "///" and then nothing.
// White space is Unicode's, so an ideographic space or a no-break space counts too.
TEST(SignInServer, EmptyFieldMeansTheDefaultServer) {
    for (const char* field : {"", "   ", "/", " /// ", "\u3000\u00a0", "\t//\n"}) {
        EXPECT_EQ(sign_in_server(field), std::optional<std::string>(DEFAULT_SERVER)) << '"' << field << '"';
    }
}

TEST(SignInServer, AcceptsHttpsAnywhereAndHttpOnLoopbackKeepingTypedCase) {
    struct Case {
        const char* field;
        const char* want;
    };
    const std::vector<Case> cases = {
        {"https://api.example.com", "https://api.example.com"},
        {"  https://api.example.com///  ", "https://api.example.com"},
        {"\u00a0https://a.example\u2003", "https://a.example"},
        {"HTTPS://Example.COM/", "HTTPS://Example.COM"},
        {"https://example.com:8443/base/", "https://example.com:8443/base"},
        {"https://[::1]:8443", "https://[::1]:8443"},
        {"https://example.com?x=1", "https://example.com?x=1"},
        {"http://localhost", "http://localhost"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://LOCALHOST:8080/x", "http://LOCALHOST:8080/x"},
        {"HTTP://LocalHost/api/", "HTTP://LocalHost/api"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign_in_server(c.field), std::optional<std::string>(c.want)) << '"' << c.field << '"';
    }
}

// A refusal is nullopt, which must stay distinct from the empty field's answer: a bad address is
// not quietly replaced by the default server.
TEST(SignInServer, RefusesAddressesThatCouldReachAnotherHost) {
    const std::vector<const char*> cases = {
        // No host.
        "https://",
        "https:///x",
        "https://:443",
        "http://",
        "http:///localhost",
        "https://[::1",
        // Not https, or http to anything but exactly localhost or 127.0.0.1.
        "ftp://example.com",
        "example.com",
        "https//example.com",
        "https:example.com",
        "httpx://localhost",
        "http://example.com",
        "http://localhost.evil.com",
        "http://127.0.0.1.nip.io",
        "http://127.0.0.2",
        "http://[::1]:8080",
        "http://evil.com/localhost",
        "http://localhost:",
        "http://localhost:abc",
        // A user or password part.
        "http://localhost:1@other.host",
        "http://localhost@evil.com",
        "https://user:pw@example.com",
        "https://@example.com",
        // White space inside.
        "https://exa mple.com",
        "https://example.com/a b",
        "https://example.com/\u00a0x",
        "https://example.com\tx",
        "https://example.com\u2028/",
        "http://local host",
        // Slashes and spaces that do not leave the field empty.
        "  /  /",
    };
    for (const char* field : cases) {
        // The quotes in the message make outer spaces in a failing field visible.
        EXPECT_EQ(sign_in_server(field), std::nullopt) << '"' << field << '"';
    }
}

}  // namespace
}  // namespace lro

/*
 * Runs append_json_string over a table of inputs and compares the appended bytes exactly: quotes,
 * backslashes and control bytes below 0x20 become escapes, and all other bytes pass through
 * unchanged.
 */
#include "lro/util/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace lro {
namespace {

struct Case {
    const char* name;
    std::string in;
    std::string out;
};

TEST(JsonText, WritesTheExactBytes) {
    const std::string plain(5000, 'a');
    // The explicit length of 3 in one row keeps its leading zero byte, at which a bare literal
    // would end.
    const Case cases[] = {
        {"empty", "", R"("")"},
        {"plain", "photo.jpg", R"("photo.jpg")"},
        {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
        {"only escapes", "\"\\\"", R"("\"\\\"")"},
        {"named controls", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"other controls", std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"control at both ends", "\x02mid\x7f\x1e", "\"\\u0002mid\x7f\\u001e\""},
        {"utf-8 as it stands", "Zoë/日本.jpg", "\"Zoë/日本.jpg\""},
        {"invalid utf-8 as it stands", "\xff\xc3(\x80", "\"\xff\xc3(\x80\""},
        {"long plain run", plain, '"' + plain + '"'},
        {"escape inside long runs", plain + "\n" + plain, '"' + plain + "\\n" + plain + '"'},
        {"slash is plain", "/a/b", R"("/a/b")"},
    };
    for (const auto& c : cases) {
        // The leading x would be lost if the function assigned instead.
        std::string out = "x";  // appends, keeping what is there
        append_json_string(out, c.in);
        EXPECT_EQ(out, "x" + c.out) << c.name;
    }
}

}  // namespace
}  // namespace lro

// Service errors: retryable statuses, display texts, the message rule of refused answers and the
// lossy UTF-8 conversion of their bodies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lro/api/error_detail.h"
#include "lro/util/api_error.h"
#include "lro/util/utf8.h"

namespace lro {
namespace {

// Each test pushes a table of inputs through one pure function and compares whole results, so no
// case depends on another or on any setup. The two halves meet in the message rule: utf8_lossy
// first makes a body valid UTF-8, then parse_error_detail takes its "detail" text or falls back to
// the start of the body, counted in characters. HttpError::from and display_api_error are checked
// separately, on messages that are already known.
const std::string kFffd = "\xEF\xBF\xBD";

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The depth equals levels and the innermost array is empty: nested_arrays(3) gives "[[[]]]".
std::string nested_arrays(int levels) {
    return repeat("[", levels) + repeat("]", levels);
}

// The cases sit on both sides of each border: 428 and 429, 499 and 500, 599 and 600. Both ends of
// the 5xx range count as retryable, and 429 is the one retryable status below it.
TEST(HttpErrorTest, RetryableOnlyFor429And5xx) {
    const struct {
        std::uint16_t status;
        bool retryable;
    } cases[] = {
        {429, true},  {500, true},  {503, true},  {599, true},  {428, false},
        {499, false}, {600, false}, {404, false}, {401, false}, {200, false},
    };
    for (const auto& c : cases) {
        const HttpError e = HttpError::from("m", c.status);
        EXPECT_EQ(e.retryable, c.retryable) << c.status;
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.message, "m");
    }
}

// Network errors get a prefix, while the text of an HTTP error is its message alone. The status is
// not added even when the message is empty, so a 500 without a message displays as nothing.
TEST(ApiErrorTest, DisplayTextOfEveryVariant) {
    const struct {
        ApiError error;
        std::string text;
    } cases[] = {
        {ApiError::network("error decoding response body"), "network problem: error decoding response body"},
        {ApiError::http(HttpError::from("Event not found", 404)), "Event not found"},
        {ApiError::http(HttpError::from("", 500)), ""},
        {ApiError::signed_out(), "signed out, please sign in again"},
        {ApiError::local("file changed while uploading"), "file changed while uploading"},
        {ApiError::paused(), "paused"},
        {ApiError::cancelled(), "cancelled"},
        {ApiError::unusable_name(".."),
         "the service's name \"..\" cannot be part of a web address, so nothing was sent"},
    };
    for (const auto& c : cases) EXPECT_EQ(display_api_error(c.error), c.text);
}

struct DetailCase {
    const char* what;
    std::string body;
    std::string message;
};

// The detail is taken when the whole body is one JSON object whose last "detail" at the top level
// is a string. Otherwise the expected message is the body itself, byte for byte, outer white space
// included. Form feed and a byte order mark are not JSON white space, so either one turns the body
// into raw text.
TEST(ParseErrorDetailTest, TakesTopLevelDetailStringElseRawBody) {
    const std::string list_body = R"({"detail":[{"loc":["body","name"],"msg":"field required"}]})";
    const std::vector<DetailCase> cases = {
        {"detail string", R"({"detail":"Event not found"})", "Event not found"},
        {"surrounding whitespace", " \n{\"detail\": \"x\"}\t\r\n ", "x"},
        {"escapes are undone", R"({"detail":"a\"b\\c\u00e9\n"})", "a\"b\\c\xC3\xA9\n"},
        {"other keys around", R"({"code":7,"detail":"busy","extra":{"detail":"inner"}})", "busy"},
        {"last of two strings wins", R"({"detail":"first","detail":"second"})", "second"},
        {"last is not a string", R"({"detail":"first","detail":5})", R"({"detail":"first","detail":5})"},
        {"detail is a list", list_body, list_body},
        {"detail is null", R"({"detail":null})", R"({"detail":null})"},
        {"detail is a number", R"({"detail":404})", R"({"detail":404})"},
        {"detail is an object", R"({"detail":{"msg":"x"}})", R"({"detail":{"msg":"x"}})"},
        {"only nested detail", R"({"error":{"detail":"x"}})", R"({"error":{"detail":"x"}})"},
        {"not an object", R"(["detail","x"])", R"(["detail","x"])"},
        {"a bare string", R"("detail")", R"("detail")"},
        {"trailing text", R"({"detail":"x"} trailing)", R"({"detail":"x"} trailing)"},
        {"trailing form feed", "{\"detail\":\"x\"}\f", "{\"detail\":\"x\"}\f"},
        {"two values", R"({"detail":"x"}{})", R"({"detail":"x"}{})"},
        {"byte order mark", "\xEF\xBB\xBF{\"detail\":\"x\"}", "\xEF\xBB\xBF{\"detail\":\"x\"}"},
        {"empty body", "", ""},
        {"not trimmed", "  Bad Gateway \n", "  Bad Gateway \n"},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_error_detail(c.body), c.message) << c.what;
}

TEST(ParseErrorDetailTest, NestingDeeperThan128LevelsIsNotJson) {
    // The object is level 1, so 127 more levels reach the limit exactly.
    const std::string at_limit = R"({"detail":"x","n":)" + nested_arrays(127) + "}";
    EXPECT_EQ(parse_error_detail(at_limit), "x");

    // Here the object plus 128 arrays makes 129 levels, one too many. The body has 18 + 256 + 1 =
    // 275 ASCII characters, so the fallback visibly cuts it, and substr, which counts bytes, gives
    // the same 200 characters.
    const std::string too_deep = R"({"detail":"x","n":)" + nested_arrays(128) + "}";
    EXPECT_EQ(parse_error_detail(too_deep), too_deep.substr(0, 200));
}

TEST(ParseErrorDetailTest, FallbackIsFirst200CharactersNotBytes) {
    const std::string html = "<html>" + repeat("a", 4994);
    EXPECT_EQ(parse_error_detail(html), html.substr(0, 200));

    const std::string short_body = repeat("b", 150);
    EXPECT_EQ(parse_error_detail(short_body), short_body);

    // Two-byte and four-byte characters each count once.
    EXPECT_EQ(parse_error_detail(repeat("\xC3\xA9", 300)), repeat("\xC3\xA9", 200));
    // 201 characters of four bytes are 804 bytes; dropping one character leaves 800. A cut at 200
    // bytes would keep just 50 of them.
    EXPECT_EQ(parse_error_detail(repeat("\xF0\x9F\x93\xB7", 201)), repeat("\xF0\x9F\x93\xB7", 200));
    EXPECT_EQ(parse_error_detail(repeat("x", 200)), repeat("x", 200));
}

TEST(ParseErrorDetailTest, ReplacementCharactersOfInvalidBodyCountAsOne) {
    // The 250 bad bytes become 250 replacement characters of three bytes each. The cut keeps 200
    // of them, 600 bytes, and splits none.
    const std::string body = utf8_lossy(repeat("\xFF", 250));
    EXPECT_EQ(parse_error_detail(body), repeat(kFffd, 200));
}

// A subpart is the longest run of bytes that could still begin a valid character. E2 82 lacks its
// last byte and is replaced once, but E0 80 AF gives three replacements: after E0 the next byte
// must be A0 to BF, so E0 ends alone and the other two are stray.
TEST(Utf8LossyTest, ReplacesEachMaximalInvalidSubpartOnce) {
    const struct {
        const char* what;
        // Inputs holding a zero byte need the constructor with a length, because a plain literal
        // would end at that byte.
        std::string in;
        std::string out;
    } cases[] = {
        {"ascii", "plain text", "plain text"},
        {"valid multibyte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xB7", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xB7"},
        {"embedded nul", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"stray continuation bytes", "\x80\xBF", kFffd + kFffd},
        {"invalid lead bytes", "\xC0\xC1\xF5\xFF", repeat(kFffd, 4)},
        {"overlong two-byte slash", "\xC0\xAF", kFffd + kFffd},
        {"overlong three-byte", "\xE0\x80\xAF", repeat(kFffd, 3)},
        {"surrogate", "\xED\xA0\x80", repeat(kFffd, 3)},
        {"above U+10FFFF", "\xF4\x90\x80\x80", repeat(kFffd, 4)},
        {"truncated at end", "a\xE2\x82", "a" + kFffd},
        {"truncated four-byte before ascii",
         "\xF0\x9F\x93"
         "A",
         kFffd + "A"},
        {"truncated before new lead", "\xE2\x82\xC3\xA9", kFffd + "\xC3\xA9"},
        // The example of the Unicode standard for maximal subparts.
        {"unicode example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + kFffd + kFffd + kFffd + "b" + kFffd + "c" + kFffd + kFffd + "d"},
    };
    // In the table, "A" stands in a literal of its own because a hex escape takes every hex digit
    // that follows; "\x93A" would be read as one escape.
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace lro

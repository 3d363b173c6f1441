// Strict JSON reading: whole-text parsing, duplicate keys, depth, the record reader and the typed
// getters that tell integers from other numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "lro/api/strict_json.h"

namespace lro::json_in {
namespace {

using nlohmann::json;

// Checks the strict JSON reader from the raw text up. parse_strict and parse_json turn a text into
// one json value or throw DecodeError, RecordReader finds named fields in that value, the as_
// getters check the type of a single value, and decode_body runs parsing and decoding together and
// gives nullopt on failure. The getter tests take their input from parse_strict, so they also
// depend on how the parser classes each number. The tests share no state and can run in any order.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Gives the message of the DecodeError that f throws. The fixed text returned when nothing is
// thrown makes a comparison with an expected message fail readably, and an exception of another
// type passes through and fails the test.
std::string decode_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const DecodeError& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(ParseStrictTest, AcceptsOneValueWithJsonWhitespaceAround) {
    const char* accepted[] = {
        R"({"a":1})",
        " \t\r\n{\"a\":1} \t\r\n",
        R"([{"a":1},{"a":2}])",  // the same key in sibling objects is no duplicate
        R"({"a":{"a":{"a":1}}})",
        R"("text")",
        "0",
    };
    for (const char* text : accepted) EXPECT_NO_THROW(parse_strict(text)) << text;
}

TEST(ParseStrictTest, RejectsAnythingButOneJsonValue) {
    // Form feed and vertical tab count as space in C's isspace but not in JSON, so they are
    // refused even at the end. 1e400 is well formed but too large for a double.
    const char* rejected[] = {
        "",
        "   ",
        R"({"a":1} x)",
        R"({"a":1}{"a":1})",
        "1 2",
        "{\"a\":1}\f",
        "{\"a\":1}\v",
        "\xEF\xBB\xBF{\"a\":1}",  // byte order mark
        R"({"a":1,})",
        R"({'a':1})",
        R"({"a":01})",
        R"({"a":1e400})",
        "{\"a\":\"\xFF\"}",   // invalid UTF-8 in a string
        R"({"a":"\ud800"})",  // lone surrogate
        "[1] // comment",
    };
    // The type matters as well as the throw: an exception unrelated to DecodeError, such as one of
    // the JSON library's own, would fail this check.
    for (const char* text : rejected) EXPECT_THROW(parse_strict(text), DecodeError) << text;
}

TEST(ParseStrictTest, KeyGivenTwiceIsAnErrorAtAnyLevel) {
    EXPECT_EQ(decode_error_of([] { parse_strict(R"({"id":"a","id":"b"})"); }), "duplicate field `id`");
    // The message names just the repeated key, not the path to it: the error in `user` reads `x`.
    EXPECT_EQ(decode_error_of([] { parse_strict(R"({"user":{"x":null,"x":null}})"); }),
              "duplicate field `x`");
    // The two `a` keys are not neighbours and sit inside an array element, so comparing each key
    // with the one before it would not be enough.
    EXPECT_THROW(parse_strict(R"([{"a":1,"b":2,"a":1}])"), DecodeError);
}

TEST(ParseStrictTest, NestingUpTo128LevelsOnly) {
    // Arrays and objects count alike towards the limit, and 128 is still allowed. A scalar adds no
    // level, which is why the 1 inside 128 objects passes below.
    EXPECT_NO_THROW(parse_strict(repeat("[", 128) + repeat("]", 128)));
    EXPECT_THROW(parse_strict(repeat("[", 129) + repeat("]", 129)), DecodeError);
    EXPECT_NO_THROW(parse_strict(repeat(R"({"a":)", 128) + "1" + repeat("}", 128)));
    EXPECT_THROW(parse_strict(repeat(R"({"a":)", 129) + "1" + repeat("}", 129)), DecodeError);
    // Far too deep is refused without building it.
    EXPECT_THROW(parse_strict(repeat("[", 100000)), DecodeError);
}

TEST(ParseStrictTest, KeepsValuesAndStructure) {
    const json v = parse_strict(R"({"s":"a\u00e9","n":[1,-2,2.5,null,true],"o":{}})");
    EXPECT_EQ(v["s"], "a\xC3\xA9");
    // The library's == compares numbers by value, so this would not notice 1 turning into 1.0. The
    // typed getter tests below cover that difference.
    EXPECT_EQ(v["n"], json::parse("[1,-2,2.5,null,true]"));
    EXPECT_TRUE(v["o"].is_object());
}

// Looser rules for texts that are not the service's records: where a key may come twice, how deep the
// text may nest, and which top-level fields are kept (the rest is checked, then dropped).
TEST(ParseJsonTest, RulesSayWhichDuplicatesDepthsAndFieldsPass) {
    using D = JsonRules::Duplicates;
    static constexpr std::string_view kDetail[] = {"detail"};
    // A depth of 0 means no limit: the case with 1000 arrays inside an object, 1001 levels, is
    // kept whole under these rules.
    const JsonRules top_only{D::ErrorAtTopLevel, 0};
    const JsonRules last_wins{D::LastWins};
    // The third member lists the top-level fields to keep. Where it is left out, as in the two
    // rules above, every field stays.
    const JsonRules detail_only{D::LastWins, 128, kDetail};
    const JsonRules detail_once{D::ErrorAtTopLevel, 128, kDetail};
    struct Case {
        const char* what;
        std::string text;
        JsonRules rules;
        std::string kept;  // the value kept, compact; empty when the text is refused
    };
    // Dropping a value does not excuse it from the rules. In the case of dropped levels, the
    // object is level 1 and the 128 arrays reach level 129, one too many, although `a` would not
    // be kept. In the same way a dropped `x` given twice is still a duplicate, and 01 inside a
    // dropped object is still a syntax error. A kept field that is an object or array keeps its
    // kind but loses its content.
    const std::vector<Case> cases = {
        {"nested duplicate, top level only", R"({"a":{"x":1,"x":2}})", top_only, R"({"a":{"x":2}})"},
        {"top-level duplicate, top level only", R"({"a":1,"a":2})", top_only, ""},
        {"any duplicate, last wins", R"({"a":1,"b":{"x":1,"x":[2]},"a":3})", last_wins,
         R"({"a":3,"b":{"x":[2]}})"},
        {"no depth limit", R"({"a":)" + repeat("[", 1000) + repeat("]", 1000) + "}", top_only,
         R"({"a":)" + repeat("[", 1000) + repeat("]", 1000) + "}"},
        {"depth limit counts dropped levels", R"({"a":)" + repeat("[", 128) + repeat("]", 128) + "}",
         detail_only, ""},
        {"only named fields, containers empty", R"({"x":{"detail":1},"detail":{"a":[1]},"y":[1,2]})",
         detail_only, R"({"detail":{}})"},
        {"last of a named field", R"({"detail":"a","detail":"b"})", detail_only, R"({"detail":"b"})"},
        {"top-level array kept empty", R"([{"detail":"a"}])", detail_only, "[]"},
        {"dropped field given twice", R"({"x":1,"detail":"a","x":2})", detail_once, ""},
        {"dropped values still checked", R"({"x":{"a":01}})", detail_only, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays empty when parse_json throws, which is how a refused case is written in the table.
        // A dumped value has at least one character, so a kept value cannot be mistaken for a
        // refusal.
        std::string kept;
        try {
            kept = parse_json(c.text, c.rules).dump();
        } catch (const DecodeError&) {
        }
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(RecordReaderTest, ObjectFormFindsFieldsAndSkipsUnknownKeys) {
    const json v = parse_strict(R"({"b":2,"junk":{"deep":[1,{"x":null}]},"a":"one","c":null})");
    // The names listed here are the ones the reader knows. `junk` is in the text but not in the
    // list, so find gives nullptr for it, just as for the listed but absent `d`.
    RecordReader r(v, {"a", "b", "c", "d"});
    EXPECT_EQ(r.req_string("a"), "one");
    EXPECT_EQ(r.req_i64("b"), 2);
    // A null value and a missing field differ for find: `c` gives a pointer to a null, `d` gives
    // nullptr. ASSERT stops the test before the next line would dereference a null pointer.
    ASSERT_NE(r.find("c"), nullptr);
    EXPECT_TRUE(r.find("c")->is_null());
    EXPECT_EQ(r.find("d"), nullptr);
    EXPECT_EQ(r.find("junk"), nullptr);
    EXPECT_EQ(decode_error_of([&] { r.require("d"); }), "missing field `d`");
}

TEST(RecordReaderTest, ArrayFormMapsElementsToFieldsInOrder) {
    const json v = parse_strict(R"(["one",2,null])");
    // Position decides the field: "one" goes to `a`, 2 to `b` and null to `c`. The array may be
    // shorter than the list of names; `d` then counts as missing.
    RecordReader r(v, {"a", "b", "c", "d"});
    EXPECT_EQ(r.req_string("a"), "one");
    EXPECT_EQ(r.req_u64("b"), 2u);
    EXPECT_EQ(r.opt_string("c"), std::nullopt);
    EXPECT_EQ(decode_error_of([&] { r.require("d"); }), "missing field `d`");
}

TEST(RecordReaderTest, RejectsNonRecordsAndTooLongArrays) {
    // The first entry has five elements for four names. A surplus element is an error here, unlike
    // an unknown key in the object form.
    const char* rejected[] = {R"(["one",2,null,4,5])", R"("one")", "1", "null", "true"};
    for (const char* text : rejected) {
        // Parsed outside EXPECT_THROW, so a DecodeError from the parser cannot pass for one from
        // the reader.
        const json v = parse_strict(text);
        EXPECT_THROW(RecordReader(v, {"a", "b", "c", "d"}), DecodeError) << text;
    }
}

TEST(RecordReaderTest, OptionalGettersTreatMissingAndNullAsNoneButCheckPresentTypes) {
    const json v =
        parse_strict(R"({"s_null":null,"i_null":null,"n_null":null,"s_bad":1,"i_bad":"1","n_bad":"1.5"})");
    // `s`, `i` and `n` are not in the text, which covers missing fields beside null ones. A
    // present value of the wrong type throws instead of counting as none, and a string such as "1"
    // is not converted to a number.
    RecordReader r(v, {"s", "s_null", "s_bad", "i", "i_null", "i_bad", "n", "n_null", "n_bad"});
    EXPECT_EQ(r.opt_string("s"), std::nullopt);
    EXPECT_EQ(r.opt_string("s_null"), std::nullopt);
    EXPECT_THROW(r.opt_string("s_bad"), DecodeError);
    EXPECT_EQ(r.opt_i64("i"), std::nullopt);
    EXPECT_EQ(r.opt_i64("i_null"), std::nullopt);
    EXPECT_THROW(r.opt_i64("i_bad"), DecodeError);
    EXPECT_EQ(r.opt_number("n"), std::nullopt);
    EXPECT_EQ(r.opt_number("n_null"), std::nullopt);
    EXPECT_THROW(r.opt_number("n_bad"), DecodeError);
}

TEST(RecordReaderTest, RequiredGettersRefuseNull) {
    const json v = parse_strict(R"({"a":null})");
    // The key is present, so the required getters must refuse the null itself, where the optional
    // ones would give none.
    RecordReader r(v, {"a"});
    EXPECT_THROW(r.req_string("a"), DecodeError);
    EXPECT_THROW(r.req_bool("a"), DecodeError);
    EXPECT_THROW(r.req_i64("a"), DecodeError);
    EXPECT_THROW(r.req_u64("a"), DecodeError);
}

// Each text is parsed strictly, so the integer/float distinction is the one the parser makes.
TEST(TypedGettersTest, SignedIntegersHaveNoFractionOrExponentAndFitIn64Bits) {
    const struct {
        const char* text;
        std::int64_t value;
    } accepted[] = {
        {"0", 0},
        {"-5", -5},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : accepted) EXPECT_EQ(as_i64(parse_strict(c.text), "x"), c.value) << c.text;

    // The first two lie one beyond each end of the range. 2.0 and 1e2 have whole values but are
    // written as floating-point numbers, and the spelling decides. -0 is refused although 0 is
    // accepted.
    const char* rejected[] = {"9223372036854775808",
                              "-9223372036854775809",
                              "2.0",
                              "12.5",
                              "1e2",
                              "-0",
                              "\"1\"",
                              "true",
                              "null",
                              "[1]"};
    for (const char* text : rejected) EXPECT_THROW(as_i64(parse_strict(text), "x"), DecodeError) << text;
}

TEST(TypedGettersTest, UnsignedIntegersRangeFromZeroTo2Pow64Minus1) {
    EXPECT_EQ(as_u64(parse_strict("0"), "x"), 0u);
    EXPECT_EQ(as_u64(parse_strict("18446744073709551615"), "x"), std::numeric_limits<std::uint64_t>::max());

    // 18446744073709551616 is one more than the largest value accepted above. As with as_i64, -0
    // and whole values written with a fraction or exponent are refused.
    const char* rejected[] = {"-1", "-0", "18446744073709551616", "2.0", "1.5", "1e3", "\"7\"", "null"};
    for (const char* text : rejected) EXPECT_THROW(as_u64(parse_strict(text), "x"), DecodeError) << text;
}

TEST(TypedGettersTest, NumbersStringsAndBooleansCheckTheirType) {
    // as_number takes integers as well as fractions and exponents, so 1e2, which as_i64 refuses,
    // gives 100 here.
    EXPECT_EQ(as_number(parse_strict("12"), "x"), 12.0);
    EXPECT_EQ(as_number(parse_strict("12.5"), "x"), 12.5);
    EXPECT_EQ(as_number(parse_strict("-3"), "x"), -3.0);
    EXPECT_EQ(as_number(parse_strict("1e2"), "x"), 100.0);
    // A double cannot hold 2^64 - 1 exactly. The conversion and the literal both round to 2^64, so
    // they compare equal.
    EXPECT_EQ(as_number(parse_strict("18446744073709551615"), "x"), 18446744073709551615.0);
    EXPECT_THROW(as_number(parse_strict("\"12\""), "x"), DecodeError);

    EXPECT_EQ(as_string(parse_strict("\"s\""), "x"), "s");
    EXPECT_THROW(as_string(parse_strict("1"), "x"), DecodeError);
    EXPECT_THROW(as_string(parse_strict("null"), "x"), DecodeError);

    EXPECT_TRUE(as_bool(parse_strict("true"), "x"));
    EXPECT_THROW(as_bool(parse_strict("1"), "x"), DecodeError);
    EXPECT_THROW(as_bool(parse_strict("\"true\""), "x"), DecodeError);
}

TEST(DecodeBodyTest, GivesNoneForBodiesThatAreNotTheRecord) {
    // Throws DecodeError when `a` is missing or is not a string; decode_body has to turn that into
    // nullopt just like an error from parsing.
    auto decode = [](const json& v) { return RecordReader(v, {"a"}).req_string("a"); };
    EXPECT_EQ(decode_body(R"({"a":"x"})", decode), std::optional<std::string>("x"));
    // This body, the empty one and the one with trailing text fail while parsing, before decode
    // could run. The body with only `b` parses and fails inside decode.
    EXPECT_EQ(decode_body(R"({"a":"x","a":"y"})", decode), std::nullopt);
    EXPECT_EQ(decode_body(R"({"b":"x"})", decode), std::nullopt);
    EXPECT_EQ(decode_body("", decode), std::nullopt);
    EXPECT_EQ(decode_body(R"({"a":"x"} .)", decode), std::nullopt);
}

}  // namespace
}  // namespace lro::json_in

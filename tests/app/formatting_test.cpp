// Numbers as the window shows them, and the speed-limit field's parser.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "text/formatting.h"

namespace lro {
namespace {

// Fixed tables of inputs and exact texts for the number formatters, the speed-limit parser and the
// white-space helpers. The formatters and the parser are also checked against each other, since a
// limit that is shown must read back as the same value. The last test repeats a few cases under a
// process locale with a decimal comma, because the texts must depend on the language argument or a
// fixed format and not on the C library's locale.
TEST(FormatCount, GroupsThousandsByLanguage) {
    struct Case {
        std::int64_t n;
        Language lang;
        const char* want;
    };
    // The sign is no digit, so -999 gets no separator. The smallest 64-bit value is the hard one:
    // its magnitude is one more than the largest positive value, so simply negating it would
    // overflow.
    const std::vector<Case> cases = {
        {0, kEnglish, "0"},
        {999, kEnglish, "999"},
        {1000, kEnglish, "1,000"},
        {12345, kEnglish, "12,345"},
        {12345, kVietnamese, "12.345"},
        {100000, kEnglish, "100,000"},
        {1234567, kVietnamese, "1.234.567"},
        {-999, kEnglish, "-999"},
        {-1234567, kEnglish, "-1,234,567"},
        {-12345, kVietnamese, "-12.345"},
        {std::numeric_limits<std::int64_t>::max(), kEnglish, "9,223,372,036,854,775,807"},
        {std::numeric_limits<std::int64_t>::min(), kEnglish, "-9,223,372,036,854,775,808"},
        {1000, 7, "1.000"},  // any flag but English groups with "."
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_count(c.n, c.lang), c.want) << c.n << " lang " << int(c.lang);
    }
}

TEST(FormatSize, StepsOf1024RoundedTiesToEven) {
    struct Case {
        std::uint64_t bytes;
        const char* want;
    };
    // The unit is chosen from the exact byte count before rounding, so 1048575 stays "1024 KB" and
    // does not become "1.0 MB". KB shows no decimals, MB one and GB two, and GB is the largest
    // unit. The ties are exact in binary: 1310720 / 1048576 is 1.25 and goes to the even 1.2,
    // while 1835008 gives 1.75 and goes to 1.8.
    const std::vector<Case> cases = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "2 KB"},  // 1.5 rounds to even
        {2560, "2 KB"},  // 2.5 rounds to even
        {3584, "4 KB"},  // 3.5 rounds to even
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {5242880, "5.0 MB"},
        {1310720, "1.2 MB"},  // 1.25
        {1835008, "1.8 MB"},  // 1.75
        {1073741823, "1024.0 MB"},
        {1073741824, "1.00 GB"},
        {3221225472, "3.00 GB"},
        {2281701376, "2.12 GB"},  // 2.125
        {2550136832, "2.38 GB"},  // 2.375
        {std::numeric_limits<std::uint64_t>::max(), "17179869184.00 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_size(c.bytes), c.want) << c.bytes;
}

TEST(FormatTimeLeft, RoundsHalfAwayAndPicksUnits) {
    struct Case {
        double seconds;
        const char* want;
    };
    // Seconds are rounded before they are split into units: 3599.5 becomes 3600 and shows "1h 0m",
    // not "59m 60s". From one hour on the seconds are dropped, so 3661 is "1h 1m", and hours do
    // not turn into days. Zero, negative and non-finite values give a dash, but 0.4 is a real wait
    // and shows "0s".
    const std::vector<Case> cases = {
        {std::nan(""), "\u2013"},
        {std::numeric_limits<double>::infinity(), "\u2013"},
        {-std::numeric_limits<double>::infinity(), "\u2013"},
        {0.0, "\u2013"},
        {-5.0, "\u2013"},
        {0.4, "0s"},
        {0.5, "1s"},
        {59.4, "59s"},
        {59.5, "1m 0s"},
        {60.0, "1m 0s"},
        {61.0, "1m 1s"},
        {3599.4, "59m 59s"},
        {3599.5, "1h 0m"},
        {3600.0, "1h 0m"},
        {3661.0, "1h 1m"},
        {90000.0, "25h 0m"},
        // Beyond 64 bits the count saturates instead of wrapping.
        {1e300, "5124095576030431h 0m"},
    };
    // The last case saturates at 18446744073709551615 seconds; divided by 3600 that is
    // 5124095576030431 hours with 15 seconds left over, hence "0m".
    for (const auto& c : cases) EXPECT_EQ(format_time_left(c.seconds), c.want) << c.seconds;
}

TEST(FormatLimitMbps, ThreeDecimalsWithoutTrailingZeros) {
    struct Case {
        std::uint64_t kbps;
        const char* want;
    };
    // 1000 kbps make 1 Mbps, so three decimals show any whole kbps value exactly: 1234567 is
    // "1234.567".
    const std::vector<Case> cases = {
        {0, "0"},      {1, "0.001"},  {10, "0.01"},    {1000, "1"},           {1500, "1.5"},
        {2500, "2.5"}, {10000, "10"}, {100000, "100"}, {1234567, "1234.567"}, {10000000, "10000"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_limit_mbps(c.kbps), c.want) << c.kbps;
}

TEST(ParseLimitMbps, AcceptsDecimalNotationUpTo10000) {
    struct Case {
        const char* typed;
        std::uint64_t kbps;
    };
    // Input is in Mbps and the result in whole kbps, with halves rounded up: "0.0005" is 0.5 kbps
    // and gives 1, "0.0004" gives 0. A comma counts as the decimal point. A blank field is a valid
    // 0, not an error.
    const std::vector<Case> cases = {
        {"", 0},
        {"   ", 0},
        {"\u00a0\u3000", 0},
        {"2,5", 2500},
        {"2.5", 2500},
        {" 10 ", 10000},
        {"\t7\n", 7000},
        {"\u20033\u00a0", 3000},  // em space, "3", no-break space
        {"10000", 10000000},
        {"1e3", 1000000},
        {"1E-3", 1},
        {"1e+2", 100000},
        {"0.0004", 0},
        {"0.0005", 1},
        {"0,001", 1},
        {"-0", 0},
        {"-0.0", 0},
        {"+1", 1000},
        {".5", 500},
        {"5.", 5000},
        {"00012", 12000},
        {"1e-400", 0},  // too small for a double: zero
    };
    for (const auto& c : cases) {
        // Wrapped in an optional so that a refused text cannot pass for a limit of 0.
        EXPECT_EQ(parse_limit_mbps(c.typed), std::optional<std::uint64_t>(c.kbps)) << '"' << c.typed << '"';
    }
}

TEST(ParseLimitMbps, RejectsWhatIsNotANumberFrom0To10000) {
    // The range is checked on the typed value, before rounding: "10000.0001" and "-0.0001" would
    // round to the allowed 10000000 and 0, yet are refused. Words such as "inf" and "nan" and
    // hexadecimal are refused although strtod would take them. A comma is not a thousands
    // separator, so "1,234.5" fails.
    const std::vector<const char*> cases = {
        "1e5",     "10000.0001", "abc",
        "1.2.3",   "1,234.5",    "-1",
        "-0.0001", "inf",        "-inf",
        "NaN",     "nan",        "infinity",
        ".",       "e5",         "1e",
        "1e+",     "+-1",        "--1",
        "1 000",   "0x10",       "1e400",
        "1_000",   "5 kbps",     "1..",
        ",",       "1e5.0",      "\u0661" /* Arabic-Indic one */,
    };
    for (const char* typed : cases) {
        EXPECT_EQ(parse_limit_mbps(typed), std::nullopt) << '"' << typed << '"';
    }
}

// Guards the settings field: showing a limit and saving it unchanged must not alter it. The values
// include both ends of the range and 9999999, just below the top.
TEST(ParseLimitMbps, ReadsBackEveryShownLimit) {
    for (std::uint64_t kbps :
         {0ull, 1ull, 999ull, 1500ull, 2500ull, 10000ull, 1234567ull, 9999999ull, 10000000ull}) {
        EXPECT_EQ(parse_limit_mbps(format_limit_mbps(kbps)), std::optional<std::uint64_t>(kbps)) << kbps;
    }
}

TEST(TrimUnicodeSpace, RemovesWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string text;
        std::string want;
    };
    // The trim works on whole UTF-8 sequences, not bytes. U+00A0 is encoded as C2 A0, so a lone A0
    // byte stays, as does E2 80, the start of a longer space character. Treating bytes singly
    // could cut a valid character in half.
    const std::vector<Case> cases = {
        {"", ""},
        {" \t\r\n", ""},
        {"  a b  ", "a b"},
        {"\u00a0x\u3000", "x"},
        {"\u0085x\u2029\u202f", "x"},
        {"\u1680\u2000\u200ax\u205f", "x"},
        {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is not white space
        {"x\xff ", "x\xff"},                 // a stray byte ends the trim but is kept
        {"\xff x", "\xff x"},
        {" \xe2\x80", "\xe2\x80"},  // a cut-off sequence is not white space
        {"\xa0x", "\xa0x"},         // a lone continuation byte is not U+00A0
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_space(c.text), c.want) << '"' << c.text << '"';
}

TEST(IsUnicodeSpace, ExactlyTheWhiteSpaceCodePoints) {
    std::vector<char32_t> spaces = {0x09, 0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                    0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t c = 0x2000; c <= 0x200A; ++c) spaces.push_back(c);
    // The cast makes the code point print as a number; C++20 deletes the stream operator for
    // char32_t.
    for (char32_t c : spaces) EXPECT_TRUE(is_unicode_space(c)) << std::hex << int(c);

    // Mostly the direct neighbours of the spaces above, such as 0x84 and 0x86 around 0x85, so a
    // range that is one too wide is caught. The zero-width characters U+200B, U+2060 and U+FEFF
    // are not white space either.
    const std::vector<char32_t> others = {0x00,   0x08,   0x0E,   0x1F,   0x21,   0x41,   0x84,    0x86,
                                          0x9F,   0xA1,   0x180E, 0x1FFF, 0x200B, 0x2027, 0x202A,  0x202E,
                                          0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0x10FFFF};
    for (char32_t c : others) EXPECT_FALSE(is_unicode_space(c)) << std::hex << int(c);
}

// Restores the process locale a test changed.
class ScopedLocale {
  public:
    // A null name only asks for the current locale. The answer is copied because a later setlocale
    // call may overwrite the returned text.
    ScopedLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {}
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }

  private:
    std::string saved_;
};

TEST(NumberTexts, IgnoreACommaDecimalLocale) {
    // Created before the search changes anything, so the locale is also restored when the test
    // fails or skips early.
    ScopedLocale restore;
    bool found = false;
    for (const char* name :
         {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "vi_VN.UTF-8", "ru_RU.UTF-8"}) {
        // A name that is not installed returns null and changes nothing. The first one that does
        // use a comma stays set for the checks below.
        if (std::setlocale(LC_ALL, name) != nullptr && *std::localeconv()->decimal_point == ',') {
            found = true;
            break;
        }
    }
    if (!found) {
        // Where this is set to 1, a missing locale is a failure and not a skip, so a machine meant
        // to run the check cannot silently drop it.
        const char* required = std::getenv("LRO_REQUIRE_COMMA_LOCALE");
        if (required && std::string(required) == "1") {
            FAIL() << "no locale with a decimal comma is installed (scripts/test.sh generates de_DE.UTF-8)";
        }
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }

    // A locale-dependent printf would write "5,0 MB" here.
    EXPECT_EQ(format_size(5242880), "5.0 MB");
    EXPECT_EQ(format_size(3221225472), "3.00 GB");
    EXPECT_EQ(format_limit_mbps(2500), "2.5");
    EXPECT_EQ(format_count(12345, kEnglish), "12,345");
    // Under this locale strtod would stop at the point and read just 2.
    EXPECT_EQ(parse_limit_mbps("2.5"), std::optional<std::uint64_t>(2500));
    EXPECT_EQ(parse_limit_mbps("1.2.3"), std::nullopt);
}

}  // namespace
}  // namespace lro

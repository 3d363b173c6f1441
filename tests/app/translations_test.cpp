// The translation table, its lookup and its formatter.
#include "text/translations.h"
#include <gtest/gtest.h>
#include <QByteArray>
#include <QString>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include "config/app_config.h"

namespace lro {
namespace {

// English, Vietnamese and two values that are neither constant; the lookup tests run through this
// list, so 7 and 255 have to behave like kVietnamese.
const std::vector<Language> kFlags = {kEnglish, kVietnamese, 7, 255};

// The "{n}" placeholders of a text, as a set.
std::set<std::string> placeholders(std::string_view text) {
    // Digits between braces are needed: "{0}" and "{10}" match, "{}" and "{name}" do not. Static,
    // so the pattern is compiled once rather than at each call.
    static const std::regex placeholder(R"(\{[0-9]+\})");
    std::set<std::string> found;
    // The regex iterators point into a std::string, so the view is copied into one that lives
    // until the loop ends.
    std::string s(text);
    for (auto it = std::sregex_iterator(s.begin(), s.end(), placeholder); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    // A set forgets order and repeats, so a translation may move its placeholders or use one twice
    // and still compare equal.
    return found;
}

// Invalid sequences decode to U+FFFD and do not survive the round trip.
bool valid_utf8(std::string_view s) {
    // The bytes are copied with an explicit length, as a string_view need not end in a null.
    QByteArray bytes(s.data(), static_cast<qsizetype>(s.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Walks the table by index and compares each key with the one before it. The comparison is strict,
// so two equal neighbours fail too, and in an ascending table that rules out duplicates anywhere.
TEST(TranslationTable, HasUniqueSnakeCaseKeysInAscendingByteOrder) {
    // Starts with a letter, then parts joined by single underscores: "ev_save_png" passes, while
    // "ev_", "ev__save" and "2nd" fail.
    static const std::regex snake("[a-z][a-z0-9]*(_[a-z0-9]+)*");
    for (std::size_t i = 0; i < kTranslationCount; ++i) {
        std::string key(translation_key(i));
        SCOPED_TRACE(key);
        EXPECT_LE(key.size(), 19u);
        EXPECT_TRUE(std::regex_match(key, snake));
        if (i > 0) {
            EXPECT_LT(translation_key(i - 1), translation_key(i));
        }
    }
    // The order that "_" sorts before letters gives.
    EXPECT_EQ(translation_key(95), "n_errors");
    // "_" is byte 0x5F and "e" is 0x65, so "n_errors" at 95 comes before "need_login" at 98. A new
    // key that sorts before these two shifts both numbers, and this test must then be updated.
    EXPECT_EQ(translation_key(98), "need_login");
    // One past the last entry reads as an empty key and an empty text, not as memory beyond the
    // table.
    EXPECT_EQ(translation_key(kTranslationCount), "");
    EXPECT_EQ(translation_text(kTranslationCount, kEnglish), "");
}

TEST(TranslationTable, EveryTextIsNonEmptyUtf8WithTheSamePlaceholdersInBothLanguages) {
    for (std::size_t i = 0; i < kTranslationCount; ++i) {
        SCOPED_TRACE(std::string(translation_key(i)));
        std::string_view en = translation_text(i, kEnglish);
        std::string_view vi = translation_text(i, kVietnamese);
        EXPECT_FALSE(en.empty());
        EXPECT_FALSE(vi.empty());
        EXPECT_TRUE(valid_utf8(en));
        EXPECT_TRUE(valid_utf8(vi));
        // Compares which placeholders occur, not where: a number missing from one language would
        // drop an argument of trf there or leave a raw "{n}" on screen.
        EXPECT_EQ(placeholders(en), placeholders(vi));
        // Ellipses are the single character, never three dots.
        EXPECT_EQ(en.find("..."), std::string_view::npos);
        EXPECT_EQ(vi.find("..."), std::string_view::npos);
    }
}

TEST(TranslationTable, TextsWithSpecialCharactersAreExact) {
    struct Case {
        TextKey key;
        const char* en;
        const char* vi;
    };
    // The ellipsis and middle dot are written as escapes so that a look-alike character cannot
    // slip in unseen. Digit grouping follows the language, "2,000" against "2.000", and other_lang
    // names the language that is not in use.
    const Case cases[] = {
        {TextKey::about, "Lumaro Uploader {0}", "Lumaro Uploader {0}"},
        {TextKey::other_lang, "Tiếng Việt", "English"},
        {TextKey::ev_save_png, "Save PNG\u2026", "Lưu PNG\u2026"},
        {TextKey::signing, "Signing in\u2026", "Đang đăng nhập\u2026"},
        {TextKey::ph_summary, "{0} of {1} photos shown \u00b7 {2} selected",
         "Đang hiện {0} / {1} ảnh \u00b7 đã chọn {2}"},
        {TextKey::ev_long_desc, "The description is too long (2,000 characters at most)",
         "Mô tả quá dài (tối đa 2.000 ký tự)"},
        {TextKey::lvl_blocked, "Limit reached: photos are kept but not processed",
         "Hết hạn mức: ảnh được giữ nhưng chưa xử lý"},
        {TextKey::bad_server, "The server address must start with https://",
         "Địa chỉ máy chủ phải bắt đầu bằng https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(text_key_name(c.key)));
        EXPECT_EQ(tr(kEnglish, c.key), c.en);
        EXPECT_EQ(tr(kVietnamese, c.key), c.vi);
    }
    // Checked in English only, for its escaped quotes.
    EXPECT_EQ(
        tr(kEnglish, TextKey::ev_cover_hint),
        "Upload an image (used as banner and cover), or pick a photo in Photos and click \"Set as cover\".");
}

// The events screens give these texts in both languages.
TEST(TranslationTable, EventScreenTitlesAreTheGivenTexts) {
    struct Case {
        TextKey key;
        const char* en;
        const char* vi;
    };
    const Case cases[] = {
        {TextKey::ev_new, "New event", "Tạo sự kiện"},
        {TextKey::ev_details, "Details", "Thông tin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(text_key_name(c.key)));
        EXPECT_EQ(tr(kEnglish, c.key), c.en);
        EXPECT_EQ(tr(kVietnamese, c.key), c.vi);
    }
}

// The help text has the site's host written into it, while the host itself comes from the
// configuration. Building the expected text from the configured host makes a change of one without
// the other fail here.
TEST(TranslationTable, CodeHelpNamesTheHostOfThePublicSite) {
    const std::string host = PUBLIC_WEB_HOST;
    // Stops the test on an empty host, since "://" alone would be found in the base address and
    // the check below would prove nothing.
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(host.find('/'), std::string::npos);
    EXPECT_NE(std::string(PUBLIC_WEB_BASE).find("://" + host), std::string::npos);
    EXPECT_EQ(tr(kEnglish, TextKey::ev_code_help),
              "Not secret: printed on posters and in the QR code. Guests type it at " + host + ".");
    EXPECT_EQ(tr(kVietnamese, TextKey::ev_code_help),
              "Không bí mật: in trên poster và trong mã QR. Khách nhập mã tại " + host + ".");
}

TEST(Tr, FindsEveryKeyAndTreatsEveryNonZeroFlagAsVietnamese) {
    EXPECT_EQ(tr(kEnglish, TextKey::save), "Save");
    EXPECT_EQ(tr(kVietnamese, TextKey::save), "Lưu");
    EXPECT_EQ(tr(7, TextKey::save), "Lưu");
    // Casting the index to TextKey relies on the enum and the table having the same order: key
    // number i must find row i. The ASSERT ends the test at the first mismatch instead of
    // reporting each remaining row.
    for (Language flag : kFlags)
        for (std::size_t i = 0; i < kTranslationCount; ++i)
            ASSERT_EQ(tr(flag, static_cast<TextKey>(i)),
                      translation_text(i, flag == kEnglish ? kEnglish : kVietnamese))
                << translation_key(i) << " flag " << int(flag);
}

// Takes the first value past the enum, the next one and a far one, so a check for just the one end
// value would not be enough.
TEST(Tr, ValuesOutsideTheEnumGiveTheEmptyText) {
    for (Language flag : kFlags)
        for (std::size_t i : {kTextKeyCount, kTextKeyCount + 1, std::size_t{0xffff}})
            EXPECT_EQ(tr(flag, static_cast<TextKey>(i)), "") << i << " flag " << int(flag);
}

// trf fills {0} throughout the text, then {1}, and so on, each step working on the result of the
// last. With "{1}" and "x", "+ {0} more" becomes "+ {1} more" and then "+ x more". Within a step
// the search goes on behind the inserted text, so "{0}{0}" given for {0} does not loop.
TEST(Trf, ReplacesPlaceholdersOneIndexAfterTheOther) {
    struct Case {
        Language lang;
        TextKey key;
        std::vector<std::string> args;
        std::string want;
    };
    const Case cases[] = {
        {kEnglish, TextKey::files_of, {"3", "10"}, "3 of 10 files"},
        {kVietnamese, TextKey::files_of, {"3", "10"}, "3 / 10 ảnh"},
        {kEnglish, TextKey::ph_summary, {"1", "2", "3"}, "1 of 2 photos shown \u00b7 3 selected"},
        {kVietnamese, TextKey::ph_summary, {"1", "2", "3"}, "Đang hiện 1 / 2 ảnh \u00b7 đã chọn 3"},
        // A placeholder without its argument stays.
        {kEnglish, TextKey::plan_used, {"5"}, "5 of {1} photos used"},
        // "{1}" brought in by the first argument is filled by the second step.
        {kEnglish, TextKey::more, {"{1}", "x"}, "+ x more"},
        // Every occurrence is replaced.
        {kEnglish, TextKey::more, {"{1} {1}", "x"}, "+ x x more"},
        // Brought in by a later argument, a lower index is not filled again.
        {kEnglish, TextKey::ph_summary, {"a", "{0}", "c"}, "a of {0} photos shown \u00b7 c selected"},
        // An argument holding its own placeholder is inserted once.
        {kEnglish, TextKey::more, {"{0}{0}"}, "+ {0}{0} more"},
        {kEnglish, TextKey::more, {""}, "+  more"},
        {kEnglish, TextKey::save, {"x"}, "Save"},
        {kEnglish, TextKey::more, {}, "+ {0} more"},
        {kEnglish, static_cast<TextKey>(kTextKeyCount), {"x"}, ""},
        {kEnglish, TextKey::about, {"0.2.0"}, "Lumaro Uploader 0.2.0"},
        {kVietnamese, TextKey::about, {"0.2.0"}, "Lumaro Uploader 0.2.0"},
    };
    for (const Case& c : cases) {
        // The cases include a key past the enum, so text_key_name is called with one here as well.
        SCOPED_TRACE(std::string(text_key_name(c.key)) + " flag " + std::to_string(c.lang));
        EXPECT_EQ(trf(c.lang, c.key, c.args), c.want);
    }
}

}  // namespace
}  // namespace lro

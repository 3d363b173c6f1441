// The translation table, its lookup and its formatter.
#include "text/translations.h"
#include <gtest/gtest.h>
#include <QByteArray>
#include <QString>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include "app/app_config.h"

namespace lro {
namespace {

const std::vector<Language> kFlags = {kEnglish, kVietnamese, 7, 255};

// The "{n}" placeholders of a text, as a set.
std::set<std::string> placeholders(std::string_view text) {
    static const std::regex placeholder(R"(\{[0-9]+\})");
    std::set<std::string> found;
    std::string s(text);
    for (auto it = std::sregex_iterator(s.begin(), s.end(), placeholder); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// Invalid sequences decode to U+FFFD and do not survive the round trip.
bool valid_utf8(std::string_view s) {
    QByteArray bytes(s.data(), static_cast<qsizetype>(s.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

TEST(TranslationTable, Has155UniqueSnakeCaseKeysInAscendingByteOrder) {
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
    EXPECT_EQ(translation_key(91), "n_errors");
    EXPECT_EQ(translation_key(94), "need_login");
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
        EXPECT_EQ(placeholders(en), placeholders(vi));
        // Ellipses are the single character, never three dots.
        EXPECT_EQ(en.find("..."), std::string_view::npos);
        EXPECT_EQ(vi.find("..."), std::string_view::npos);
    }
}

TEST(TranslationTable, TextsWithSpecialCharactersAreExact) {
    struct Case {
        const char* key;
        const char* en;
        const char* vi;
    };
    const Case cases[] = {
        {"about", "Lumaro Uploader {0}", "Lumaro Uploader {0}"},
        {"other_lang", "Tiếng Việt", "English"},
        {"ev_save_png", "Save PNG\u2026", "Lưu PNG\u2026"},
        {"signing", "Signing in\u2026", "Đang đăng nhập\u2026"},
        {"ph_summary", "{0} of {1} photos shown \u00b7 {2} selected",
         "Đang hiện {0} / {1} ảnh \u00b7 đã chọn {2}"},
        {"ev_long_desc", "The description is too long (2,000 characters at most)",
         "Mô tả quá dài (tối đa 2.000 ký tự)"},
        {"lvl_blocked", "Limit reached: photos are kept but not processed",
         "Hết hạn mức: ảnh được giữ nhưng chưa xử lý"},
        {"bad_server", "The server address must start with https://",
         "Địa chỉ máy chủ phải bắt đầu bằng https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(tr(kEnglish, c.key), c.en);
        EXPECT_EQ(tr(kVietnamese, c.key), c.vi);
    }
    EXPECT_EQ(
        tr(kEnglish, "ev_cover_hint"),
        "Upload an image (used as banner and cover), or pick a photo in Photos and click \"Set as cover\".");
}

// The events screens give these texts in both languages.
TEST(TranslationTable, EventScreenTitlesAreTheGivenTexts) {
    struct Case {
        const char* key;
        const char* en;
        const char* vi;
    };
    const Case cases[] = {
        {"ev_new", "New event", "Tạo sự kiện"},
        {"ev_details", "Details", "Thông tin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(tr(kEnglish, c.key), c.en);
        EXPECT_EQ(tr(kVietnamese, c.key), c.vi);
    }
}

TEST(TranslationTable, CodeHelpNamesTheHostOfThePublicSite) {
    const std::string host = PUBLIC_WEB_HOST;
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(host.find('/'), std::string::npos);
    EXPECT_NE(std::string(PUBLIC_WEB_BASE).find("://" + host), std::string::npos);
    EXPECT_EQ(tr(kEnglish, "ev_code_help"),
              "Not secret: printed on posters and in the QR code. Guests type it at " + host + ".");
    EXPECT_EQ(tr(kVietnamese, "ev_code_help"),
              "Không bí mật: in trên poster và trong mã QR. Khách nhập mã tại " + host + ".");
}

TEST(Tr, FindsEveryKeyAndTreatsEveryNonZeroFlagAsVietnamese) {
    EXPECT_EQ(tr(kEnglish, "save"), "Save");
    EXPECT_EQ(tr(kVietnamese, "save"), "Lưu");
    EXPECT_EQ(tr(7, "save"), "Lưu");
    for (Language flag : kFlags)
        for (std::size_t i = 0; i < kTranslationCount; ++i)
            ASSERT_EQ(tr(flag, translation_key(i)),
                      translation_text(i, flag == kEnglish ? kEnglish : kVietnamese))
                << translation_key(i) << " flag " << int(flag);
}

TEST(Tr, KeysNotInTheTableGiveTheEmptyTextWithoutFallback) {
    const std::string with_nul("save\0", 5);
    const char* keys[] = {"Save",  "",      "lvl_", "lvl_platinum", "st_paused",  "vis_secret", "sav",
                          "savee", "save ", "a",    "zzz",          "wm_pos_tr_", "about{0}"};
    for (Language flag : kFlags) {
        for (const char* key : keys) EXPECT_EQ(tr(flag, key), "") << '"' << key << "\" flag " << int(flag);
        EXPECT_EQ(tr(flag, with_nul), "");
    }
}

TEST(Trf, ReplacesPlaceholdersOneIndexAfterTheOther) {
    struct Case {
        Language lang;
        const char* key;
        std::vector<std::string> args;
        std::string want;
    };
    const Case cases[] = {
        {kEnglish, "files_of", {"3", "10"}, "3 of 10 files"},
        {kVietnamese, "files_of", {"3", "10"}, "3 / 10 ảnh"},
        {kEnglish, "ph_summary", {"1", "2", "3"}, "1 of 2 photos shown \u00b7 3 selected"},
        {kVietnamese, "ph_summary", {"1", "2", "3"}, "Đang hiện 1 / 2 ảnh \u00b7 đã chọn 3"},
        // A placeholder without its argument stays.
        {kEnglish, "plan_used", {"5"}, "5 of {1} photos used"},
        // "{1}" brought in by the first argument is filled by the second step.
        {kEnglish, "more", {"{1}", "x"}, "+ x more"},
        // Every occurrence is replaced.
        {kEnglish, "more", {"{1} {1}", "x"}, "+ x x more"},
        // Brought in by a later argument, a lower index is not filled again.
        {kEnglish, "ph_summary", {"a", "{0}", "c"}, "a of {0} photos shown \u00b7 c selected"},
        // An argument holding its own placeholder is inserted once.
        {kEnglish, "more", {"{0}{0}"}, "+ {0}{0} more"},
        {kEnglish, "more", {""}, "+  more"},
        {kEnglish, "save", {"x"}, "Save"},
        {kEnglish, "more", {}, "+ {0} more"},
        {kEnglish, "no_such_key", {"x"}, ""},
        {kEnglish, "about", {"0.2.0"}, "Lumaro Uploader 0.2.0"},
        {kVietnamese, "about", {"0.2.0"}, "Lumaro Uploader 0.2.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " flag " + std::to_string(c.lang));
        EXPECT_EQ(trf(c.lang, c.key, c.args), c.want);
    }
}

}  // namespace
}  // namespace lro

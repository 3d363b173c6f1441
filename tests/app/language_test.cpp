// The window's language: the stored choice, else the first preferred system language.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/language.h"

namespace lro {
namespace {

TEST(ChooseLanguage, SettingWinsElseSystemLanguageBeginningWithVi) {
    using Opt = std::optional<std::string>;
    struct Case {
        Opt setting;
        Opt system;
        Language want;
    };
    const std::vector<Case> cases = {
        // Only the two exact setting values count.
        {"en", "vi-VN", kEnglish},
        {"vi", "en-US", kVietnamese},
        {"vi", std::nullopt, kVietnamese},
        {"EN", "vi", kVietnamese},
        {"vi ", "en", kEnglish},
        {"", "vi", kVietnamese},
        {"fr", "vi", kVietnamese},
        {"fr", "fr-FR", kEnglish},
        // The system language, in any letter case, with or without a region.
        {std::nullopt, "vi", kVietnamese},
        {std::nullopt, "vi-VN", kVietnamese},
        {std::nullopt, "vi_VN", kVietnamese},
        {std::nullopt, "VI-vn", kVietnamese},
        {std::nullopt, "Vi", kVietnamese},
        {std::nullopt, "v", kEnglish},
        {std::nullopt, "", kEnglish},
        {std::nullopt, "en-US", kEnglish},
        {std::nullopt, "xvi", kEnglish},
        {std::nullopt, std::nullopt, kEnglish},
        // An entry that is not valid text counts as none.
        {std::nullopt, std::string("vi\xff"), kEnglish},
        {std::nullopt, std::string("vi-\xc3"), kEnglish},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_language(c.setting, c.system), c.want)
            << "setting " << c.setting.value_or("(none)") << ", system " << c.system.value_or("(none)");
    }
}

}  // namespace
}  // namespace lro

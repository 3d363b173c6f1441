#include "text/language.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace lro {

namespace {

// Invalid sequences decode to U+FFFD, so only valid UTF-8 survives the round trip unchanged.
bool is_valid_utf8(const std::string& text) {
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

}  // namespace

Language choose_language(const std::optional<std::string>& lang_setting,
                         const std::optional<std::string>& first_system_language) {
    if (lang_setting == "en") return kEnglish;
    if (lang_setting == "vi") return kVietnamese;
    if (!first_system_language || !is_valid_utf8(*first_system_language)) return kEnglish;
    const std::string& tag = *first_system_language;
    // Only ASCII letters are folded, so "VI-vn" and "vi_VN" count and nothing locale-specific leaks in.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (tag.size() >= 2 && lower(tag[0]) == 'v' && lower(tag[1]) == 'i') return kVietnamese;
    return kEnglish;
}

std::optional<std::string> first_system_language() {
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty()) return std::nullopt;
    return languages.front().toStdString();
}

}  // namespace lro

#pragma once
// Texts handed to the window: UTF-8 from the core and the translation table as QString.
#include <QString>
#include <string_view>
#include "text/translations.h"

namespace lro {

inline QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline QString qtr(Language lang, TextKey key) {
    return qs(tr(lang, key));
}

}  // namespace lro

#pragma once
// The translation table (every key in English and Vietnamese), its lookup and its formatter.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>
#include "text/language.h"
#include "text/text_key.h"

namespace lro {

inline constexpr std::size_t kTranslationCount = 162;
static_assert(kTextKeyCount == kTranslationCount,
              "text_key.h is out of date: rerun scripts/dev/gen_strings.py");

// The key of entry i, in record order (ascending byte order of the keys).
std::string_view translation_key(std::size_t i);
// The text of entry i in a language (every non-zero flag is Vietnamese).
std::string_view translation_text(std::size_t i, Language lang);

// The key's text; the empty text for a value outside the enum. Allocates nothing.
std::string_view tr(Language lang, TextKey key);
// The key's text with "{0}", "{1}", ... replaced by the arguments, one index after the other.
std::string trf(Language lang, TextKey key, const std::vector<std::string>& args);

}  // namespace lro

#pragma once
// The translation table (155 keys, English and Vietnamese), its lookup and its formatter.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>
#include "text/language.h"

namespace lro {

inline constexpr std::size_t kTranslationCount = 155;

// The key of entry i, in record order (ascending byte order of the keys).
std::string_view translation_key(std::size_t i);
// The text of entry i in a language (every non-zero flag is Vietnamese).
std::string_view translation_text(std::size_t i, Language lang);

// The key's text; the empty text for a key that is not in the table. Allocates nothing.
std::string_view tr(Language lang, std::string_view key);
// The key's text with "{0}", "{1}", ... replaced by the arguments, one index after the other.
std::string trf(Language lang, std::string_view key, const std::vector<std::string>& args);

}  // namespace lro

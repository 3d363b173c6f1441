// Compiled by the tests with LRO_PROBE_KEY set to a key expression: only a key of the table builds.
#include <string_view>
#include "text/translations.h"

namespace lro {

std::string_view probe_text(Language lang);

std::string_view probe_text(Language lang) {
    return tr(lang, LRO_PROBE_KEY);
}

}  // namespace lro

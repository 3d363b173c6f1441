// The texts record and the record of a language.
#include "window/strings_record.h"

#include "text/translations.h"

namespace lro {

Strings::Strings(QObject* parent)
    : QObject(parent), texts_(static_cast<qsizetype>(kTranslationCount), QString()) {}

bool Strings::set_texts(const QStringList& texts) {
    // The getters index the record directly: it always holds one text per key.
    if (texts.size() != static_cast<qsizetype>(kTranslationCount)) return false;
    if (texts == texts_) return false;
    texts_ = texts;
    emit texts_changed();
    return true;
}

QString Strings::text(std::size_t i) const {
    return i < kTranslationCount ? texts_[static_cast<qsizetype>(i)] : QString();
}

QStringList translated_texts(Language lang) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(kTranslationCount));
    for (std::size_t i = 0; i < kTranslationCount; ++i) {
        std::string_view t = translation_text(i, lang);
        texts.append(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())));
    }
    return texts;
}

}  // namespace lro

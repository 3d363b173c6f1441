// The texts record: its fields follow the table, and it notifies only on a real change.
#include <gtest/gtest.h>
#include <QMetaProperty>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <utility>
#include "text/qt_text.h"
#include "text/text_key.h"
#include "text/translations.h"
#include "window/strings_record.h"

namespace lro {
namespace {

// Checks that the key enum, the translation table and the Strings record keep the same keys in the
// same order, and that the record signals only real changes. Texts go from translated_texts, a
// list with one entry per key, through set_texts into the record. They are read back by zero-based
// index with text, by property name through field, or by an accessor such as more. The result of
// set_texts says whether the record changed, and CountingStrings lets tests compare that with the
// number of texts_changed signals.
QString field(const Strings& s, const char* key) {
    return s.property(key).toString();
}

// The lambda captures this, so it counts into this very object; the connection ends when the
// strings member is destroyed.
struct CountingStrings {
    Strings strings{nullptr};
    int notifications = 0;
    CountingStrings() {
        QObject::connect(&strings, &Strings::texts_changed, [this] { ++notifications; });
    }
};

TEST(Strings, HasOnePropertyPerKeyInRecordOrder) {
    Strings s(nullptr);
    const QMetaObject* meta = s.metaObject();
    // The offset skips the properties inherited from QObject, such as objectName, so table index 0
    // meets the first property that Strings itself declares.
    const int first = meta->propertyOffset();
    // Fatal on a mismatch: with too few properties the loop would reach an invalid QMetaProperty,
    // whose name is null, and build a string_view from it.
    ASSERT_EQ(meta->propertyCount() - first, static_cast<int>(kTranslationCount));
    for (std::size_t i = 0; i < kTranslationCount; ++i) {
        QMetaProperty p = meta->property(first + static_cast<int>(i));
        EXPECT_EQ(std::string_view(p.name()), translation_key(i));
        EXPECT_TRUE(p.hasNotifySignal()) << p.name();
    }
}

// The key enum, the table and the record line up: key i names entry i and property i, and the text that
// tr gives for it is what the record's property of that name holds, in both languages.
TEST(Strings, KeyEnumTableAndRecordAgree) {
    ASSERT_EQ(kTextKeyCount, kTranslationCount);
    Strings english(nullptr);
    Strings vietnamese(nullptr);
    ASSERT_TRUE(english.set_texts(translated_texts(kEnglish)));
    ASSERT_TRUE(vietnamese.set_texts(translated_texts(kVietnamese)));
    const QMetaObject* meta = english.metaObject();
    ASSERT_EQ(meta->propertyCount() - meta->propertyOffset(), static_cast<int>(kTextKeyCount));
    for (std::size_t i = 0; i < kTextKeyCount; ++i) {
        const auto key = static_cast<TextKey>(i);
        // The std::string copy guarantees the terminating zero that c_str hands to the property
        // lookup in field.
        const std::string name(text_key_name(key));
        SCOPED_TRACE(name);
        EXPECT_EQ(name, translation_key(i));
        EXPECT_EQ(std::string_view(meta->property(meta->propertyOffset() + static_cast<int>(i)).name()),
                  name);
        // The pairs hold pointers because a QObject cannot be copied.
        for (const auto& [lang, record] : {std::pair<Language, const Strings*>{kEnglish, &english},
                                           std::pair<Language, const Strings*>{kVietnamese, &vietnamese}})
            EXPECT_EQ(field(*record, name.c_str()), qtr(lang, key)) << "language " << int(lang);
    }
}

TEST(Strings, StartsWithAnEmptyTextPerKey) {
    Strings s(nullptr);
    ASSERT_EQ(s.texts().size(), static_cast<qsizetype>(kTranslationCount));
    for (const QString& t : s.texts()) EXPECT_TRUE(t.isEmpty());
}

TEST(Strings, FieldsHoldTheTableTextsWithPlaceholdersUnfilled) {
    Strings s(nullptr);
    ASSERT_TRUE(s.set_texts(translated_texts(kEnglish)));
    // Fields counted from 1, as the record is numbered.
    EXPECT_EQ(s.text(0), "Lumaro Uploader {0}");
    // The index starts at zero, so 94 is the ninety-fifth field; a key added before it shifts
    // these numbers.
    EXPECT_EQ(s.text(94), "+ {0} more");
    EXPECT_EQ(s.text(95), "{0} error(s)");
    EXPECT_EQ(s.text(kTranslationCount - 1), "Top right");
    // One past the last index gives an empty text.
    EXPECT_EQ(s.text(kTranslationCount), QString());
    // Every property reads the field of its own key.
    for (std::size_t i = 0; i < kTranslationCount; ++i) {
        const std::string key(translation_key(i));
        EXPECT_EQ(field(s, key.c_str()), s.text(i)) << key;
    }
    EXPECT_EQ(s.more(), "+ {0} more");
    EXPECT_EQ(s.wm_pos_tr(), "Top right");

    ASSERT_TRUE(s.set_texts(translated_texts(kVietnamese)));
    EXPECT_EQ(field(s, "save"), QString::fromUtf8("Lưu"));
    EXPECT_EQ(field(s, "ph_summary"), QString::fromUtf8("Đang hiện {0} / {1} ảnh · đã chọn {2}"));
    EXPECT_EQ(field(s, "event"), QString::fromUtf8("Sự kiện"));
}

TEST(Strings, TranslatedTextsConvertEachKeyFromUtf8) {
    for (Language lang : {kEnglish, kVietnamese}) {
        const QStringList texts = translated_texts(lang);
        ASSERT_EQ(texts.size(), static_cast<qsizetype>(kTranslationCount));
        for (std::size_t i = 0; i < kTranslationCount; ++i)
            EXPECT_EQ(texts[static_cast<qsizetype>(i)].toStdString(), translation_text(i, lang));
    }
    // The value 7 yields the Vietnamese texts, and the next check proves the two lists differ, so
    // this equality cannot hold merely because both languages are alike.
    EXPECT_EQ(translated_texts(7), translated_texts(kVietnamese));
    EXPECT_NE(translated_texts(kEnglish), translated_texts(kVietnamese));
}

TEST(Strings, SetTextsNotifiesOnceOnlyWhenSomeFieldDiffers) {
    CountingStrings c;
    EXPECT_TRUE(c.strings.set_texts(translated_texts(kEnglish)));
    EXPECT_EQ(c.notifications, 1);

    // The same language again: an equal record changes nothing.
    EXPECT_FALSE(c.strings.set_texts(translated_texts(kEnglish)));
    EXPECT_EQ(c.notifications, 1);

    // One field differs, the last one.
    QStringList one_off = translated_texts(kEnglish);
    // Only the last entry is altered, so a comparison that stopped before the end would miss it
    // and leave the count at 1.
    one_off.back() = "Top right!";
    EXPECT_TRUE(c.strings.set_texts(one_off));
    EXPECT_EQ(c.notifications, 2);
    EXPECT_EQ(c.strings.wm_pos_tr(), "Top right!");

    EXPECT_TRUE(c.strings.set_texts(translated_texts(kVietnamese)));
    EXPECT_EQ(c.notifications, 3);
    EXPECT_EQ(c.strings.texts(), translated_texts(kVietnamese));
}

TEST(Strings, RecordOfTheWrongLengthIsRefused) {
    CountingStrings c;
    ASSERT_TRUE(c.strings.set_texts(translated_texts(kEnglish)));
    // The bad records are built from Vietnamese texts while the record holds English ones, so even
    // a partial write would show. They are one entry short, one too long, and empty.
    QStringList short_record = translated_texts(kVietnamese);
    short_record.removeLast();
    QStringList long_record = translated_texts(kVietnamese);
    long_record.append("extra");
    for (const QStringList& bad : {short_record, long_record, QStringList()}) {
        EXPECT_FALSE(c.strings.set_texts(bad));
        EXPECT_EQ(c.notifications, 1);
        EXPECT_EQ(c.strings.texts(), translated_texts(kEnglish));
    }
}

}  // namespace
}  // namespace lro

// The event list's rows: what a row shows, and a model that changes only what differs.
#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "events/event_rows.h"
#include "window/event_row_model.h"

namespace lro {
namespace {

// Pins down how events become list rows: the text built for a row, the badge words gathered from
// rows, the sort order, and the signals sent when rows change. Events go through build_event_rows
// to plain row data, which distinct_badges reads and EventRowModel takes through apply_rows. The
// model test feeds successive row lists to one model, so its signal counts add up from step to
// step and the order of its calls matters.
ManagedEvent event(std::string slug, std::string name) {
    ManagedEvent e;
    e.slug = std::move(slug);
    e.name = std::move(name);
    return e;
}

TEST(EventRows, SubtitleCountsAndVisibilityOfARow) {
    struct Case {
        const char* what;
        std::string org_name;
        std::optional<std::string> date;
        std::string visibility;
        std::uint64_t photos;
        std::uint64_t processed;
        std::optional<EventCounts> status;
        QString subtitle;
        QString visibility_text;
        QString counts;
    };
    // With 5 photos and 0 processed, subtraction would give 5 pending, yet the row shows only
    // these 3 errors: a status that is present replaces the subtraction.
    EventCounts errors_only;
    errors_only.error = 3;
    EventCounts both;
    both.pending = 1234;
    both.error = 1;
    // Without a status, pending is photos minus processed, as in 12 - 10 = 2, and a zero result is
    // left out. The last case needs a check before subtracting: 3 - 18446744073709551615 wraps to
    // 4 in unsigned arithmetic, but no pending part may appear.
    const Case cases[] = {
        {"org and date", "Club", "2026-01-02", "unlisted", 12, 12, std::nullopt, "Club \u00b7 2026-01-02",
         "Unlisted", "12 photos"},
        {"date only", "", "2026-01-02", "Public", 12, 10, std::nullopt, "2026-01-02", "Public",
         "12 photos \u00b7 2 pending"},
        {"empty date", "Club", "", "", 0, 0, std::nullopt, "Club", "", "0 photos"},
        {"status errors", "", std::nullopt, "private", 5, 0, errors_only, "", "Private",
         "5 photos \u00b7 3 error(s)"},
        {"status pending", "", std::nullopt, "public", 5000, 0, both, "", "Public",
         "5,000 photos \u00b7 1,234 pending \u00b7 1 error(s)"},
        // Counts from the service, whatever they are, neither overflow nor turn negative.
        {"counts past the signed range", "", std::nullopt, "public", 9223372036854775808u, 1, std::nullopt,
         "", "Public", "9,223,372,036,854,775,808 photos \u00b7 9,223,372,036,854,775,807 pending"},
        {"more processed than photos", "", std::nullopt, "public", 3, 18446744073709551615u, std::nullopt, "",
         "Public", "3 photos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManagedEvent e = event("s", "Name");
        e.org_name = c.org_name;
        e.date = c.date;
        e.visibility = c.visibility;
        e.photo_count = c.photos;
        e.processed_count = c.processed;
        e.status = c.status;
        const auto rows = build_event_rows({e}, kEnglish);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].subtitle, c.subtitle);
        EXPECT_EQ(rows[0].visibility, c.visibility_text);
        EXPECT_EQ(rows[0].counts, c.counts);
    }
}

TEST(EventRows, BadgeTextsEachOnceAndBounded) {
    auto rows_with = [](const std::vector<QString>& visibility) {
        std::vector<EventRowData> rows;
        for (const QString& v : visibility) rows.push_back({"", "Name", "s", "", v, true});
        return rows;
    };
    // Badges keep the order of first appearance, and empty texts are dropped.
    EXPECT_EQ(distinct_badges(rows_with({"Public", "", "Private", "Public", "members"})),
              QStringList({"Public", "Private", "members"}));
    EXPECT_TRUE(distinct_badges(rows_with({"", ""})).isEmpty());

    // A word per event, as a hostile service could send: only the longest are kept to be measured.
    std::vector<QString> many;
    for (int i = 0; i < 5000; ++i) many.push_back(QStringLiteral("group %1").arg(i));
    // Placed far into the list so that keeping just the first texts found would lose it.
    many[1234] = QStringLiteral("the one word longer than every other");
    const QStringList kept = distinct_badges(rows_with(many));
    ASSERT_EQ(kept.size(), kMaxBadgeTexts);
    EXPECT_EQ(kept.front(), many[1234]);
    // Numbers 1000 to 4999 give ten-character texts, enough to fill the list, so a shorter one
    // such as "group 7" must not take a place.
    for (const QString& k : kept) EXPECT_GE(k.size(), QStringLiteral("group 1000").size()) << k.toStdString();
}

TEST(EventRowModel, ApplyRowsChangesOnlyWhatDiffers) {
    EventRowModel model;
    // Checks the model's consistency as its signals arrive and aborts on a violation. Declared
    // after the model, so it is destroyed first.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    const EventRowData a{"1 photos", "A", "a", "", "Public", true};
    const EventRowData b{"2 photos", "B", "b", "", "Public", true};
    model.apply_rows({a, b});
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1), EventRowModel::NameRole).toString(), "B");
    EXPECT_EQ(model.roleNames().value(EventRowModel::CountsRole), "counts");

    // Only the counts differ, so the signal must name row 1 and that single role, leaving row 0
    // and the other fields untouched.
    EventRowData b2 = b;
    b2.counts = "3 photos";
    model.apply_rows({a, b2});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>({EventRowModel::CountsRole}));

    // Rows are compared by position, not by slug. Going from {a, b2} to {b2} rewrites row 0 and
    // removes the surplus row at the end, hence one removal and a second change.
    model.apply_rows({b2});
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(changed.count(), 2);  // row 0 took B's fields
    EXPECT_EQ(model.data(model.index(0), EventRowModel::SlugRole).toString(), "b");
    model.apply_rows({});
    EXPECT_EQ(model.rowCount(), 0);
    // Even emptying the list goes through row removal, since a reset would make an attached view
    // rebuild everything.
    EXPECT_EQ(reset.count(), 0);
}

TEST(EventOrder, DatedNewestFirstThenLowerCasedNameStable) {
    auto dated = [](std::string slug, std::string name, std::optional<std::string> date) {
        ManagedEvent e = event(std::move(slug), std::move(name));
        e.date = std::move(date);
        return e;
    };
    // Dates compare as text, largest first: "2026-5-1" precedes "2026-12-31" because '5' is
    // greater than '1'. The four equal dates fall back to the lower-cased name, where "Alpha" and
    // "alpha" tie and keep their input order, A before a. Events with an empty or absent date come
    // last, by name.
    std::vector<ManagedEvent> list = {dated("u", "Undated", std::nullopt), dated("e", "Empty", ""),
                                      dated("m", "May", "2026-5-1"),       dated("d", "Dec", "2026-12-31"),
                                      dated("b", "beta", "2026-12-31"),    dated("A", "Alpha", "2026-12-31"),
                                      dated("a", "alpha", "2026-12-31")};
    sort_events(list);
    std::vector<std::string> slugs;
    for (const auto& e : list) slugs.push_back(e.slug);
    EXPECT_EQ(slugs, std::vector<std::string>({"m", "A", "a", "b", "d", "e", "u"}));
}

}  // namespace
}  // namespace lro

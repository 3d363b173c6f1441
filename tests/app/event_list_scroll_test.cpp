// The event list of a large organisation: a row that changes is updated in place, so the list keeps
// where the user scrolled to and the items of the rows in view, whichever row it is.
#include <gtest/gtest.h>
#include <QQuickItem>
#include <vector>

#include "events_screen_fixture.h"
#include "window/event_row_model.h"

namespace lro::test {
namespace {

const char kTab[] = R"(
import QtQuick
import Lumaro
EventsTab {}
)";

constexpr int kRows = 1000;

std::vector<EventRowData> numbered_rows() {
    std::vector<EventRowData> rows;
    for (int i = 0; i < kRows; ++i) {
        EventRowData row;
        row.name = QStringLiteral("Event %1").arg(i);
        row.slug = QStringLiteral("event-%1").arg(i);
        row.subtitle = QStringLiteral("Run Club");
        row.counts = QStringLiteral("%1 photos").arg(i);
        row.can_manage = true;
        rows.push_back(row);
    }
    return rows;
}

class EventListScroll : public EventsScreenTest {
  protected:
    // The list's row item that shows model row `index`.
    QQuickItem* row_item(int index) const {
        QQuickItem* view = named("event_list_viewport");
        auto* content = view ? view->property("contentItem").value<QQuickItem*>() : nullptr;
        if (!content) return nullptr;
        for (QQuickItem* child : content->childItems())
            if (child->objectName() == QLatin1String("EventListRow") &&
                child->property("index").toInt() == index)
                return child;
        return nullptr;
    }
};

TEST_F(EventListScroll, ChangedRowKeepsTheScrollPosition) {
    struct Case {
        const char* name;
        int row;  // the row that changes; the view shows rows from about 600
    };
    const Case cases[] = {{"above the view", 10}, {"in the view", 602}, {"below the view", 990}};

    events().set_main_tab(QStringLiteral("events"));
    auto* model = qobject_cast<EventRowModel*>(events().event_rows());
    ASSERT_NE(model, nullptr);
    std::vector<EventRowData> rows = numbered_rows();
    model->apply_rows(rows);
    ASSERT_NO_FATAL_FAILURE(show(kTab, QSize(1000, 700)));
    QQuickItem* viewport = named("event_list_viewport");
    ASSERT_NE(viewport, nullptr);
    ASSERT_GT(viewport->property("contentHeight").toDouble(), 60.0 * kRows);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double scrolled = 600 * 68.0;
        viewport->setProperty("contentY", scrolled);
        // The list holds items only for the rows near its view, laid out once the view has been polished.
        ASSERT_TRUE(QTest::qWaitFor([&] { return row_item(602) != nullptr; }));
        ASSERT_EQ(viewport->property("contentY").toDouble(), scrolled);
        QQuickItem* shown = row_item(602);
        EXPECT_EQ(row_item(c.row) != nullptr, c.row == 602);
        rows[c.row].name += QStringLiteral(" (renamed)");
        rows[c.row].counts = QStringLiteral("1 photo");
        model->apply_rows(rows);
        // The rows in view keep their items, and a changed one among them shows its new name.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            auto* name = shown->findChild<QQuickItem*>(QStringLiteral("name_text"));
            return name && name->property("text").toString() == rows[602].name;
        }));
        settle();  // a layout pass that would move the view
        EXPECT_EQ(viewport->property("contentY").toDouble(), scrolled);
        EXPECT_EQ(model->rowCount(), kRows);
        EXPECT_EQ(row_item(602), shown);
    }
}

}  // namespace
}  // namespace lro::test

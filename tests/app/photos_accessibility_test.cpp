// The photos panel as assistive tools see it: a tile is a check box whose state follows the selection
// and whose default action toggles its own row; a dimmed button's default action does nothing.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <functional>
#include <memory>
#include <vector>

#include "events_screen_fixture.h"
#include "qt_wait.h"
#include "window/events_global.h"
#include "window/main_window.h"
#include "window/photo_row_model.h"
#include "window/qml_instances.h"
#include "window/system_color_scheme.h"

namespace lro {
namespace {

const char kPage[] = R"(
import QtQuick
import Lumaro
PhotosPanel { width: 800; height: 700 }
)";

// Shows the panel over seven rows, ids p0 to p6 with captions #100 to #106. The callbacks record
// what was asked and change nothing, which lets a test tell a request from a change of state.
class PhotosAccessibility : public test::EventsScreenTest {
  protected:
    void SetUp() override {
        EventsScreenTest::SetUp();
        // Qt leaves accessibility inactive until a client of the platform asks for it, and a test
        // cannot count on one.
        QAccessible::setActive(true);
        std::vector<PhotoRowData> rows;
        for (int i = 0; i < 7; ++i) {
            PhotoRowData row;
            row.id = QStringLiteral("p%1").arg(i);
            row.caption = QStringLiteral("#%1 · Ready").arg(100 + i);
            row.status = QStringLiteral("done");
            rows.push_back(row);
        }
        rows_.append_rows(rows);
        global().set_photo_rows(&rows_);
        global().set_may_edit_event(true);
        global().set_photos_has_more(true);
        global().on_toggle_photo([this](int index) { toggled_.push_back(index); });
        global().on_set_cover_photo([this] { ++covers_; });
        global().on_more_photos([this] { ++mores_; });
        global().on_ask_confirm([this](const QString&) { ++asks_; });

        ASSERT_NO_FATAL_FAILURE(show(kPage, {820, 720}));
        // Tiles may appear after show returns; until all seven exist, tile_of_row could answer
        // null.
        ASSERT_TRUE(test::qt_wait_until([&] { return tiles().size() == 7; }));
    }

    // The global was given the address of rows_, and members of this class are destroyed before
    // those of its base, so the pointer is cleared while the model still lives.
    void TearDown() override {
        EventsScreenTest::TearDown();
        global().set_photo_rows(nullptr);
    }

    EventsGlobal& global() { return *window_objects_.events_global(); }

    // Follows childItems, the visual tree, because items made from a delegate need not be QObject
    // children of the panel. The result is in tree order, not row order. Without a view it is
    // empty, so it can be polled.
    std::vector<QQuickItem*> tiles() const {
        std::vector<QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->objectName() == QStringLiteral("PhotoTile")) found.push_back(item);
            for (QQuickItem* child : item->childItems()) walk(child);
        };
        if (view_) walk(view_.get());
        return found;
    }
    QQuickItem* tile_of_row(int row) const {
        for (QQuickItem* t : tiles())
            if (t->property("index").toInt() == row) return t;
        return nullptr;
    }
    // Finds the button first and then the frame inside it, as the name "frame" alone would not say
    // whose it is. Null if either is missing.
    QQuickItem* frame_of(const char* button) const {
        auto* item = view_->findChild<QQuickItem*>(QString::fromLatin1(button));
        return item ? item->findChild<QQuickItem*>(QStringLiteral("frame")) : nullptr;
    }
    // Qt lists action names in order of preference, so the first is the default one. A failed
    // ASSERT in here ends this helper, not the calling test.
    static void default_action(QAccessibleInterface* iface) {
        ASSERT_NE(iface->actionInterface(), nullptr);
        const QStringList names = iface->actionInterface()->actionNames();
        ASSERT_FALSE(names.isEmpty());
        iface->actionInterface()->doAction(names.first());
    }

    PhotoRowModel rows_;
    std::vector<int> toggled_;
    int covers_ = 0;
    int mores_ = 0;
    int asks_ = 0;
};

TEST_F(PhotosAccessibility, TileIsACheckBoxWhoseStateFollowsTheSelection) {
    QQuickItem* tile = tile_of_row(5);
    ASSERT_NE(tile, nullptr);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tile);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::CheckBox);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("#105 · Ready"));
    EXPECT_TRUE(iface->state().checkable);
    EXPECT_FALSE(iface->state().checked);

    // A changed copy goes back through set_row, so the tile hears of it from the model. Asking the
    // same interface again shows that its state is live; row 4 shows that the check stays with one
    // tile.
    PhotoRowData row = rows_.rows()[5];
    row.selected = true;
    rows_.set_row(5, row);
    EXPECT_TRUE(iface->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(tile_of_row(4))->state().checked);
    row.selected = false;
    rows_.set_row(5, row);
    EXPECT_FALSE(iface->state().checked);
}

TEST_F(PhotosAccessibility, TileDefaultActionTogglesItsOwnRow) {
    // Out of order and with both ends, so an action bound to a fixed or neighbouring row would
    // show in toggled_.
    for (int row : {0, 6, 3}) {
        QQuickItem* tile = tile_of_row(row);
        ASSERT_NE(tile, nullptr) << row;
        default_action(QAccessible::queryAccessibleInterface(tile));
    }
    EXPECT_EQ(toggled_, (std::vector<int>{0, 6, 3}));
    EXPECT_EQ(rows_.selected_ids(), QStringList()) << "the tile leaves the selection to the model";
}

// Each button of the panel, dimmed and not: its accessible default action runs the callback only while
// the button is usable.
TEST_F(PhotosAccessibility, DimmedButtonsDefaultActionDoesNothing) {
    struct Case {
        const char* button;
        std::function<void(EventsGlobal&)> set;
        const int* counter;
        int expected;
    };
    // A cover needs exactly one selected photo: 0 and 2 leave its button dimmed. The loading flag
    // is not reset between cases, so its two cases come last and the second turns it off.
    const std::vector<Case> cases = {
        {"SetCoverButton", [](EventsGlobal& g) { g.set_selected_photo_count(0); }, &covers_, 0},
        {"SetCoverButton", [](EventsGlobal& g) { g.set_selected_photo_count(2); }, &covers_, 0},
        {"SetCoverButton", [](EventsGlobal& g) { g.set_selected_photo_count(1); }, &covers_, 1},
        {"DeleteSelectedButton", [](EventsGlobal& g) { g.set_selected_photo_count(0); }, &asks_, 0},
        {"DeleteSelectedButton", [](EventsGlobal& g) { g.set_busy(true); }, &asks_, 0},
        {"DeleteSelectedButton", [](EventsGlobal& g) { g.set_selected_photo_count(3); }, &asks_, 1},
        {"LoadMoreButton", [](EventsGlobal& g) { g.set_photos_loading(true); }, &mores_, 0},
        {"LoadMoreButton", [](EventsGlobal& g) { g.set_photos_loading(false); }, &mores_, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // With one photo selected as the starting point, the busy flag alone is what dims the
        // button in the busy case.
        global().set_busy(false);
        global().set_selected_photo_count(1);
        c.set(global());
        // Cleared after the case's setter, so that what is counted comes from the default action.
        covers_ = mores_ = asks_ = 0;
        QQuickItem* frame = frame_of(c.button);
        ASSERT_NE(frame, nullptr);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(frame);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Button);
        default_action(iface);
        EXPECT_EQ(*c.counter, c.expected) << "selected " << global().selected_photo_count() << " busy "
                                          << global().busy() << " loading " << global().photos_loading();
    }
}

}  // namespace
}  // namespace lro

// The photos of an open event in the real window under Xvfb, driven like a user against the fake
// service: page through them, filter them, delete two after confirming, make one the cover. A grid of
// ten thousand rows scrolls end to end building only the tiles in view. Throughout, the UI thread answers
// promptly.
#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "ready_photo_rows.h"
#include "window/events_global.h"
#include "window/photo_row_model.h"
#include "window_fixture.h"

namespace lro::test {
namespace {

using nlohmann::json;

class PhotosWindowTest : public WindowTest {
  protected:
    void before_start() override {
        service.events().change_event("spring-run", [](json& e) {
            e["can_manage"] = true;
            e["can_delete"] = true;
        });
        json photos = json::array();
        for (int i = 0; i < 61; ++i) photos.push_back(photo_json(std::string("p").append(std::to_string(i))));
        photos[7] = photo_json("p7", "error", {"123"});
        service.events().set_photos("spring-run", photos);
    }

    EventsGlobal& events() { return *window().events_global(); }
    PhotoRowModel& rows() { return *qobject_cast<PhotoRowModel*>(events().photo_rows()); }
    QQuickItem* grid() { return item("photo_grid"); }

    // Signs in and opens the photos of the seeded event, its first page loaded.
    void open_photos() {
        ASSERT_NO_FATAL_FAILURE(sign_in_by_typing());
        click("tab_events_button");
        click("EventListRow");
        ASSERT_TRUE(qt_wait_until([&] { return events().detail_mode() == "edit" && item("photos_tab"); }));
        click("photos_tab");
        ASSERT_TRUE(
            qt_wait_until([&] { return grid() && rows().count() == 60 && !events().photos_loading(); }));
    }

    // The tiles that exist now, by the row they show.
    std::map<int, QQuickItem*> tiles() {
        std::map<int, QQuickItem*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (at->objectName() == QStringLiteral("PhotoTile")) found[at->property("index").toInt()] = at;
            for (QQuickItem* child : at->childItems()) walk(child);
        };
        if (QQuickItem* g = grid()) walk(g);
        return found;
    }
    void click_tile(int row) {
        QMetaObject::invokeMethod(grid(), "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0));
        QQuickItem* tile = nullptr;
        ASSERT_TRUE(qt_wait_until([&] {
            const auto all = tiles();
            const auto it = all.find(row);
            tile = it == all.end() ? nullptr : it->second;
            return tile != nullptr;
        })) << "tile "
            << row;
        click_at(tile);
    }
    std::set<std::string> ids_on_service() {
        std::set<std::string> ids;
        for (const json& p : service.events().photos("spring-run")) ids.insert(p.value("id", std::string()));
        return ids;
    }
};

TEST_F(PhotosWindowTest, PageFilterDeleteTwoAndSetACover) {
    Responsiveness ui;
    QObject watch;
    QObject::connect(&window(), &MainWindow::screen_changed, &watch, [&ui] { ui.page_switched(); });
    ASSERT_NO_FATAL_FAILURE(open_photos());
    ASSERT_TRUE(events().photos_has_more());

    // The next page, from the button under the last row.
    QMetaObject::invokeMethod(grid(), "positionViewAtEnd");
    click("LoadMoreButton");
    ASSERT_TRUE(qt_wait_until([&] { return rows().count() == 61 && !events().photos_has_more(); }));
    ASSERT_TRUE(qt_wait_until([&] { return item("LoadMoreButton") == nullptr; }));

    // A bib number, applied by Return; then the status "Error" picked; then the filters cleared again.
    type_into("bib_input", "123");
    EXPECT_EQ(service.count("photos.list"), 2u) << "typing applies nothing";
    QTest::keyClick(app->platform_window, Qt::Key_Return);
    ASSERT_TRUE(qt_wait_until([&] { return service.count("photos.list") == 3 && rows().count() == 1; }));
    EXPECT_EQ(rows().rows()[0].id, "p7");
    for (int i = 0; i < 3; ++i) QTest::keyClick(app->platform_window, Qt::Key_Backspace);
    ASSERT_EQ(events().photo_bib_filter(), "");
    click("filter_button");
    ASSERT_TRUE(qt_wait_until([&] { return service.count("photos.list") == 4 && rows().count() == 60; }));

    // Two selected and deleted once confirmed: their tiles leave, the others stay.
    click_tile(0);
    click_tile(2);
    ASSERT_TRUE(qt_wait_until([&] { return events().selected_photo_count() == 2; }));
    QQuickItem* kept = tiles().at(1);
    click("DeleteSelectedButton");
    ASSERT_TRUE(qt_wait_until([&] { return events().confirm_open(); }));
    EXPECT_EQ(service.count("photos.delete"), 0u) << "nothing deleted before the confirmation";
    click("confirm_action_button");
    ASSERT_TRUE(qt_wait_until([&] { return rows().count() == 58 && events().selected_photo_count() == 0; }));
    EXPECT_EQ(ids_on_service().count("p0") + ids_on_service().count("p2"), 0u);
    EXPECT_EQ(ids_on_service().size(), 59u);
    ASSERT_TRUE(qt_wait_until([&] { return tiles().count(0) && tiles().at(0) == kept; }))
        << "the tile of the first photo kept moves up: rows left, nothing was reloaded";
    EXPECT_EQ(rows().find("p0"), -1);
    EXPECT_EQ(rows().find("p2"), -1);

    // One selected and made the cover.
    click_tile(1);
    ASSERT_TRUE(qt_wait_until([&] { return events().selected_photo_count() == 1; }));
    const std::string chosen = rows().rows()[1].id.toStdString();
    click("SetCoverButton");
    ASSERT_TRUE(qt_wait_until([&] { return service.count("events.cover") == 1; }));
    ASSERT_TRUE(qt_wait_until([&] {
        for (const json& p : service.events().photos("spring-run"))
            if (p.value("is_cover", false)) return p.value("id", std::string()) == chosen;
        return false;
    }));

    std::printf("slowest answer of the UI thread: %lld ms\n", static_cast<long long>(ui.worst().count()));
    EXPECT_LT(ui.worst(), kUiAnswerBound) << "the UI thread was held";
}

TEST_F(PhotosWindowTest, TenThousandRowsScrollEndToEndWithTilesOnlyInView) {
    ASSERT_NO_FATAL_FAILURE(open_photos());
    rows().append_rows(ready_photo_rows(10'000));
    QQuickItem* g = grid();
    ASSERT_TRUE(qt_wait_until([&] {
        return g->property("count").toInt() == 10'060 && g->property("contentHeight").toDouble() > 300'000;
    }));

    const int columns = std::max(1, static_cast<int>((g->width()) / 160));  // the grid is 10 wider
    const double cache = g->property("cacheBuffer").toDouble();
    // Rows in view and in the cache, a partly shown row at each end, and one row whose tiles the view
    // has let go of but whose deletion is still pending.
    const std::size_t bound =
        static_cast<std::size_t>(columns * (std::ceil((g->height() + 2 * cache) / 186.0) + 3));

    Responsiveness ui;
    std::size_t most = 0;
    const double end = g->property("contentHeight").toDouble() - g->height();
    ASSERT_GT(end, 100'000);
    for (const double direction : {1.0, -1.0}) {
        for (double y = 0; y <= end; y += 400) {
            g->setProperty("contentY", direction > 0 ? y : end - y);
            QTest::qWait(1);
            most = std::max(most, tiles().size());
        }
    }
    EXPECT_LE(most, bound) << "tiles exist only near the view";
    // No bound on time here: the grid makes its tiles on the UI thread, nothing there waits on anything
    // else, and a machine at nine times its cores' load stretched one step to 800 ms. How promptly it
    // scrolls is measured by window_bench.
    std::printf("slowest answer while scrolling: %lld ms, at most %zu tiles (bound %zu)\n",
                static_cast<long long>(ui.worst().count()), most, bound);

    // A thumbnail that arrives changes only its own tile.
    g->setProperty("contentY", 0.0);
    ASSERT_TRUE(qt_wait_until([&] { return tiles().count(3) == 1; }));
    const auto before = tiles();
    // Each tile's notifications of the row fields, counted.
    std::map<int, std::vector<std::unique_ptr<QSignalSpy>>> spies;
    for (const auto& [row, tile] : before) {
        for (const char* field : {"thumbnail", "has_thumb", "caption", "selected", "is_cover", "status"}) {
            const QMetaProperty property =
                tile->metaObject()->property(tile->metaObject()->indexOfProperty(field));
            ASSERT_TRUE(property.hasNotifySignal()) << field;
            spies[row].push_back(std::make_unique<QSignalSpy>(tile, property.notifySignal()));
        }
    }
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::red);
    rows().set_thumbnail(3, picture);
    ASSERT_TRUE(qt_wait_until([&] {
        const auto all = tiles();
        return all.count(3) && all.at(3)->findChild<QQuickItem*>(QStringLiteral("PhotoThumbnail"));
    }));
    EXPECT_EQ(tiles(), before) << "no tile was made again";
    for (const auto& [row, row_spies] : spies) {
        int changes = 0;
        for (const auto& spy : row_spies) changes += static_cast<int>(spy->count());
        if (row == 3)
            EXPECT_GE(changes, 1);
        else
            EXPECT_EQ(changes, 0) << "tile " << row << " was bound again";
    }
}

}  // namespace
}  // namespace lro::test

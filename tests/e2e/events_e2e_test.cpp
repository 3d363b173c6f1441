// The events tab of the real program's window under Xvfb, driven like a user against the fake service:
// open an event, edit and save it, create one, delete one by typing its name, upload a cover and a
// watermark set to 37 % "Top left" with the slider and the drop-down, then apply the settings. The UI
// thread answers throughout.
#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "multipart_parse.h"
#include "window_fixture.h"

namespace lro::test {
namespace {

using json = nlohmann::json;

// A manageable event of the test account's organisation.
json club_event(const std::string& slug, const std::string& name) {
    json e = event_json(slug, name, "club");
    e["org_name"] = "Run Club";
    return e;
}

// The text of a multipart field of a recorded request; none when the body has no such field.
std::optional<std::string> form_field(const RecordedRequest& r, const std::string& name) {
    const std::string type = r.header("content-type");
    const std::size_t at = type.find("boundary=");
    if (at == std::string::npos) return std::nullopt;
    const auto parts = parse_multipart(r.body, type.substr(at + 9));
    if (!parts) return std::nullopt;
    for (const FormPart& p : *parts)
        if (p.name == name) return p.content;
    return std::nullopt;
}

class EventsWindowTest : public WindowTest {
  protected:
    void before_start() override {
        service.set_events(json::array(
            {club_event("spring-run", "Spring Run"), club_event("autumn-trail", "Autumn Trail")}));
    }

    EventsGlobal& events() { return *window().events_global(); }

    // Told before each act that builds a page of the events tab (a form, a sub-tab): building it is
    // the window's own work, counted apart.
    void page_switch() {
        if (probe) probe->page_switched();
    }
    Responsiveness* probe = nullptr;

    // The first request of a route once the service has read all of it.
    RecordedRequest first(const char* route) {
        std::optional<RecordedRequest> found;
        EXPECT_TRUE(service.wait_until([&] {
            const auto all = service.requests(route);
            if (all.empty() || !all.front().body_complete) return false;
            found = all.front();
            return true;
        })) << route;
        return found.value_or(RecordedRequest{});
    }

    // Scrolls the event form, as its wheel would, until the named item stands inside it.
    void reveal(const char* name) {
        QQuickItem* target = nullptr;
        ASSERT_TRUE(qt_wait_until([&] { return (target = item(name)) && target->width() > 0; })) << name;
        QQuickItem* fields = item("EventFormFields");
        if (!fields) return;
        auto* content = qvariant_cast<QQuickItem*>(fields->property("contentItem"));
        if (!content || !content->isAncestorOf(target)) return;
        const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
        const qreal room = fields->property("contentHeight").toReal() - fields->height();
        const qreal y = fields->property("contentY").toReal();
        if (top >= y && top + target->height() <= y + fields->height()) return;
        fields->setProperty("contentY",
                            std::clamp(top + target->height() + 12 - fields->height(), 0.0, room));
    }
    void click_shown(const char* name) {
        ASSERT_NO_FATAL_FAILURE(reveal(name));
        click(name);
    }

    // The visible list row whose name reads `name`.
    QQuickItem* row_named(const QString& name) {
        std::vector<QQuickItem*> rows;
        find_all(app->platform_window->contentItem(), QStringLiteral("EventListRow"), rows);
        for (QQuickItem* row : rows) {
            auto* text = row->findChild<QQuickItem*>(QStringLiteral("name_text"));
            if (text && text->property("text").toString() == name) return row;
        }
        return nullptr;
    }

    void open_event(const QString& name) {
        // A row chosen while an action still runs is not taken, and a list still loading may move the
        // rows under the pointer: wait as a user waits for the list to settle. A list laid out again
        // between the look and the click (a busy machine draws late) opens another row: click again,
        // as a user would.
        for (int attempt = 0; attempt < 3 && (attempt == 0 || events().form_name() != name); ++attempt) {
            QQuickItem* row = nullptr;
            ASSERT_TRUE(qt_wait_until([&] {
                return !events().busy() && !events().events_list_loading() &&
                       (row = row_named(name)) != nullptr;
            })) << name.toStdString();
            page_switch();
            click_at(row);
            qt_wait_until([&] { return events().form_name() == name; }, 5s);
        }
        ASSERT_TRUE(qt_wait_until([&] {
            return events().detail_mode() == QLatin1String("edit") && events().form_name() == name &&
                   !events().busy();
        })) << name.toStdString();
        // Opening may fetch the event's details: the form settles once they have landed.
        ASSERT_TRUE(service.wait_until([&] {
            for (const RecordedRequest& r : service.requests("events.get"))
                if (r.status == 0) return false;
            return true;
        }));
        QTest::qWait(100);
        // The sub-tab stays where the last event left it (a new event opens on its sharing).
        if (events().detail_tab() != QLatin1String("details")) {
            page_switch();
            click("details_tab");
            ASSERT_TRUE(qt_wait_until([&] { return events().detail_tab() == QLatin1String("details"); }));
        }
    }

    // Types into the focused field at the end of its text.
    void type_at_end(const char* name, const QString& text) {
        click_shown(name);
        QMetaObject::invokeMethod(item(name), "focusField");
        QTest::keyClick(app->platform_window, Qt::Key_End);
        for (const QChar c : text) QTest::keyClick(app->platform_window, c.toLatin1());
    }

    void write_png(const fs::path& file, int w, int h, QColor colour) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "PNG"));
    }

    // Drags the opacity slider with the left button from its middle to where it reads `percent`.
    void drag_slider_to(int percent) {
        ASSERT_NO_FATAL_FAILURE(reveal("OpacitySlider"));
        QQuickItem* slider = nullptr;
        ASSERT_TRUE(qt_wait_until([&] { return (slider = item("OpacitySlider")) && slider->width() > 18; }));
        const double w = slider->width();
        const double y = slider->height() / 2;
        const QPoint from = slider->mapToScene(QPointF(w / 2, y)).toPoint();
        const QPoint to = slider->mapToScene(QPointF(9 + percent / 100.0 * (w - 18), y)).toPoint();
        QTest::mousePress(app->platform_window, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(app->platform_window, from + QPoint(0, 40));
        QTest::mouseMove(app->platform_window, to + QPoint(0, 40));
        QTest::mouseRelease(app->platform_window, Qt::LeftButton, Qt::NoModifier, to + QPoint(0, 40));
    }

    // Opens the position drop-down and picks its row `index`.
    void pick_position(int index) {
        click_shown("position_dropdown");
        QQuickItem* target = nullptr;
        ASSERT_TRUE(qt_wait_until([&] {
            std::vector<QQuickItem*> rows;
            // The open list stands in the window's overlay, among the content's children.
            find_all(app->platform_window->contentItem(), QStringLiteral("DropdownRow"), rows);
            for (QQuickItem* row : rows)
                if (row->property("row_index").toInt() == index) target = row;
            return target != nullptr;
        }));
        // The list is placed once open; click the row where it stands then.
        ASSERT_TRUE(qt_wait_until([&] {
            auto* popup = qvariant_cast<QObject*>(item("position_dropdown")->property("popup"));
            return popup && popup->property("opened").toBool();
        }));
        click_at(target);
    }
};

TEST_F(EventsWindowTest, OpenEditCreateDeleteAndSetTheImages) {
    Responsiveness ui;
    probe = &ui;
    ASSERT_NO_FATAL_FAILURE(sign_in_by_typing());
    page_switch();
    click("tab_events_button");
    ASSERT_TRUE(qt_wait_until([&] { return row_named("Spring Run") && row_named("Autumn Trail"); }));

    // Open and edit: the name typed goes out in the change, and the list shows it.
    ASSERT_NO_FATAL_FAILURE(open_event("Spring Run"));
    type_at_end("name_input", " 2027");
    click_shown("primary_button");
    ASSERT_TRUE(service.wait_until([&] { return service.count("events.update") == 1; }));
    EXPECT_EQ(json::parse(first("events.update").body).value("name", ""), "Spring Run 2027");
    ASSERT_TRUE(qt_wait_until([&] { return row_named("Spring Run 2027") != nullptr; }));
    EXPECT_EQ(service.events().event("spring-run")->value("name", ""), "Spring Run 2027");

    // Create: the new event reaches the service in the organisation picked and shows in the list.
    page_switch();
    click("NewEventButton");
    ASSERT_TRUE(qt_wait_until([&] { return events().detail_mode() == QLatin1String("new"); }));
    type_into("name_input", "Night Ride");
    page_switch();  // a new event opens on its sharing
    click_shown("primary_button");
    ASSERT_TRUE(service.wait_until([&] { return service.count("events.create") == 1; }));
    const json created = json::parse(first("events.create").body);
    EXPECT_EQ(created.value("name", ""), "Night Ride");
    EXPECT_EQ(created.value("org_slug", ""), "club");
    ASSERT_TRUE(qt_wait_until([&] { return row_named("Night Ride") != nullptr; }));

    // Delete by typing the event's name into the dialog.
    ASSERT_NO_FATAL_FAILURE(open_event("Autumn Trail"));
    click_shown("DeleteEventButton");
    ASSERT_TRUE(qt_wait_until([&] { return events().delete_dialog_open(); }));
    type_into("name_field", "Autumn Trail");
    click("delete_button");
    ASSERT_TRUE(service.wait_until([&] { return service.count("events.delete") == 1; }));
    EXPECT_EQ(json::parse(first("events.delete").body).value("confirm", ""), "autumn-trail");
    ASSERT_TRUE(qt_wait_until([&] { return !row_named("Autumn Trail") && !events().delete_dialog_open(); }));
    EXPECT_FALSE(service.events().event("autumn-trail").has_value());

    // The cover, picked in the (scripted) panel, arrives whole.
    ASSERT_NO_FATAL_FAILURE(open_event("Spring Run 2027"));
    const fs::path cover = data_dir / "cover.png";
    const fs::path mark = data_dir / "mark.png";
    ASSERT_NO_FATAL_FAILURE(write_png(cover, 320, 120, Qt::darkGreen));
    ASSERT_NO_FATAL_FAILURE(write_png(mark, 60, 30, QColor(255, 255, 255, 128)));
    chooser->files = std::vector<fs::path>{cover};
    click_shown("upload_button");
    ASSERT_TRUE(service.wait_until([&] { return service.count("events.banner") == 1; }));
    EXPECT_EQ(form_field(first("events.banner"), "file"), slurp(cover));
    ASSERT_TRUE(qt_wait_until([&] { return !events().busy(); }));

    // Opacity and position set like a user; nothing is sent before an upload or Apply.
    ASSERT_NO_FATAL_FAILURE(drag_slider_to(37));
    ASSERT_EQ(events().watermark_opacity(), 37);
    ASSERT_NO_FATAL_FAILURE(pick_position(3));
    ASSERT_TRUE(qt_wait_until([&] { return events().watermark_position_index() == 3; }));
    EXPECT_EQ(service.count("watermark.update"), 0u);
    EXPECT_EQ(service.count("watermark.upload"), 0u);

    // A landscape image carries the values as they stand.
    chooser->files = std::vector<fs::path>{mark};
    click_shown("landscape_button");
    ASSERT_TRUE(service.wait_until([&] { return service.count("watermark.upload") == 1; }));
    const RecordedRequest upload = first("watermark.upload");
    EXPECT_EQ(form_field(upload, "landscape"), slurp(mark));
    ASSERT_TRUE(form_field(upload, "opacity").has_value());
    EXPECT_NEAR(std::stod(*form_field(upload, "opacity")), 0.37, 1e-6);
    EXPECT_EQ(form_field(upload, "position"), "top-left");
    ASSERT_TRUE(qt_wait_until([&] { return !events().busy(); }));
    ASSERT_TRUE(service.events().event("spring-run")->contains("watermark"));
    ASSERT_TRUE(qt_wait_until([&] { return item("WatermarkPreview") && item("save_button"); }));

    // Apply sends the two values once.
    click_shown("save_button");
    ASSERT_TRUE(service.wait_until([&] { return service.count("watermark.update") == 1; }));
    const json applied = json::parse(first("watermark.update").body);
    EXPECT_NEAR(applied.value("opacity", -1.0), 0.37, 1e-6);
    EXPECT_EQ(applied.value("position", ""), "top-left");
    ASSERT_TRUE(qt_wait_until([&] { return !events().busy(); }));
    EXPECT_EQ(events().watermark_opacity(), 37);
    EXPECT_EQ(events().watermark_position_index(), 3);

    probe = nullptr;
    std::printf("slowest answer of the UI thread: %lld ms (%lld ms across a page switch)\n",
                static_cast<long long>(ui.worst().count()),
                static_cast<long long>(ui.worst_across_page_switch().count()));
    EXPECT_LT(ui.worst(), kUiAnswerBound) << "the UI thread was held";
}

}  // namespace
}  // namespace lro::test

// Files dropped on the window: drag feedback, one batch 120 ms after the last drop, only when signed in.
#include <gtest/gtest.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "app_fixture.h"

namespace lro::test {
namespace {

using namespace std::chrono_literals;

// Each test feeds Qt drag and drop events straight to a DropHandler built on the harness's window
// and state, then reads the outcome from the window's hover flag and toast, the service's request
// count and the upload queue. Signing in first is what separates the accepting tests from the
// ignoring one.
class DropTest : public testing::Test {
  protected:
    void SetUp() override {
        drops = std::make_unique<DropHandler>(app.window.get(), app.state, app.upload, app.toast);
        photos = app.data_dir() / "photos";
        fs::create_directories(photos);
    }

    void sign_in() {
        add_club_account(service);
        app.sign_in(service.base_url(), "ana", "pw");
        ASSERT_TRUE(app.wait_signed_in());
        ASSERT_TRUE(qt_wait_until([&] { return app.window->upload_event_rows()->rowCount() == 1; }));
        // Paused so that added files stay in the queue, where a test can count them.
        app.state->session.current_queue()->pause_queue();
    }

    bool drag_enter() {
        // The event only points at the mime data, so the data must outlive the handler's call.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile("/tmp/x.jpg")});
        QDragEnterEvent e(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        return drops->on_window_event(&e);
    }

    void drop(const fs::path& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        QDropEvent e(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        drops->on_window_event(&e);
    }

    FakeService service;
    AppHarness app;
    // Declared after the harness so it is destroyed first, while the window it points to still
    // exists.
    std::unique_ptr<DropHandler> drops;
    fs::path photos;
};

TEST_F(DropTest, ABurstOfDropsIsAddedOnceWithOneToast) {
    sign_in();
    EXPECT_TRUE(drag_enter());
    EXPECT_TRUE(app.window->drop_hover());
    std::vector<fs::path> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(photos / ("d" + std::to_string(i) + ".jpg"));
        write_file(files.back(), 50);
    }
    // The drops follow each other as a burst does, with what they posted handled in between.
    for (const fs::path& file : files) {
        drop(file);
        EXPECT_FALSE(app.window->drop_hover());
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(qt_wait_until([&] { return !app.window->toast_text().isEmpty(); }));
    EXPECT_EQ(app.window->toast_text(), "5 file(s) added");
    // One check request for five files shows they went as a single batch; a batch per drop would
    // give five.
    EXPECT_EQ(service.count("uploads.check"), 1u);
    EXPECT_EQ(app.state->session.current_queue()->queue_items().size(), 5u);
}

TEST_F(DropTest, TheSignInPageIgnoresDrags) {
    EXPECT_FALSE(drag_enter());
    EXPECT_FALSE(app.window->drop_hover());
    const fs::path file = photos / "x.jpg";
    write_file(file, 50);
    drop(file);
    // Waits well past the 120 ms batch delay, so a batch wrongly started by the drop would have
    // shown its toast by now.
    qt_spin(300ms);
    EXPECT_TRUE(app.window->toast_text().isEmpty());
}

TEST_F(DropTest, LeavingTheWindowEndsTheHover) {
    sign_in();
    drag_enter();
    QDragLeaveEvent leave;
    drops->on_window_event(&leave);
    EXPECT_FALSE(app.window->drop_hover());
}

}  // namespace
}  // namespace lro::test

// The real window under Xvfb, driven as the window tests drive it: the slowest answer of the UI thread
// while the photo grid of 10,060 rows scrolls end to end and back, and while a saved sign-in is restored
// and then ended through a keychain that takes 1.5 s a call. Each is measured in rounds, interleaved with
// the same window doing the same thing the simplest way (sitting idle for as long; a keychain that answers
// at once), and given as min / median / max. The probe is the window tests' own: the wall time a posted
// call waits to run, as a user's click would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QQuickItem>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "ready_photo_rows.h"
#include "window/events_global.h"
#include "window/photo_row_model.h"
#include "window_fixture.h"

namespace lro::test {
namespace {

using nlohmann::json;

int g_rounds = 5;
constexpr double kGoalMs = 50;

// The rounds' figures and, round by round, the measured one over its baseline: the ratio is what
// the window itself adds, with the machine's own noise of that round divided out.
void report(const char* what, const std::vector<double>& measured, const std::vector<double>& baseline,
            const char* baseline_name) {
    const bench::Spread m = bench::spread_of(measured);
    const bench::Spread b = bench::spread_of(baseline);
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(measured.size(), baseline.size()); ++i)
        ratios.push_back(measured[i] / std::max(baseline[i], 1.0));
    const bench::Spread r = bench::spread_of(ratios);
    std::printf(
        "%s: slowest UI answer min %.1f / median %.1f / max %.1f ms over %zu rounds; goal < %.0f ms%s\n",
        what, m.min, m.median, m.max, measured.size(), kGoalMs, m.median < kGoalMs ? "" : "  MISSED");
    std::printf("    %s: min %.1f / median %.1f / max %.1f ms\n", baseline_name, b.min, b.median, b.max);
    std::printf("    paired ratio (baseline floored at 1 ms): min %.2f / median %.2f / max %.2f\n", r.min,
                r.median, r.max);
}

double ms(std::chrono::milliseconds d) {
    return static_cast<double>(d.count());
}

class PhotoGridBench : public WindowTest {
  protected:
    void before_start() override {
        service.events().change_event("spring-run", [](json& e) { e["can_manage"] = true; });
        json photos = json::array();
        for (int i = 0; i < 60; ++i) photos.push_back(photo_json(std::string("p").append(std::to_string(i))));
        service.events().set_photos("spring-run", photos);
    }
    EventsGlobal& events() { return *window().events_global(); }
    PhotoRowModel& rows() { return *qobject_cast<PhotoRowModel*>(events().photo_rows()); }
};

TEST_F(PhotoGridBench, ScrollingTenThousandRows) {
    ASSERT_NO_FATAL_FAILURE(sign_in_by_typing());
    click("tab_events_button");
    click("EventListRow");
    ASSERT_TRUE(qt_wait_until([&] { return events().detail_mode() == "edit" && item("photos_tab"); }));
    click("photos_tab");
    ASSERT_TRUE(qt_wait_until([&] { return item("photo_grid") && rows().count() == 60; }));
    rows().append_rows(ready_photo_rows(10'000));
    QQuickItem* grid = item("photo_grid");
    // The grid lays out its new rows a moment after they arrive; until then there is nothing to scroll.
    ASSERT_TRUE(qt_wait_until([&] {
        return grid->property("count").toInt() == 10'060 &&
               grid->property("contentHeight").toDouble() > 300'000;
    }));
    const double end = grid->property("contentHeight").toDouble() - grid->height();

    std::vector<double> scrolled, idle;
    std::chrono::milliseconds scroll_took{3000};
    for (int round = 0; round < g_rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool scroll = (round + k) % 2 == 0;
            grid->setProperty("contentY", 0.0);
            qt_spin(std::chrono::milliseconds(300));
            Responsiveness ui;
            if (scroll) {
                const auto started = std::chrono::steady_clock::now();
                for (const double direction : {1.0, -1.0}) {
                    for (double y = 0; y <= end; y += 400) {
                        grid->setProperty("contentY", direction > 0 ? y : end - y);
                        QTest::qWait(1);
                    }
                }
                scroll_took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - started);
                scrolled.push_back(ms(ui.worst()));
            } else {
                // Idle as the application is: in its event loop. QTest::qWait would sleep 10 ms at a
                // time between its turns, which the probe would read as holds of the window.
                QEventLoop idle_loop;
                QTimer::singleShot(scroll_took, &idle_loop, &QEventLoop::quit);
                idle_loop.exec();
                idle.push_back(ms(ui.worst()));
            }
        }
    }
    report("10,060 photo rows scrolled end to end and back", scrolled, idle, "the same window idle as long");
}

// A saved sign-in restored at start and then ended, through a keychain that answers after `delay`.
class RestoreBench : public WindowTest {
  protected:
    void SetUp() override { prepare(); }

    double restore_and_sign_out(std::chrono::milliseconds delay) {
        auto keychain = std::make_shared<SlowKeychain>(delay);
        Settings saved = settings_default();
        saved.server = service.base_url();
        saved.username = "ana";
        saved.lang = "en";
        EXPECT_TRUE(write_settings_file(settings_path(), saved));
        const std::string account = keychain_account(service.base_url(), "ana");
        keychain->memory.put(BUNDLE_ID, account, service.issue_tokens("ana").refresh);
        launch(keychain);
        double worst = -1;
        {
            Responsiveness ui;
            EXPECT_TRUE(qt_wait_until([&] { return window().screen() == "app" && !window().signing_in(); },
                                      std::chrono::seconds(60)));
            click("signout_button");
            EXPECT_TRUE(qt_wait_until([&] { return window().screen() == "login"; }));
            EXPECT_TRUE(qt_wait_until([&] { return !keychain->memory.secret(BUNDLE_ID, account); },
                                      std::chrono::seconds(30)));
            worst = ms(ui.worst());
        }
        stop_app(std::move(app));
        return worst;
    }
};

TEST_F(RestoreBench, RestoreAndSignOutThroughASlowKeychain) {
    std::vector<double> slow, prompt;
    for (int round = 0; round < g_rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            if ((round + k) % 2 == 0)
                slow.push_back(restore_and_sign_out(std::chrono::milliseconds(1500)));
            else
                prompt.push_back(restore_and_sign_out(std::chrono::milliseconds(0)));
        }
    }
    report("A sign-in restored and ended, keychain 1.5 s a call", slow, prompt,
           "the same with a keychain that answers at once");
}

}  // namespace
}  // namespace lro::test

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--rounds=", 0) == 0) lro::test::g_rounds = std::max(1, std::atoi(arg.c_str() + 9));
    }
    return RUN_ALL_TESTS();
}

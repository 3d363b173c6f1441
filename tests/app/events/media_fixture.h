#pragma once
// The photos, sharing and image handlers on a running application core, talking to the fake service,
// with an open event the test chooses.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "../app_fixture.h"
#include "events/media.h"
#include "window/events_global.h"

namespace lro::test {

class MediaTest : public testing::Test {
  protected:
    void SetUp() override {
        fake.set_events(nlohmann::json::array({event_json("spring-run", "Spring Run")}));
        client = ApiClient::create(fake.base_url());
        const auto pair = fake.issue_tokens("ana");
        client.set_tokens(Tokens{pair.access, pair.refresh});
        api = make_events_api(client);
        MediaContext ctx;
        ctx.events_api = [this] { return api; };
        ctx.open_event = [this] { return open; };
        ctx.store_event = [this](MainWindow&, const ManagedEvent& e) { stored.push_back(e); };
        ctx.choose_file = [this](const std::string& name, const std::vector<std::string>& exts) {
            filter_name = name;
            filter_exts = exts;
            return chosen_path;
        };
        ctx.choose_save_path = [this](const std::string& proposed, const std::string& ext) {
            proposed_name = proposed;
            proposed_ext = ext;
            return chosen_path;
        };
        // The system's opener stands behind QDesktopServices here, so a test can take the link with a
        // URL handler.
        ctx.open_link = [](const std::string& link) {
            QDesktopServices::openUrl(QUrl(QString::fromStdString(link)));
        };
        media = install_media_handlers(*app.window, app.state, app.toast, std::move(ctx));
        open = event("spring-run");
    }

    // The service's record of a listed event.
    ManagedEvent event(const std::string& slug) {
        std::optional<nlohmann::json> record = fake.events().event(slug);
        EXPECT_TRUE(record.has_value()) << slug;
        // Read as the client reads it off the wire, where counts are unsigned.
        return decode_managed_event(nlohmann::json::parse(record.value_or(event_json(slug, slug)).dump()));
    }

    EventsGlobal& g() { return *app.window->events_global(); }
    PhotoRowModel& rows() { return *qobject_cast<PhotoRowModel*>(g().photo_rows()); }
    QString toast() const { return app.window->toast_text(); }
    bool wait_loaded() {
        return qt_wait_until([&] { return !g().photos_loading(); });
    }
    bool wait_idle() {
        return qt_wait_until([&] { return !g().busy(); });
    }

    AppHarness app;
    FakeService fake;
    ApiClient client;
    std::shared_ptr<EventsApi> api;
    std::optional<ManagedEvent> open;
    std::vector<ManagedEvent> stored;
    // What the file panels answer, and what they were asked.
    std::optional<std::string> chosen_path;
    std::string filter_name, proposed_name, proposed_ext;
    std::vector<std::string> filter_exts;
    std::shared_ptr<EventsMedia> media;
};

// n photos "p0".."p{n-1}".
inline nlohmann::json numbered_photos(int n) {
    nlohmann::json photos = nlohmann::json::array();
    for (int i = 0; i < n; ++i) photos.push_back(photo_json("p" + std::to_string(i)));
    return photos;
}

}  // namespace lro::test

// Opening an event: the form, the highlighted row, what the shown sub-tab and the share fields load,
// and late details that must not overwrite an edit or land on another event's form.
#include <QBuffer>
#include <QImage>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "../encoded_image.h"
#include "events_fixture.h"
#include "window/photo_row_model.h"

namespace lro::test {
namespace {

using json = nlohmann::json;

class EventOpenTest : public EventsTabTest {
  protected:
    // Waits until every request sent so far has its answer, twice over: an answer's completion may
    // send more.
    void settle() {
        for (int round = 0; round < 2; ++round) {
            qt_spin(std::chrono::milliseconds(150));
            ASSERT_TRUE(qt_wait_until([&] {
                const auto all = service.requests();
                return std::all_of(all.begin(), all.end(),
                                   [](const RecordedRequest& r) { return r.status != 0; });
            }));
        }
    }
    // The routes asked for since the last clear, sorted, leaving out the record's own fetch.
    std::vector<std::string> loads() {
        std::vector<std::string> out;
        for (const RecordedRequest& r : service.requests()) {
            if (r.route != "events.get") out.push_back(r.route + (r.query.empty() ? "" : "?" + r.query));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A PNG of a side in pixels.
std::string png_of(int side) {
    return solid_image_file(side, side, Qt::black, "PNG");
}

TEST_F(EventOpenTest, OpeningFillsTheFormAndAWholeRecordIsNotFetchedAgain) {
    json a = club_event("a", "A", "2026-03-03");
    a["description"] = "Hills";
    a["visibility"] = "unlisted";
    a["can_delete"] = false;
    service.set_events(json::array({a, club_event("b", "B")}));
    sign_in();
    open_tab();
    open_row(0);
    EXPECT_EQ(g().form_name(), "A");
    EXPECT_EQ(g().form_date(), "2026-03-03");
    EXPECT_EQ(g().form_visibility_index(), 1);
    EXPECT_EQ(g().selected_row(), 0);
    EXPECT_EQ(g().open_event_title(), "A");
    EXPECT_TRUE(g().may_edit_event());
    EXPECT_FALSE(g().may_delete_event());
    EXPECT_EQ(g().form_description(), "Hills");

    // A fetched record is whole: opening it again sends nothing.
    open_row(1);
    ASSERT_TRUE(qt_wait_until([&] {
        const auto events = app->events->data.events;
        return std::all_of(events.begin(), events.end(), [](const ManagedEvent& e) { return e.detailed; });
    }));
    EXPECT_EQ(service.count("events.get"), 2u);
    service.clear_requests();
    g().select_event_row(0);
    g().select_event_row(2);   // past the end
    g().select_event_row(-1);  // before the start
    EXPECT_EQ(g().form_name(), "A");
    qt_spin(std::chrono::milliseconds(100));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(EventOpenTest, LateDetailsKeepAnEditedFormButUpdateTheRow) {
    service.set_events(json::array({club_event("a", "A")}));
    sign_in();
    open_tab();
    hold("events.get", stored_event());
    open_row(0);
    g().set_form_name("My edit");
    service.events().change_event("a", [](json& e) {
        e["photo_count"] = 5;
        e["processed_count"] = 5;
    });
    gate.release();
    ASSERT_TRUE(qt_wait_until([&] { return rows().rows().at(0).counts == "5 photos"; }));
    EXPECT_EQ(g().form_name(), "My edit");
    EXPECT_EQ(g().selected_row(), 0);
}

// Details asked for at opening answer late, with the record as it stood when they were asked for; a save
// that landed in between is newer and stays, in the list and in the form.
TEST_F(EventOpenTest, LateDetailsDoNotUndoASaveThatLandedBeforeThem) {
    service.set_events(json::array({club_event("a", "A")}));
    sign_in();
    open_tab();
    service.set_handler_override("events.get", [this](FakeRequest& req, FakeReply& reply) {
        const std::optional<json> as_asked = service.events().event(req.params.at(0));
        gate.wait();
        reply.json(200, *as_asked);
    });
    open_row(0);
    ASSERT_TRUE(service.wait_until([&] { return gate.arrived() == 1; }));
    g().set_form_name("Renamed");
    g().save_event_form();
    ASSERT_TRUE(qt_wait_until([&] { return row_names() == QStringList{"Renamed"} && !g().busy(); }));
    gate.release();
    ASSERT_TRUE(service.wait_until([&] { return answered("events.get") == 1; }));
    qt_spin(std::chrono::milliseconds(200));
    EXPECT_EQ(row_names(), QStringList{"Renamed"});
    EXPECT_EQ(g().form_name(), "Renamed");
    EXPECT_EQ(app->events->data.events.at(0).name, "Renamed");
}

TEST_F(EventOpenTest, LateDetailsKeepTheMessageOfASaveThatFailedMeanwhile) {
    service.set_events(json::array({club_event("a", "Spring")}));
    sign_in();
    open_tab();
    hold("events.get", stored_event());
    open_row(0);
    service.script("events.update", {Fault::error(500, "Save failed")});
    g().save_event_form();
    ASSERT_TRUE(qt_wait_until([&] { return !g().busy(); }));
    ASSERT_EQ(g().form_error(), "Save failed");
    gate.release();
    ASSERT_TRUE(qt_wait_until([&] { return opening_loaded(); }));
    EXPECT_EQ(g().form_error(), "Save failed");
}

TEST_F(EventOpenTest, FailedDetailsOfAnEarlierEventLeaveTheOpenFormAlone) {
    service.set_events(json::array({club_event("a", "A"), club_event("b", "B")}));
    sign_in();
    open_tab();
    hold("events.get", [this](FakeRequest& req, FakeReply& reply) {
        if (req.params.at(0) == "a") return reply.error(500, "Details failed");
        stored_event()(req, reply);
    });
    open_row(0);
    open_row(1);
    gate.release();
    ASSERT_TRUE(service.wait_until([&] { return answered("events.get") == 2; }));
    qt_spin(std::chrono::milliseconds(200));
    EXPECT_TRUE(g().form_error().isEmpty());
    EXPECT_EQ(g().form_name(), "B");

    // The open event's own failure is shown.
    service.set_handler_override("events.get", nullptr);
    service.script("events.get", {Fault::error(500, "Details failed")});
    open_row(0);
    ASSERT_TRUE(qt_wait_until([&] { return !g().form_error().isEmpty(); }));
    EXPECT_EQ(g().form_error(), "Details failed");
}

TEST_F(EventOpenTest, OpeningAndReopeningLoadWhatTheShownSubTabNeeds) {
    service.set_events(json::array(
        {club_event("a", "A"), club_event("b", "B"), club_event("c", "C"), club_event("d", "D")}));
    for (const char* slug : {"b", "c", "d"}) {
        service.events().set_photos(
            slug, json::array({photo_json(std::string(slug) + "1"), photo_json(std::string(slug) + "2")}));
    }
    service.events().set_qr_bytes(png_of(600));
    sign_in();
    open_tab();
    const std::string qr = "events.qr?format=png&size=512&label=1";
    const std::string page1 = "photos.list?page=1&per_page=60";
    const struct {
        const char* tab;
        int row;
        // The list gave a summary: the full record follows, and on "share" its arrival loads the code again.
        std::vector<std::string> first;
        std::vector<std::string> again;
    } cases[] = {
        {"details", 1, {}, {}},
        {"photos", 2, {page1}, {page1}},
        {"share", 3, {qr, qr}, {qr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        open_row_loaded(0);
        switch_detail_tab_loaded(c.tab);
        service.clear_requests();
        open_row(c.row);
        EXPECT_EQ(g().detail_tab(), c.tab);
        // A load that follows the full record comes once that record has been handled, however late.
        EXPECT_TRUE(qt_wait_until([&] { return loads() == c.first; }));
        ASSERT_TRUE(qt_wait_until([&] { return opening_loaded(); }));
        settle();
        EXPECT_EQ(loads(), c.first);
        EXPECT_EQ(service.count("events.get"), 1u);

        // Opened again, the event's photos are listed again and its code asked for again.
        service.clear_requests();
        open_row(c.row);
        EXPECT_TRUE(qt_wait_until([&] { return loads() == c.again; }));
        ASSERT_TRUE(qt_wait_until([&] { return opening_loaded(); }));
        settle();
        EXPECT_EQ(loads(), c.again);
        EXPECT_EQ(service.count("events.get"), 0u);
        if (c.tab == std::string("photos")) {
            ASSERT_EQ(qobject_cast<PhotoRowModel*>(g().photo_rows())->count(), 2);
            EXPECT_EQ(qobject_cast<PhotoRowModel*>(g().photo_rows())->rows().at(0).id, "c1");
        }
        if (c.tab == std::string("share")) {
            EXPECT_TRUE(g().qr_ready());
        }
    }
}

TEST_F(EventOpenTest, OpeningFillsTheShareFieldsAndLoadsOnlyThePreviewsThatHaveAnAddress) {
    service.events().set_image("cover.png", png_of(960));
    service.events().set_image("mark.png", png_of(100));
    json a = club_event("a", "A");
    a["event_code"] = "RUN7";
    a["access_code"] = "4321";
    a["event_url"] = "http://insecure.example/e/a";
    a["cover_url"] = service.base_url() + "/images/cover.png";
    json b = club_event("b", "B");
    b["share_url"] = "https://s.example/b";
    b["event_url"] = "https://e.example/b";
    b["watermark"] = {{"landscape_url", service.base_url() + "/images/mark.png"},
                      {"opacity", 0.555},
                      {"position", "center"}};
    json c = club_event("c", "C");
    // Present but empty: the portrait address is not used instead.
    c["watermark"] = {{"landscape_url", ""},
                      {"portrait_url", service.base_url() + "/images/mark.png"},
                      {"position", "Top-left"}};
    service.set_events(json::array({a, b, c}));
    sign_in();
    open_tab();
    const struct {
        int row;
        const char* code;
        const char* passcode;
        const char* short_link;
        const char* event_link;
        bool has_cover;
        bool has_watermark;
        bool watermark_image;
        int opacity;
        int position;
    } cases[] = {
        {0, "RUN7", "4321", "https://lumaro.example/c/RUN7", "https://lumaro.example/event/a", true, false,
         false, 100, 0},
        {1, "", "", "https://s.example/b", "https://e.example/b", false, true, true, 56, 4},
        {2, "", "", "", "https://lumaro.example/event/c", false, true, false, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        service.clear_requests();
        open_row(c.row);
        EXPECT_EQ(g().share_code(), c.code);
        EXPECT_EQ(g().share_passcode(), c.passcode);
        EXPECT_EQ(g().share_short_link(), c.short_link);
        EXPECT_EQ(g().share_event_link(), c.event_link);
        EXPECT_EQ(g().has_watermark(), c.has_watermark);
        EXPECT_EQ(g().watermark_opacity(), c.opacity);
        EXPECT_EQ(g().watermark_position_index(), c.position);
        // The previous event's previews are gone at once.
        EXPECT_FALSE(g().has_cover());
        EXPECT_TRUE(g().watermark_image().isNull());
        ASSERT_TRUE(qt_wait_until([&] { return answered("events.get") == 1; }));
        const std::size_t images = (c.has_cover ? 1 : 0) + (c.watermark_image ? 1 : 0);
        // Each preview is asked for once: the full record arriving after the opening asks for none again.
        ASSERT_TRUE(qt_wait_until([&] { return answered("images") == images; }));
        ASSERT_TRUE(qt_wait_until([&] {
            return g().has_cover() == c.has_cover && g().watermark_image().isNull() != c.watermark_image;
        }));
        qt_spin(std::chrono::milliseconds(150));
        EXPECT_EQ(service.count("images"), images);
        if (c.has_cover) {
            EXPECT_EQ(g().cover_image().size(), QSize(480, 480));
        }
    }
}

// Holds every request it is given until it is let go, as an image address that never answers.
class HeldRequests {
  public:
    void hold() {
        std::unique_lock lock(mu_);
        ++held_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return released_; });
    }
    int held() {
        std::lock_guard lock(mu_);
        return held_;
    }
    void release() {
        {
            std::lock_guard lock(mu_);
            released_ = true;
        }
        cv_.notify_all();
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    int held_ = 0;
    bool released_ = false;
};

// Covers, watermarks and thumbnails whose addresses never answer: opening event after event and
// refreshing the list still reach the service at once, since the images neither take the service
// calls' threads nor keep the threads of the events left behind.
TEST_F(EventOpenTest, ImagesThatNeverAnswerHoldBackNoOpeningAndNoRefresh) {
    auto media = std::make_shared<HeldRequests>();
    // Let go only when the test ends, so the service can stop.
    const auto let_go = qScopeGuard([media] { media->release(); });
    service.set_handler_override("images", [media](FakeRequest&, FakeReply& reply) {
        media->hold();
        reply.error(404, "Image not found");
    });
    constexpr int kEvents = 10;
    json events = json::array();
    for (int i = 0; i < kEvents; ++i) {
        const std::string n = std::to_string(i);
        json e = club_event("e" + n, "Event " + n);
        e["cover_url"] = service.base_url() + "/images/cover-" + n + ".png";
        e["watermark"] = {{"landscape_url", service.base_url() + "/images/mark-" + n + ".png"}};
        events.push_back(e);
        json photos = json::array();
        for (int p = 0; p < 3; ++p) {
            photos.push_back(photo_json(n + "-" + std::to_string(p)));
            photos.back()["thumb_url"] = service.base_url() + "/images/thumb-" + n + "-" + std::to_string(p);
        }
        service.events().set_photos("e" + n, photos);
    }
    service.set_events(events);
    sign_in();
    open_tab();
    g().switch_detail_tab("photos");

    for (int row = 0; row < kEvents; ++row) {
        SCOPED_TRACE(row);
        open_row(row);
        const auto opened = static_cast<std::size_t>(row + 1);
        // Answered and applied: the full record and the first photo page start their own image fetches.
        ASSERT_TRUE(qt_wait_until([&] {
            return answered("events.get") == opened && answered("photos.list") == opened &&
                   qobject_cast<PhotoRowModel*>(g().photo_rows())->count() == 3;
        }));
        // The event's cover and watermark have been asked for, and the service holds them.
        ASSERT_TRUE(qt_wait_until([&] { return media->held() >= 2 * row + 2; }));
    }
    service.clear_requests();
    g().refresh_managed_events();
    EXPECT_TRUE(qt_wait_until([&] { return service.count("events") == 1; }));
}

TEST_F(EventOpenTest, ANewCodeOfTheOpenEventReachesTheShareFieldsAndItsQrCode) {
    json a = club_event("a", "A");
    a["event_code"] = "OLD1";
    service.set_events(json::array({a}));
    service.events().set_qr_bytes(png_of(600));
    sign_in();
    open_tab();
    open_row_loaded(0);
    switch_detail_tab_loaded("share");
    service.clear_requests();

    g().run_confirmed_action("regen-code");
    ASSERT_TRUE(qt_wait_until([&] { return g().share_code() != "OLD1"; }));
    EXPECT_EQ(g().share_short_link(), "https://lumaro.example/c/" + g().share_code());
    ASSERT_TRUE(qt_wait_until([&] { return g().qr_ready(); }));
    EXPECT_EQ(service.count("events.qr"), 1u);
}

// A preview asked for again while an earlier load of it is out shows the latest answer only, whatever
// order the answers land in: the QR code of a code since replaced, a cover since removed.
TEST_F(EventOpenTest, ALateAnswerToAnEarlierPreviewLoadDoesNotReplaceTheLatest) {
    service.events().set_image("cover.png", png_of(300));
    json a = club_event("a", "A");
    a["event_code"] = "OLD1";
    a["cover_url"] = service.base_url() + "/images/cover.png";
    service.set_events(json::array({a}));
    service.events().set_qr_bytes(png_of(300));
    sign_in();
    open_tab();
    open_row_loaded(0);
    switch_detail_tab_loaded("share");
    ASSERT_TRUE(qt_wait_until([&] { return g().has_cover(); }));

    // The next answer of each preview is held and tells what was stored when it was asked for.
    const auto held_once = [this](std::function<std::string()> stored) {
        return [this, stored, held = std::make_shared<std::atomic<bool>>(false)](FakeRequest&,
                                                                                 FakeReply& reply) {
            const std::string bytes = stored();
            if (!held->exchange(true)) gate.wait();
            reply.status = 200;
            reply.body = bytes;
            reply.set_header("Content-Type", "image/png");
        };
    };
    service.set_handler_override("events.qr", held_once([this] { return service.events().qr_bytes(); }));
    service.set_handler_override("images", held_once([] { return png_of(300); }));
    service.clear_requests();
    // Opened again (its record is whole): the cover and the code load again, and are held.
    open_row(0);
    ASSERT_TRUE(service.wait_until([&] { return gate.arrived() == 2; }));

    // A new code, and the cover gone: the code's preview loads again and the cover's is cleared.
    service.events().set_qr_bytes(png_of(600));
    service.events().change_event("a", [](json& e) { e.erase("cover_url"); });
    g().run_confirmed_action("regen-code");
    ASSERT_TRUE(qt_wait_until([&] { return g().share_code() != "OLD1" && g().qr_ready(); }));
    EXPECT_EQ(g().qr_image().size(), QSize(512, 512));
    EXPECT_FALSE(g().has_cover());

    gate.release();
    ASSERT_TRUE(service.wait_until([&] { return answered("events.qr") == 2 && answered("images") == 1; }));
    qt_spin(std::chrono::milliseconds(300));
    EXPECT_EQ(g().qr_image().size(), QSize(512, 512));
    EXPECT_FALSE(g().has_cover());
}

}  // namespace
}  // namespace lro::test

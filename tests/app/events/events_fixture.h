#pragma once
// The events tab driven through EventsGlobal's callbacks against the fake service, signed in as "ana"
// (owner of the organisation "club").
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../app_fixture.h"
#include "window/event_row_model.h"
#include "window/events_global.h"

namespace lro::test {

// Holds a fake route's answer until the test lets it go.
class Gate {
  public:
    void wait() {
        std::unique_lock lock(mu_);
        ++arrived_;
        cv_.wait_for(lock, std::chrono::seconds(20), [&] { return open_; });
    }
    // How many answers have reached the gate since the last reset.
    int arrived() {
        std::lock_guard lock(mu_);
        return arrived_;
    }
    void reset() {
        std::lock_guard lock(mu_);
        open_ = false;
        arrived_ = 0;
    }
    void release() {
        {
            std::lock_guard lock(mu_);
            open_ = true;
        }
        cv_.notify_all();
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
    int arrived_ = 0;
};

// An event of "club" with a date (or none) and managing rights.
inline nlohmann::json club_event(const std::string& slug, const std::string& name,
                                 std::optional<std::string> date = std::nullopt) {
    nlohmann::json e = event_json(slug, name, "club");
    e["org_name"] = "Run Club";
    if (date) e["date"] = *date;
    return e;
}

class EventsTabTest : public testing::Test {
  protected:
    ~EventsTabTest() override {
        // A route still held must answer before the service goes away.
        gate.release();
    }

    void SetUp() override { add_club_account(service); }

    void sign_in() {
        app->sign_in(service.base_url(), "ana", "pw");
        ASSERT_TRUE(app->wait_signed_in());
        // The upload tab's own event load after the sign-in.
        ASSERT_TRUE(qt_wait_until([&] { return !app->window->events_loading(); }));
        ASSERT_TRUE(service.wait_until([&] { return service.count("events") >= 1; }));
        service.clear_requests();
    }

    // Shows the events tab and waits for its list.
    void open_tab() {
        g().switch_main_tab("events");
        ASSERT_TRUE(qt_wait_until([&] { return !g().events_list_loading(); }));
    }

    void open_row(int row) {
        g().select_event_row(row);
        ASSERT_EQ(g().detail_mode(), "edit");
    }
    // Opens the row and waits for every load the opening starts (a test that acts next must not meet
    // them late): the full record, then what the shown sub-tab shows of it.
    void open_row_loaded(int row) {
        open_row(row);
        ASSERT_TRUE(qt_wait_until([&] { return opening_loaded(); }));
    }
    // Shows a sub-tab of the open event and waits for what it loads.
    void switch_detail_tab_loaded(const char* tab) {
        g().switch_detail_tab(tab);
        ASSERT_TRUE(qt_wait_until([&] { return opening_loaded(); }));
    }
    // The open event's full record has been handled, and the shown sub-tab's QR code or first photo page.
    bool opening_loaded() {
        const EventsState& data = app->events->data;
        const auto open = std::find_if(data.events.begin(), data.events.end(),
                                       [&](const ManagedEvent& e) { return data.open_slug == e.slug; });
        if (open == data.events.end() || !open->detailed) return false;
        if (g().detail_tab() == "share") return g().qr_ready();
        if (g().detail_tab() == "photos") return !g().photos_loading();
        return true;
    }

    // Holds every answer of the route until gate is released, then answers with then.
    void hold(const std::string& route, RouteHandler then) {
        service.set_handler_override(route, [this, then](FakeRequest& req, FakeReply& reply) {
            gate.wait();
            then(req, reply);
        });
    }
    // The stored event named by the request's path, as events.get answers.
    RouteHandler stored_event() {
        return [this](FakeRequest& req, FakeReply& reply) {
            if (auto e = service.events().event(req.params.at(0))) return reply.json(200, *e);
            reply.error(404, "Event not found");
        };
    }

    // The requests of a route that have been answered.
    std::size_t answered(const std::string& route) {
        std::size_t n = 0;
        for (const RecordedRequest& r : service.requests(route)) n += r.status != 0 ? 1 : 0;
        return n;
    }

    EventsGlobal& g() { return *app->window->events_global(); }
    EventRowModel& rows() { return *qobject_cast<EventRowModel*>(g().event_rows()); }
    QStringList row_names() {
        QStringList names;
        for (const EventRowData& r : rows().rows()) names << r.name;
        return names;
    }
    // The requests sent, as "METHOD path", in order.
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const RecordedRequest& r : service.requests()) out.push_back(r.method + " " + r.path);
        return out;
    }

    FakeService service;
    Gate gate;
    std::unique_ptr<AppHarness> app = std::make_unique<AppHarness>();
};

}  // namespace lro::test
